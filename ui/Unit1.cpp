#include "ui/Unit1.h"

#include "engine/Error.h"
#include "ui/Artwork.h"
#include "ui/OverrideCursor.h"
#include "ui/PageText.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"
#include "ui_Unit1.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QShortcut>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <algorithm>
#include <optional>

TForm1* Form1 = nullptr;

namespace {

namespace pages = fendrel::pages;
using fendrel::ui::DialogKind;
using fendrel::ui::FromUtf8;
using fendrel::ui::ShowMessage;
using fendrel::ui::ShowModeless;

const QPoint kDesignedPlace(345, 190);
// What an idle bar shows: its percentage.
const QString kIdleBarFormat = QStringLiteral("%p %");

std::string Utf8(const QLineEdit* field) {
    return field->text().toStdString();
}

std::string Utf8(const QString& text) {
    return text.toStdString();
}

// A page while its job runs: every control locked but the Reset button, which reads "Cancel",
// and Escape, which cancels too. The bar's group (the bar, the status, "Please wait....") stays
// as it is, so that what the job tells is drawn in full colour. All comes back as it was on
// every way out.
class PageLock {
public:
    PageLock(QWidget& page, QPushButton& resetButton, const QWidget& progressGroup, QShortcut& cancelKey)
        : resetButton_(resetButton), cancelKey_(cancelKey), resetText_(resetButton.text()) {
        LockAllBut(page, {&resetButton, &progressGroup});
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
    // Locks every control in `container` that is not kept and holds none that is; controls
    // locked already (Step 2 before a file is chosen) are left as they are.
    void LockAllBut(QWidget& container, std::initializer_list<const QWidget*> kept) {
        for (QWidget* control : container.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (std::find(kept.begin(), kept.end(), control) != kept.end()) {
                continue;
            }
            if (std::any_of(kept.begin(), kept.end(),
                            [&](const QWidget* keep) { return control->isAncestorOf(keep); })) {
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
    fendrel::ui::PlaceOnItsScreen(this, kDesignedPlace);
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label != ui->Image1 && label != ui->PieceCount && label != ui->RecoveryReach) {
            label->adjustSize();
        }
    }
    ui->Edit7->hide();
    ui->Button15->hide();
    ui->Label20->hide();
    ui->Panel1->hide();
    ui->Panel5->hide();
    ui->Panel3->raise();
    ShowRecoveryShareField();
    ShowSplitFields(splitPage_.Initial());
    SetStatus(pages::kStatusAsLaidOut);
    ApplyButtonColours();
    ApplyToolTips();
    ConnectHandlers();
    WatchFields();
    // A file dropped anywhere on a page comes to the window, instead of being pasted into a
    // field as a URL.
    setAcceptDrops(true);
    for (QWidget* field : findChildren<QLineEdit*>()) {
        field->setAcceptDrops(false);
    }
    ui->Memo1->setAcceptDrops(false);
}

// The fields' signals are cut first: a field losing the focus as it goes would call back into a
// window whose members are gone.
TForm1::~TForm1() {
    for (QObject* control : findChildren<QObject*>()) {
        control->disconnect(this);
    }
}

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
    connect(ui->CheckBox1, &QCheckBox::toggled, this, &TForm1::CheckBox1Click);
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
// in a page's field clicks the page's own button; in the first piece's field, once the path
// typed there has been read, so that the join starts from the page as it shows. A path typed
// into Step 1 is read when the field is left for another control of the window (eventFilter);
// Enter there splits, which reads it first.
void TForm1::WatchFields() {
    ui->GroupBox2->installEventFilter(this);
    ui->Edit4->installEventFilter(this);
    ui->SpinEdit1->installEventFilter(this);
    connect(ui->Edit5, &QLineEdit::returnPressed, this, &TForm1::TakeTypedFirstPiece);
    connect(ui->Edit5, &QLineEdit::editingFinished, this, &TForm1::TakeTypedFirstPiece);
    ui->Edit1->installEventFilter(this);
    const auto refresh = [this] {
        if (!showingSplitFields_) {
            ChangeSplitPage([this](pages::SplitPageFields& fields) { splitPage_.Refresh(fields); });
        }
    };
    connect(ui->Edit2, &QLineEdit::textChanged, this, refresh);
    connect(ui->SpinEdit1, &QSpinBox::valueChanged, this, refresh);
    const auto pressOnEnter = [this](QLineEdit* field, QPushButton* button) {
        connect(field, &QLineEdit::returnPressed, this, [button] {
            const Qt::KeyboardModifiers held = QGuiApplication::keyboardModifiers();
            if ((held & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0) {
                button->click();
            }
        });
    };
    // The share field's own text field: Enter there splits with the share as typed.
    for (QLineEdit* field : {ui->Edit1, ui->Edit2, ui->Edit3, ui->Edit4, ui->Edit8, ui->Edit9, ui->Edit12,
                             ui->SpinEdit1->findChild<QLineEdit*>()}) {
        pressOnEnter(field, ui->Button1);
    }
    for (QLineEdit* field : {ui->Edit5, ui->Edit6, ui->Edit10, ui->Edit11}) {
        pressOnEnter(field, ui->Button12);
    }
}

void TForm1::ApplyToolTips() {
    for (const pages::ControlTip& tip : pages::MainWindowTips()) {
        findChild<QWidget*>(FromUtf8(tip.control))->setToolTip(FromUtf8(tip.tip));
    }
}

// The standard sizes button's blue text is kept only where the system's buttons are light:
// on a dark desktop's dark buttons it could not be read, and the system's own text colour is used.
void TForm1::ApplyButtonColours() {
    const bool lightButtons = QApplication::palette().color(QPalette::Button).lightness() >= 128;
    ui->Button16->setStyleSheet(lightButtons ? QStringLiteral("color: rgb(0, 0, 255);") : QString());
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->Edit1 && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            TakeTypedSource();
        }
    }
    if (watched == ui->SpinEdit1 && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason) {
        SayWhenShareRefused();
    }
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

// Shown for the first time, the frame's size is known: the place is checked against the screen.
// A show that the window system reports (back from the task bar) leaves the focus where it was.
void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!placed_) {
        placed_ = true;
        fendrel::ui::PlaceOnItsScreen(this, kDesignedPlace);
    }
    if (!event->spontaneous()) {
        FormShow();
    }
}

// A new desktop palette is looked at again. Back from the task bar the focus stays with the
// control that had it, which the window keeps by itself.
void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        ApplyButtonColours();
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

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls() && !job_.IsRunning()) {
        event->acceptProposedAction();
    }
}

