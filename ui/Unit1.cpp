#include "ui/Unit1.h"

#include "engine/Joiner.h"
#include "engine/Splitter.h"
#include "pages/CombinePage.h"
#include "pages/SplitPage.h"
#include "ui/Artwork.h"
#include "ui/OverrideCursor.h"
#include "ui/PageText.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"
#include "ui_Unit1.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QShortcut>
#include <optional>

TForm1* Form1 = nullptr;

namespace {

namespace pages = fendrel::pages;
using fendrel::ui::DialogKind;
using fendrel::ui::FromUtf8;
using fendrel::ui::ShowMessage;
using fendrel::ui::ShowModeless;

const QPoint kDesignedPlace(345, 190);

std::string Utf8(const QLineEdit* field) {
    return field->text().toStdString();
}

// A page while its job runs: every control locked but the Reset button, which reads "Cancel",
// and Escape, which cancels too. All comes back as it was on every way out.
class PageLock {
public:
    PageLock(QWidget& page, QPushButton& resetButton, QShortcut& cancelKey)
        : resetButton_(resetButton), cancelKey_(cancelKey), resetText_(resetButton.text()) {
        LockAllBut(page, resetButton);
        resetButton_.setText(FromUtf8(pages::kCancelCaption));
        cancelKey_.setEnabled(true);
    }
    ~PageLock() {
        cancelKey_.setEnabled(false);
        resetButton_.setText(resetText_);
        for (QWidget* control : locked_) {
            control->setEnabled(true);
        }
    }
    PageLock(const PageLock&) = delete;
    PageLock& operator=(const PageLock&) = delete;

private:
    // Locks every control in `container` that is not `kept` and does not hold it; controls
    // locked already (Step 2 before a file is chosen) are left as they are.
    void LockAllBut(QWidget& container, const QWidget& kept) {
        for (QWidget* control : container.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (control == &kept) {
                continue;
            }
            if (control->isAncestorOf(&kept)) {
                LockAllBut(*control, kept);
            } else if (!control->testAttribute(Qt::WA_Disabled)) {
                control->setEnabled(false);
                locked_.push_back(control);
            }
        }
    }

    QPushButton& resetButton_;
    QShortcut& cancelKey_;
    QString resetText_;
    std::vector<QWidget*> locked_;
};

// The combine page's busy state, ended on every way out of the join.
class CombineBusyState {
public:
    explicit CombineBusyState(Ui::TForm1& ui) : ui_(ui) {
        ui_.Label20->show();
        cursor_.emplace(Qt::WaitCursor);
        ui_.Label22->hide();
        ui_.Label21->hide();
    }
    ~CombineBusyState() {
        cursor_.reset();
        ui_.Label22->show();
        ui_.Label21->show();
        ui_.Label20->hide();
    }
    CombineBusyState(const CombineBusyState&) = delete;
    CombineBusyState& operator=(const CombineBusyState&) = delete;

private:
    Ui::TForm1& ui_;
    std::optional<fendrel::ui::OverrideCursor> cursor_;
};

} // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TForm1>()), OpenDialog1(DialogKind::Open, pages::kOpenDialog1),
      OpenDialog2(DialogKind::Open, pages::kOpenDialog2), SaveDialog1(DialogKind::Save, pages::kSaveDialog1),
      cancelKey_(new QShortcut(QKeySequence(Qt::Key_Escape), this)) {
    ui->setupUi(this);
    cancelKey_->setEnabled(false);
    connect(cancelKey_, &QShortcut::activated, this, [this] { job_.Cancel(); });
    ui->Image1->setPixmap(fendrel::ui::BannerPicture());
    setFixedSize(size());
    move(kDesignedPlace);
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label != ui->Image1) {
            label->adjustSize();
        }
    }
    ui->Edit7->hide();
    ui->Button15->hide();
    ui->Label20->hide();
    ui->Panel1->hide();
    ui->Panel5->hide();
    ui->Panel3->raise();
    ui->Label20->setText(FromUtf8(pages::kPleaseWait));
    SetStatus(pages::kStatusAsLaidOut);
    ApplySplitPageEnabled();
    ConnectHandlers();
    WatchFields();
}

