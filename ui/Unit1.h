#pragma once
// The main window: a banner on the left and three pages in one place, the welcome page
// Panel3, the split page Panel1 and the combine page Panel5, exactly one of them shown.

#include "pages/CombinePageModel.h"
#include "pages/Drops.h"
#include "pages/JobProgress.h"
#include "pages/SplitPageModel.h"
#include "ui/BackgroundJob.h"
#include "ui/Dialogs.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLineEdit;
class QProgressBar;
class QPushButton;
class QShortcut;

namespace Ui {
class TForm1;
}

class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The split page's fields that the standard sizes window and the folder chooser fill.
    QLineEdit* Edit2() const;
    QLineEdit* Edit3() const;

    // What the folder chooser and the standard sizes window tell: into Step 3's and Step 2's field.
    void TakeFolder(const QString& path);
    void TakePieceSize(const QString& bytes);

    // The files named on the command line (UTF-8), taken as a drop on the welcome page.
    void OpenNamedFiles(const std::vector<std::string>& paths);

    void FormShow();
    // Welcome page.
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button14Click();
    // Split page.
    void Button3Click();
    void Edit4Click();
    void GroupBox2Click();
    void Button16Click();
    void Button7Click();
    void CheckBox1Click();
    void Button15Click();
    void Button1Click();
    void Button2Click();
    void Button8Click();
    void Button24Click();
    // Combine page.
    void Button9Click();
    void Button10Click();
    void Button12Click();
    void Button13Click();
    void Button11Click();
    void Button19Click();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Page = fendrel::pages::Page;
    enum class JobEnd { Finished, Cancelled };
    void ShowPage(Page page);
    Page ShownPage() const;
    void EndProgram();
    void ShowWelcomePage();
    void ConnectHandlers();
    void WatchFields();
    void ApplyToolTips();
    void ApplyButtonColours();
    void TakeDrop(const fendrel::pages::DropAction& drop);
    // Reads the page's fields into its model's terms, lets `change` work on them, and shows
    // them again; when `change` throws, nothing is shown and the error goes on.
    void ChangeSplitPage(const std::function<void(fendrel::pages::SplitPageFields&)>& change);
    void ChangeCombinePage(const std::function<void(fendrel::pages::CombinePageFields&)>& change);
    fendrel::pages::SplitPageFields SplitFields() const;
    void ShowSplitFields(const fendrel::pages::SplitPageFields& fields);
    fendrel::pages::CombinePageFields CombineFields() const;
    void ShowCombineFields(const fendrel::pages::CombinePageFields& fields);
    void UseSource(const std::string& path);
    void UseFirstPiece(const std::string& path);
    void TakeTypedSource();
    void TakeTypedFirstPiece();
    void ShowIdleBar(QProgressBar& bar, int position);
    void SetStatus(const fendrel::pages::Status& status);
    void ShowRecoveryShareField();
    void SayWhenShareRefused();
    void ChooseSource();
    void Split();
    void Combine();
    JobEnd RunJob(QWidget& page, QPushButton& resetButton, QProgressBar& bar, fendrel::pages::JobKind kind,
                  const std::function<void(fendrel::TProgressBar&)>& job);

    std::unique_ptr<Ui::TForm1> ui;
    fendrel::ui::TFileDialog OpenDialog1;
    fendrel::ui::TFileDialog OpenDialog2;
    fendrel::ui::TFileDialog SaveDialog1;
    fendrel::ui::BackgroundJob job_;
    QShortcut* cancelKey_;
    fendrel::pages::SplitPageModel splitPage_;
    fendrel::pages::CombinePageModel combinePage_;
    // The combine page's status line as last shown (its colour lives in a style sheet).
    fendrel::pages::Status status_ = fendrel::pages::kStatusAsLaidOut;
    // While the split page's fields are written, their own change signals ask for nothing.
    bool showingSplitFields_ = false;
    bool placed_ = false;
    bool endAfterJob_ = false;
};

extern TForm1* Form1;