void TForm1::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        paths.push_back(url.isLocalFile() ? Utf8(QDir::toNativeSeparators(url.toLocalFile())) : std::string());
    }
    event->acceptProposedAction();
    TakeDrop(pages::ClassifyDrop(paths, ShownPage()));
}

void TForm1::TakeDrop(const pages::DropAction& drop) {
    using Kind = pages::DropAction::Kind;
    switch (drop.kind) {
    case Kind::Refuse:
        ShowMessage(FromUtf8(drop.text));
        return;
    case Kind::SplitSource:
        if (ShownPage() != Page::Split) {
            ui->Button4->click();
        }
        fendrel::ui::ShowingErrors([&] { UseSource(drop.path); });
        return;
    case Kind::FirstPiece:
        if (ShownPage() != Page::Combine) {
            ui->Button5->click();
        }
        UseFirstPiece(drop.path);
        return;
    }
}

void TForm1::OpenNamedFiles(const std::vector<std::string>& paths) {
    if (const auto action = pages::ClassifyNamedFiles(paths)) {
        TakeDrop(*action);
    }
}

// A failed job leaves its bar at 0, and a cancelled one says so on it.
TForm1::JobEnd TForm1::RunJob(QWidget& page, QPushButton& resetButton, QProgressBar& bar, pages::JobKind kind,
                              const std::function<void(fendrel::TProgressBar&)>& job) {
    JobEnd end = JobEnd::Finished;
    {
        const PageLock lock(page, resetButton, *bar.parentWidget(), *cancelKey_);
        try {
            job_.Run(bar, kind, job);
        } catch (const fendrel::Cancelled&) {
            end = JobEnd::Cancelled;
        } catch (...) {
            ShowIdleBar(bar, 0);
            throw;
        }
    }
    if (end == JobEnd::Cancelled) {
        bar.setValue(0);
        bar.setFormat(FromUtf8(pages::kCancelled));
    } else {
        ShowIdleBar(bar, bar.value());
    }
    if (endAfterJob_) {
        EndProgram();
        return JobEnd::Cancelled;
    }
    return end;
}

