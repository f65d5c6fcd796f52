#pragma once
// The folder chooser: a tree of the computer's folders; confirming or closing tells the path
// of the folder selected (folderChosen), when it is a folder of the file system.

#include <QDialog>
#include <memory>

class QFileSystemModel;

namespace Ui {
class TForm2;
}
namespace fendrel::ui {
class ComputerTreeModel;
}

class TForm2 : public QDialog {
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    void ShellTreeView1Click();
    void Button1Click();
    void FormClose();

    // The selected folder's full native path; the display name for a node that is no folder
    // of the file system (the computer); empty when nothing is selected.
    QString SelectedFolderPath() const;
    // Whether the selected node is a folder of the file system (not the computer itself).
    bool SelectedIsFolder() const;

signals:
    void folderChosen(const QString& path);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowFolderMenu(const QPoint& position);

    std::unique_ptr<Ui::TForm2> ui;
    QFileSystemModel* folders_;
    fendrel::ui::ComputerTreeModel* tree_;
};

extern TForm2* Form2;