TForm1::~TForm1() = default;

QLineEdit* TForm1::Edit2() const {
    return ui->Edit2;
}

QLineEdit* TForm1::Edit3() const {
    return ui->Edit3;
}

void TForm1::ConnectHandlers() {
    connect(ui->Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(ui->Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(ui->Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
    connect(ui->Button14, &QPushButton::clicked, this, &TForm1::Button14Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(ui->Button16, &QPushButton::clicked, this, &TForm1::Button16Click);
    connect(ui->Button7, &QPushButton::clicked, this, &TForm1::Button7Click);
    connect(ui->Button15, &QPushButton::clicked, this, &TForm1::Button15Click);
    connect(ui->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(ui->Button8, &QPushButton::clicked, this, &TForm1::Button8Click);
    connect(ui->Button24, &QPushButton::clicked, this, &TForm1::Button24Click);
    connect(ui->Button9, &QPushButton::clicked, this, &TForm1::Button9Click);
    connect(ui->Button10, &QPushButton::clicked, this, &TForm1::Button10Click);
    connect(ui->Button12, &QPushButton::clicked, this, &TForm1::Button12Click);
    connect(ui->Button13, &QPushButton::clicked, this, &TForm1::Button13Click);
    connect(ui->Button11, &QPushButton::clicked, this, &TForm1::Button11Click);
    connect(ui->Button19, &QPushButton::clicked, this, &TForm1::Button19Click);
}

// Clicks on Edit4 and GroupBox2 come through eventFilter. Enter (without Shift, Ctrl or Alt)
// in a page's field clicks the page's own button.
void TForm1::WatchFields() {
    ui->GroupBox2->installEventFilter(this);
    ui->Edit4->installEventFilter(this);
    const auto pressOnEnter = [this](QLineEdit* field, QPushButton* button) {
        connect(field, &QLineEdit::returnPressed, this, [button] {
            const Qt::KeyboardModifiers held = QGuiApplication::keyboardModifiers();
            if ((held & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0) {
                button->click();
            }
        });
    };
    for (QLineEdit* field : {ui->Edit1, ui->Edit2, ui->Edit3, ui->Edit4, ui->Edit8, ui->Edit9, ui->Edit12}) {
        pressOnEnter(field, ui->Button1);
    }
    for (QLineEdit* field : {ui->Edit5, ui->Edit6, ui->Edit10, ui->Edit11}) {
        pressOnEnter(field, ui->Button12);
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == ui->Edit4) {
            Edit4Click();
        } else if (watched == ui->GroupBox2) {
            GroupBox2Click();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

// Back from the task bar, the window is shown anew.
void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange &&
        (static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized) &&
        !(windowState() & Qt::WindowMinimized)) {
        FormShow();
    }
}

// The main window closing ends the program, whichever other windows are open; during a job,
// only when the user agrees to stop it, and once it has cleaned up.
void TForm1::closeEvent(QCloseEvent* event) {
    if (job_.IsRunning()) {
        event->ignore();
        if (fendrel::ui::AskYesNo(FromUtf8(pages::kStopAndQuit))) {
            endAfterJob_ = true;
            job_.Cancel();
        }
        return;
    }
    QWidget::closeEvent(event);
    EndProgram();
}

bool TForm1::RunJob(QWidget& page, QPushButton& resetButton, QProgressBar& bar, fendrel::ui::BarSteps steps,
                    const std::function<void(fendrel::TProgressBar&)>& job) {
    bool finished = true;
    {
        const PageLock lock(page, resetButton, *cancelKey_);
        try {
            job_.Run(bar, steps, job);
        } catch (const fendrel::Cancelled&) {
            finished = false;
        }
    }
    if (endAfterJob_) {
        EndProgram();
        return false;
    }
    return finished;
}

// exit(), not quit(): quit() first asks every window to close, and the About box and the
// standard sizes window refuse, having no way to be closed but their buttons.
void TForm1::EndProgram() {
    QCoreApplication::exit(0);
}

void TForm1::TakeFolder(const QString& path) {
    ui->Edit3->setText(path);
}

// When the split page is not shown the size still lands; there is just nothing to focus.
void TForm1::TakePieceSize(const QString& bytes) {
    ui->Edit2->setText(bytes);
    if (ui->Edit2->isVisible() && ui->Edit2->isEnabled()) {
        activateWindow();
        ui->Edit2->setFocus();
    }
}

void TForm1::FormShow() {
    ui->Button4->setFocus();
}

void TForm1::ShowPage(Page page) {
    ui->Panel1->setVisible(page == Page::Split);
    ui->Panel3->setVisible(page == Page::Welcome);
    ui->Panel5->setVisible(page == Page::Combine);
}

// Back to the welcome page: the panels first, then the caption.
void TForm1::ShowWelcomePage() {
    ShowPage(Page::Welcome);
    setWindowTitle(FromUtf8(pages::kWelcomeCaption));
}

void TForm1::ClearSplitFields() {
    for (QLineEdit* field : {ui->Edit1, ui->Edit2, ui->Edit3, ui->Edit4, ui->Edit8, ui->Edit9}) {
        field->clear();
    }
}

void TForm1::ClearCombineFields() {
    for (QLineEdit* field : {ui->Edit5, ui->Edit6, ui->Edit10, ui->Edit11}) {
        field->clear();
    }
}

void TForm1::SetStatus(const pages::Status& status) {
    QPalette palette = ui->Label22->palette();
    palette.setColor(QPalette::WindowText, fendrel::ui::ToColour(status.colour));
    ui->Label22->setPalette(palette);
    ui->Label22->setText(FromUtf8(status.text));
    ui->Label22->adjustSize();
}

void TForm1::ApplySplitPageEnabled() {
    ui->GroupBox2->setEnabled(splitEnabled_.GroupBox2);
    ui->Label6->setEnabled(splitEnabled_.Label6);
    ui->Edit2->setEnabled(splitEnabled_.Edit2);
    ui->Label7->setEnabled(splitEnabled_.Label7);
    ui->Edit3->setEnabled(splitEnabled_.Edit3);
    ui->Button7->setEnabled(splitEnabled_.Button7);
}

// ---- Welcome page ----

void TForm1::Button6Click() {
    EndProgram();
}

void TForm1::Button14Click() {
    ShowModeless(Form3);
}

// ---- Split page ----

void TForm1::Button4Click() {
    setWindowTitle(FromUtf8(pages::kSplitCaption));
    ShowPage(Page::Split);
    ClearSplitFields();
}

void TForm1::Button3Click() {
    fendrel::ui::ShowingErrors([this] { ChooseSource(); });
}

void TForm1::ChooseSource() {
    OpenDialog1.Execute(this);
    const pages::SourceFacts source = pages::ReadSource(OpenDialog1.FileName.toStdString());
    ui->Edit12->setText(FromUtf8(source.sizeText));
    ui->Edit8->setText(FromUtf8(source.fileType));
    ui->Edit9->setText(FromUtf8(source.fileName));
    ui->Edit1->setText(FromUtf8(source.path));
    pages::UnlockStepTwo(splitEnabled_);
    ApplySplitPageEnabled();
}

void TForm1::Edit4Click() {
    pages::EnableSizeField(splitEnabled_);
    ApplySplitPageEnabled();
}

void TForm1::GroupBox2Click() {
    pages::EnableSizeField(splitEnabled_);
    ApplySplitPageEnabled();
}

void TForm1::Button16Click() {
    ShowModeless(Form4);
    pages::EnableForStandardSizes(splitEnabled_);
    ApplySplitPageEnabled();
}

void TForm1::Button7Click() {
    ShowModeless(Form2);
}

void TForm1::Button15Click() {
    fendrel::ui::ShowingErrors(
        [this] { ui->Edit7->setText(FromUtf8(pages::PieceNameTemplate(Utf8(ui->Edit4), Utf8(ui->Edit8)))); });
}

void TForm1::Button1Click() {
    fendrel::ui::ShowingErrors([this] { Split(); });
}

void TForm1::Split() {
    const fendrel::ui::OverrideCursor busy(Qt::WaitCursor);
    const pages::SplitRequest request = pages::ReadSplitFields(
        {Utf8(ui->Edit1), Utf8(ui->Edit4), Utf8(ui->Edit8), Utf8(ui->Edit2), Utf8(ui->Edit3)});
    ui->Button15->click();
    bool failed = false;
    const bool finished = RunJob(*ui->Panel1, *ui->Button2, *ui->ProgressBar1, fendrel::ui::BarSteps::Split,
                                 [&](fendrel::TProgressBar& progress) {
                                     failed =
                                         fendrel::SplitFile(request.sourcePath, request.pieceSize,
                                                            request.nameTemplate, request.targetFolder, progress);
                                 });
    if (!finished) {
        return;
    }
    ui->Button8->click();
    ui->ProgressBar1->setValue(0);
    ShowMessage(FromUtf8(failed ? pages::kFailed : pages::kSucceeded));
}

void TForm1::Button2Click() {
    if (job_.IsRunning()) {
        job_.Cancel();
        return;
    }
    ClearSplitFields();
    ui->ProgressBar1->setValue(0);
}

void TForm1::Button8Click() {
    ShowWelcomePage();
}

void TForm1::Button24Click() {
    ShowModeless(Form3);
}

// ---- Combine page ----

void TForm1::Button5Click() {
    setWindowTitle(FromUtf8(pages::kCombineCaption));
    ShowPage(Page::Combine);
    ClearCombineFields();
    ui->ProgressBar2->setValue(0);
    SetStatus(pages::kStatusAwaitingInput);
}

void TForm1::Button9Click() {
    OpenDialog2.Execute(this);
    ui->Edit5->setText(OpenDialog2.FileName);
    const pages::FirstPieceFacts piece = pages::ReadFirstPiece(Utf8(ui->Edit5));
    ui->Edit10->setText(FromUtf8(piece.fileType));
    ui->Edit11->setText(FromUtf8(piece.fileName));
}

void TForm1::Button10Click() {
    const pages::OutputProposal proposal = pages::ProposeOutput(Utf8(ui->Edit11), Utf8(ui->Edit10));
    SaveDialog1.FileName = FromUtf8(proposal.fileName);
    SaveDialog1.DefaultExt = FromUtf8(proposal.defaultExt);
    SaveDialog1.Execute(this);
    ui->Edit6->setText(SaveDialog1.FileName);
    SetStatus(pages::kStatusReady);
}

void TForm1::Button12Click() {
    fendrel::ui::ShowingErrors([this] { Combine(); });
}

void TForm1::Combine() {
    bool failed = false;
    bool finished = false;
    {
        const CombineBusyState busy(*ui);
        const std::string firstPiece = Utf8(ui->Edit5);
        const std::string output = Utf8(ui->Edit6);
        finished = RunJob(*ui->Panel5, *ui->Button13, *ui->ProgressBar2, fendrel::ui::BarSteps::Join,
                          [&](fendrel::TProgressBar& progress) {
                              failed = fendrel::CombineFiles(firstPiece, output, progress);
                          });
    }
    if (!finished) {
        return;
    }
    if (!failed) {
        ui->Button11->click();
        ShowMessage(FromUtf8(pages::kSucceeded));
    } else {
        ShowMessage(FromUtf8(pages::kFailed));
    }
}

void TForm1::Button13Click() {
    if (job_.IsRunning()) {
        job_.Cancel();
        return;
    }
    ClearCombineFields();
}

void TForm1::Button11Click() {
    ShowWelcomePage();
}

void TForm1::Button19Click() {
    ShowModeless(Form3);
}