void TForm1::ShowIdleBar(QProgressBar& bar, int position) {
    bar.setValue(position);
    bar.setFormat(kIdleBarFormat);
}

// exit(), not quit(): the program ends at once, whatever the other windows would answer to
// being asked to close.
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

TForm1::Page TForm1::ShownPage() const {
    if (ui->Panel1->isVisibleTo(this)) {
        return Page::Split;
    }
    return ui->Panel5->isVisibleTo(this) ? Page::Combine : Page::Welcome;
}

// Back to the welcome page: the panels first, then the caption. "Split file..." takes the
// focus, as at start-up, so that Enter never lands on "Exit".
void TForm1::ShowWelcomePage() {
    ShowPage(Page::Welcome);
    setWindowTitle(FromUtf8(pages::kWelcomeCaption));
    ui->Button4->setFocus();
}

namespace {

void Show(QLineEdit* field, const std::string& text) {
    const QString shown = FromUtf8(text);
    if (field->text() != shown) {
        field->setText(shown);
    }
}

void Show(QLabel* label, const std::string& text) {
    const QString shown = FromUtf8(text);
    if (label->text() != shown) {
        label->setText(shown);
    }
}

} // namespace

pages::SplitPageFields TForm1::SplitFields() const {
    pages::SplitPageFields fields;
    fields.Edit1 = Utf8(ui->Edit1);
    fields.Edit8 = Utf8(ui->Edit8);
    fields.Edit9 = Utf8(ui->Edit9);
    fields.Edit12 = Utf8(ui->Edit12);
    fields.Edit4 = Utf8(ui->Edit4);
    fields.Edit2 = Utf8(ui->Edit2);
    fields.Edit3 = Utf8(ui->Edit3);
    fields.CheckBox1 = ui->CheckBox1->isChecked();
    fields.SpinEdit1 = Utf8(ui->SpinEdit1->text());
    fields.PieceCount = Utf8(ui->PieceCount->text());
    fields.RecoveryReach = Utf8(ui->RecoveryReach->text());
    return fields;
}

// Only what changed is written, so that a field being typed into keeps its cursor.
void TForm1::ShowSplitFields(const pages::SplitPageFields& fields) {
    showingSplitFields_ = true;
    const auto done = qScopeGuard([this] { showingSplitFields_ = false; });
    Show(ui->Edit12, fields.Edit12);
    Show(ui->Edit8, fields.Edit8);
    Show(ui->Edit9, fields.Edit9);
    Show(ui->Edit1, fields.Edit1);
    Show(ui->Edit4, fields.Edit4);
    Show(ui->Edit2, fields.Edit2);
    Show(ui->Edit3, fields.Edit3);
    if (Utf8(ui->SpinEdit1->text()) != fields.SpinEdit1) {
        ui->SpinEdit1->setValue(pages::ReadRecoveryShare({true, fields.SpinEdit1}));
    }
    Show(ui->PieceCount, fields.PieceCount);
    Show(ui->RecoveryReach, fields.RecoveryReach);
    const pages::SplitPageEnabled& enabled = splitPage_.Enabled();
    ui->GroupBox2->setEnabled(enabled.GroupBox2);
    ui->Label6->setEnabled(enabled.Label6);
    ui->Edit2->setEnabled(enabled.Edit2);
    ui->Label7->setEnabled(enabled.Label7);
    ui->Edit3->setEnabled(enabled.Edit3);
    ui->Button7->setEnabled(enabled.Button7);
    ui->SpinEdit1->setEnabled(enabled.SpinEdit1);
}

void TForm1::ChangeSplitPage(const std::function<void(pages::SplitPageFields&)>& change) {
    pages::SplitPageFields fields = SplitFields();
    change(fields);
    ShowSplitFields(fields);
}

