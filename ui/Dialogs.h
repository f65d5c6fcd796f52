#pragma once
// The program's modal boxes and file dialogs, each behind one seam so that tests can
// answer them and read what was shown.

#include "pages/Texts.h"

#include <QPoint>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace fendrel::ui {

enum class BoxKind { Message, Error, Result };

// Every box below opens over the program's active window, or over `mainWindow` when none of
// the program's windows is active, and every window of the program waits for it. Empty (or
// gone) leaves a box without a window to open over.
void SetBoxOwner(QWidget* mainWindow);

// The program's own message: the text, no icon, one OK. While it is open the pointer is the
// normal arrow, whatever the caller had set.
void ShowMessage(const QString& text);

// What a split or join made: the text, no icon, OK (the default) and "Open folder", which
// shows `folder` in the desktop's file manager and closes the box.
void ShowResult(const QString& text, const QString& folder);

// Tests put a function here to receive the folders "Open folder" would show, instead of
// showing them; it returns whether the folder could be shown. Empty restores the file manager.
void SetFolderOpenerHook(std::function<bool(const QString&)> hook);

// The application-wide error box: the text with a full stop added by pages::ErrorBoxText, the
// error icon and one OK.
void ShowErrorBox(const QString& text);

// Runs a handler's work and shows what it throws in the error box, so that no exception
// leaves a handler through the event loop.
void ShowingErrors(const std::function<void()>& work);

// Tests put a function here to receive every box instead of showing it; empty restores boxes.
void SetBoxHook(std::function<void(BoxKind, const QString&)> hook);

// The program's own question: the text, no icon, Yes and No (the default). True for Yes.
bool AskYesNo(const QString& text);

// Tests put a function here to answer the questions instead of showing them; empty restores them.
void SetQuestionHook(std::function<bool(const QString&)> hook);

enum class DialogKind { Open, Save };

// What a file dialog was asked to show.
struct DialogRequest {
    DialogKind kind;
    QString title;
    QString filter;
    QString fileName;
    QString defaultExt;
};

// Tests put a function here to answer file dialogs: a path to accept, nothing to cancel.
void SetFileDialogHook(std::function<std::optional<QString>(const DialogRequest&)> hook);

// A file dialog that keeps its settings and the file name between uses. Execute() returns
// whether the user accepted; FileName then holds the chosen path with native separators,
// or, after a cancel, whatever it held before.
class TFileDialog {
public:
    TFileDialog(DialogKind kind, const pages::FileDialogText& text);
    bool Execute(QWidget* parent);

    QString FileName;
    QString DefaultExt;

private:
    std::optional<QString> AskUser(QWidget* parent) const;

    DialogKind kind_;
    QString title_;
    QString filter_;
};

// Makes a secondary window visible and brings it to the front; one already open only comes forward.
void ShowModeless(QWidget* window);

// Moves a window with a designed place there, or, where its frame would not fit on the screen
// that holds that place, the least way onto that screen (pages::PlaceOnScreen). A frame that the
// window manager adds later is counted once it is known.
void PlaceOnItsScreen(QWidget* window, const QPoint& designed);

// The first time a window is shown (`placed` false), centres it on `over`, never at a negative
// screen coordinate, and sets `placed`; later showings keep wherever the user left it.
void CentreOnFirstShow(QWidget* window, const QWidget* over, bool& placed);

} // namespace fendrel::ui
