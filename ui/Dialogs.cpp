#include "ui/Dialogs.h"

#include "ui/OverrideCursor.h"
#include "ui/PageText.h"

#include "pages/Placement.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <algorithm>

namespace fendrel::ui {
namespace {

std::function<void(BoxKind, const QString&)>& BoxHook() {
    static std::function<void(BoxKind, const QString&)> hook;
    return hook;
}

std::function<bool(const QString&)>& QuestionHook() {
    static std::function<bool(const QString&)> hook;
    return hook;
}

std::function<bool(const QString&)>& FolderOpenerHook() {
    static std::function<bool(const QString&)> hook;
    return hook;
}

bool OpenFolder(const QString& folder) {
    if (FolderOpenerHook()) {
        return FolderOpenerHook()(folder);
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

std::function<std::optional<QString>(const DialogRequest&)>& FileDialogHook() {
    static std::function<std::optional<QString>(const DialogRequest&)> hook;
    return hook;
}

QPointer<QWidget>& MainWindow() {
    static QPointer<QWidget> mainWindow;
    return mainWindow;
}

// The window a box opens over: as its parent, Qt centres the box on it, and the box stays in
// front of it. A window just hidden may still count as active for a moment: not that one.
QWidget* BoxOwner() {
    QWidget* active = QApplication::activeWindow();
    return active != nullptr && active->isVisible() ? active : MainWindow().data();
}

void ShowBox(BoxKind kind, const QString& text) {
    if (BoxHook()) {
        BoxHook()(kind, text);
        return;
    }
    // The normal arrow while the box is open, whatever the caller had set.
    const OverrideCursor arrow(Qt::ArrowCursor);
    QMessageBox box(kind == BoxKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                    FromUtf8(pages::kApplicationTitle), text, QMessageBox::Ok, BoxOwner());
    box.exec();
}

} // namespace

void ShowResult(const QString& text, const QString& folder) {
    if (BoxHook()) {
        BoxHook()(BoxKind::Result, text);
        return;
    }
    const OverrideCursor arrow(Qt::ArrowCursor);
    QMessageBox box(QMessageBox::NoIcon, FromUtf8(pages::kApplicationTitle), text, QMessageBox::Ok, BoxOwner());
    QPushButton* openFolder = box.addButton(QStringLiteral("Open folder"), QMessageBox::ActionRole);
    openFolder->setObjectName(QStringLiteral("OpenFolder"));
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    if (box.clickedButton() == openFolder && !OpenFolder(folder)) {
        ShowErrorBox(FromUtf8(pages::CannotOpenFolderText(Utf8(folder))));
    }
}

void SetBoxOwner(QWidget* mainWindow) {
    MainWindow() = mainWindow;
}

void SetFolderOpenerHook(std::function<bool(const QString&)> hook) {
    FolderOpenerHook() = std::move(hook);
}

void ShowMessage(const QString& text) {
    ShowBox(BoxKind::Message, text);
}

void ShowErrorBox(const QString& text) {
    ShowBox(BoxKind::Error, FromUtf8(pages::ErrorBoxText(Utf8(text))));
}

void ShowingErrors(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& error) {
        ShowErrorBox(QString::fromUtf8(error.what()));
    }
}

void SetBoxHook(std::function<void(BoxKind, const QString&)> hook) {
    BoxHook() = std::move(hook);
}

bool AskYesNo(const QString& text) {
    if (QuestionHook()) {
        return QuestionHook()(text);
    }
    const OverrideCursor arrow(Qt::ArrowCursor);
    QMessageBox box(QMessageBox::NoIcon, FromUtf8(pages::kApplicationTitle), text,
                    QMessageBox::Yes | QMessageBox::No, BoxOwner());
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void SetQuestionHook(std::function<bool(const QString&)> hook) {
    QuestionHook() = std::move(hook);
}

void SetFileDialogHook(std::function<std::optional<QString>(const DialogRequest&)> hook) {
    FileDialogHook() = std::move(hook);
}

TFileDialog::TFileDialog(DialogKind kind, const pages::FileDialogText& text)
    : kind_(kind), title_(FromUtf8(text.title)), filter_(QtFilter(text.filter)) {}

bool TFileDialog::Execute(QWidget* parent) {
    const std::optional<QString> chosen =
        FileDialogHook() ? FileDialogHook()({kind_, title_, filter_, FileName, DefaultExt}) : AskUser(parent);
    if (!chosen) {
        return false;
    }
    FileName = QDir::toNativeSeparators(*chosen);
    return true;
}

std::optional<QString> TFileDialog::AskUser(QWidget* parent) const {
    QFileDialog dialog(parent, title_, QString(), filter_);
    dialog.setAcceptMode(kind_ == DialogKind::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // The named file need not exist, and an existing one is taken without a question.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDefaultSuffix(DefaultExt);
    dialog.selectFile(FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

void ShowModeless(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

namespace {

void PlaceByFrame(QWidget* window, const QPoint& designed);

// A window manager adds its frame (title bar, borders) only once the window is shown: until
// then the frame is the client area alone. This watches the window until its frame is known,
// then places it again by the frame's size, once; at 2x scale the title bar alone would push
// the window's bottom off a 1080-line screen.
class PlaceWhenFramed : public QObject {
public:
    PlaceWhenFramed(QWidget* window, QPoint designed) : QObject(window), designed_(designed) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = static_cast<QWidget*>(watched);
        const bool moved =
            event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show;
        if (moved && window->frameGeometry().size() != window->size()) {
            window->removeEventFilter(this);
            deleteLater();
            PlaceByFrame(window, designed_);
        }
        return false;
    }

private:
    QPoint designed_;
};

void PlaceByFrame(QWidget* window, const QPoint& designed) {
    const QScreen* screen = QGuiApplication::screenAt(designed);
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        window->move(designed);
        return;
    }
    const QRect area = screen->availableGeometry();
    const QSize frame = window->frameGeometry().size();
    const pages::Rect placed = pages::PlaceOnScreen({designed.x(), designed.y(), frame.width(), frame.height()},
                                                    {area.x(), area.y(), area.width(), area.height()});
    window->move(placed.left, placed.top);
}

} // namespace

void PlaceOnItsScreen(QWidget* window, const QPoint& designed) {
    PlaceByFrame(window, designed);
    if (window->frameGeometry().size() == window->size() && window->findChild<PlaceWhenFramed*>() == nullptr) {
        new PlaceWhenFramed(window, designed); // owned by the window; gone once it has placed it
    }
}

void CentreOnFirstShow(QWidget* window, const QWidget* over, bool& placed) {
    if (placed) {
        return;
    }
    const QRect frame = window->frameGeometry();
    const QPoint centred = over->frameGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2);
    window->move(std::max(0, centred.x()), std::max(0, centred.y()));
    placed = true;
}

} // namespace fendrel::ui