pages::CombinePageFields TForm1::CombineFields() const {
    return {Utf8(ui->Edit5), Utf8(ui->Edit6), Utf8(ui->Edit10), Utf8(ui->Edit11), status_};
}

void TForm1::ShowCombineFields(const pages::CombinePageFields& fields) {
    Show(ui->Edit5, fields.Edit5);
    Show(ui->Edit10, fields.Edit10);
    Show(ui->Edit11, fields.Edit11);
    Show(ui->Edit6, fields.Edit6);
    if (!(fields.Label22 == status_)) {
        SetStatus(fields.Label22);
    }
}

void TForm1::ChangeCombinePage(const std::function<void(pages::CombinePageFields&)>& change) {
    pages::CombinePageFields fields = CombineFields();
    change(fields);
    ShowCombineFields(fields);
}

// The colour through the label's own style sheet, which takes precedence over the page's black.
void TForm1::SetStatus(const pages::Status& status) {
    status_ = status;
    ui->Label22->setStyleSheet(QStringLiteral("color: %1;").arg(fendrel::ui::ToColour(status.colour).name()));
    ui->Label22->setText(FromUtf8(status.text));
    ui->Label22->adjustSize();
}

// The share field goes back to its last share when left with one it cannot take (0, empty,
// 101): a tip beside it says so, and what it takes. The tip comes once the focus has moved, as
// a tip goes at every move of the focus.
void TForm1::SayWhenShareRefused() {
    const std::string typed = Utf8(ui->SpinEdit1->cleanText());
    try {
        pages::ReadRecoveryShare({true, typed});
    } catch (const fendrel::Error&) {
        const QString refusal = FromUtf8(pages::RecoveryShareRefusal(typed, ui->SpinEdit1->value()));
        QTimer::singleShot(0, ui->SpinEdit1, [field = ui->SpinEdit1, refusal] {
            QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), refusal, field);
        });
    }
}

// The recovery share field at the default, with its limits and suffix.
void TForm1::ShowRecoveryShareField() {
    ui->SpinEdit1->setRange(pages::kRecoveryShareLeast, pages::kRecoveryShareMost);
    ui->SpinEdit1->setSuffix(FromUtf8(pages::kRecoveryShareSuffix));
    ui->SpinEdit1->setValue(pages::kRecoveryShareDefault);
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
    ChangeSplitPage([this](pages::SplitPageFields& fields) { splitPage_.Clear(fields); });
}

void TForm1::Button3Click() {
    fendrel::ui::ShowingErrors([this] { ChooseSource(); });
}

// A cancelled dialog changes nothing.
void TForm1::ChooseSource() {
    if (OpenDialog1.Execute(this)) {
        UseSource(Utf8(OpenDialog1.FileName));
    }
}

void TForm1::UseSource(const std::string& path) {
    ChangeSplitPage([&](pages::SplitPageFields& fields) { splitPage_.UseSource(path, fields); });
}

void TForm1::TakeTypedSource() {
    fendrel::ui::ShowingErrors([this] {
        ChangeSplitPage([this](pages::SplitPageFields& fields) { splitPage_.TakeTypedSource(fields); });
    });
}

void TForm1::Edit4Click() {
    splitPage_.ClickInStepTwo();
    ShowSplitFields(SplitFields());
}

void TForm1::GroupBox2Click() {
    splitPage_.ClickInStepTwo();
    ShowSplitFields(SplitFields());
}

void TForm1::Button16Click() {
    ShowModeless(Form4);
    splitPage_.OpenStandardSizes();
    ShowSplitFields(SplitFields());
}

void TForm1::Button7Click() {
    ShowModeless(Form2);
}

void TForm1::CheckBox1Click() {
    ChangeSplitPage([this](pages::SplitPageFields& fields) { splitPage_.CheckRecoveryData(fields); });
}

void TForm1::Button15Click() {
    fendrel::ui::ShowingErrors(
        [this] { ui->Edit7->setText(FromUtf8(pages::PieceNameTemplate(Utf8(ui->Edit4), Utf8(ui->Edit8)))); });
}

void TForm1::Button1Click() {
    fendrel::ui::ShowingErrors([this] { Split(); });
}

// Pieces of an earlier set are replaced only after a Yes.
void TForm1::Split() {
    const fendrel::ui::OverrideCursor busy(Qt::WaitCursor);
    pages::SplitPlan plan;
    ChangeSplitPage([&](pages::SplitPageFields& fields) { plan = splitPage_.PrepareSplit(fields); });
    ui->Button15->click();
    if (plan.replaceQuestion && !fendrel::ui::AskYesNo(FromUtf8(*plan.replaceQuestion))) {
        return;
    }
    fendrel::SplitResult made{};
    const JobEnd end =
        RunJob(*ui->Panel1, *ui->Button2, *ui->ProgressBar1, pages::JobKind::Split,
               [&](fendrel::TProgressBar& progress) { made = pages::SplitPageModel::RunSplit(plan, progress); });
    if (end == JobEnd::Cancelled) {
        return;
    }
    ui->Button8->click();
    ui->ProgressBar1->setValue(0);
    const pages::ResultBox box = pages::SplitPageModel::Finished(plan, made);
    fendrel::ui::ShowResult(FromUtf8(box.text), FromUtf8(box.folder));
}

void TForm1::Button2Click() {
    if (job_.IsRunning()) {
        job_.Cancel();
        return;
    }
    ChangeSplitPage([this](pages::SplitPageFields& fields) { splitPage_.Clear(fields); });
    ShowIdleBar(*ui->ProgressBar1, 0);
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
    ChangeCombinePage([this](pages::CombinePageFields& fields) { combinePage_.Enter(fields); });
    ShowIdleBar(*ui->ProgressBar2, 0);
}

// A cancelled dialog changes nothing.
void TForm1::Button9Click() {
    if (OpenDialog2.Execute(this)) {
        UseFirstPiece(Utf8(OpenDialog2.FileName));
    }
}

void TForm1::UseFirstPiece(const std::string& path) {
    ChangeCombinePage([&](pages::CombinePageFields& fields) { combinePage_.UseFirstPiece(path, fields); });
}

void TForm1::TakeTypedFirstPiece() {
    ChangeCombinePage([this](pages::CombinePageFields& fields) { combinePage_.TakeTypedFirstPiece(fields); });
}

void TForm1::Button10Click() {
    const pages::OutputProposal proposal = combinePage_.ProposeOutput(CombineFields());
    SaveDialog1.FileName = FromUtf8(proposal.fileName);
    SaveDialog1.DefaultExt = FromUtf8(proposal.defaultExt);
    if (!SaveDialog1.Execute(this)) {
        return;
    }
    ChangeCombinePage(
        [this](pages::CombinePageFields& fields) { combinePage_.TakeOutput(Utf8(SaveDialog1.FileName), fields); });
}

void TForm1::Button12Click() {
    fendrel::ui::ShowingErrors([this] { Combine(); });
}

// An existing output is replaced only after a Yes.
void TForm1::Combine() {
    pages::JoinPlan plan;
    ChangeCombinePage([&](pages::CombinePageFields& fields) { plan = combinePage_.PrepareJoin(fields); });
    if (plan.replaceQuestion && !fendrel::ui::AskYesNo(FromUtf8(*plan.replaceQuestion))) {
        return;
    }
    std::int64_t joined = 0;
    JobEnd end = JobEnd::Cancelled;
    {
        const CombineBusyState busy(*ui);
        end = RunJob(
            *ui->Panel5, *ui->Button13, *ui->ProgressBar2, pages::JobKind::Join,
            [&](fendrel::TProgressBar& progress) { joined = pages::CombinePageModel::RunJoin(plan, progress); });
    }
    if (end == JobEnd::Cancelled) {
        return;
    }
    ui->Button11->click();
    const pages::ResultBox box = pages::CombinePageModel::Finished(plan, joined, job_.PiecesRebuilt());
    fendrel::ui::ShowResult(FromUtf8(box.text), FromUtf8(box.folder));
}

void TForm1::Button13Click() {
    if (job_.IsRunning()) {
        job_.Cancel();
        return;
    }
    ChangeCombinePage([this](pages::CombinePageFields& fields) { combinePage_.Clear(fields); });
}

void TForm1::Button11Click() {
    ShowWelcomePage();
}

void TForm1::Button19Click() {
    ShowModeless(Form3);
}
