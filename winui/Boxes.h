#pragma once
// The program's modal boxes and file dialogs, each behind one seam so that tests can answer
// them and read what was shown.

#include "winui/Win32.h"

#include <functional>
#include <optional>
#include <string>

namespace fendrel::winui {

// The caption of every box, and the name the taskbar shows.
inline constexpr const wchar_t* kApplicationTitle = L"Quillmoor Fendrel";

enum class BoxKind { Message, Error, Result };

// The boxes below open over the program's active window, or over `mainWindow` when none of its
// windows is active: they belong to that window and are centred on it, and every window of the
// program waits for them. Null leaves them at the screen's centre.
void SetBoxOwner(HWND mainWindow);

// The program's own message: the text, no icon, one OK.
void ShowMessage(const std::wstring& text);

// What a job made: the text, one OK (the default) and "Open folder", which opens `folder` in the
// shell's file manager. Owned by `owner`, over which it opens.
void ShowResult(HWND owner, const std::wstring& text, const std::wstring& folder);

// The application-wide error box: the text with its full stop, the error icon and one OK.
void ShowErrorBox(const std::wstring& text);

// Runs a handler's work and shows what it throws in the error box, so that no exception
// leaves a window procedure.
void ShowingErrors(const std::function<void()>& work);

// The program's own question: the text, no icon, Yes and No (the default). True for Yes.
bool AskYesNo(const std::wstring& text);

// Tests put functions here to receive boxes and answer questions; empty restores the boxes.
void SetBoxHook(std::function<void(BoxKind, const std::wstring&)> hook);
void SetQuestionHook(std::function<bool(const std::wstring&)> hook);

enum class DialogKind { Open, Save };

// What a file dialog was asked to show.
struct DialogRequest {
    DialogKind kind;
    std::wstring title;
    std::wstring fileName;
    std::wstring defaultExt;
};

// Tests put a function here to answer file dialogs: a path to accept, nothing to cancel.
void SetFileDialogHook(std::function<std::optional<std::wstring>(const DialogRequest&)> hook);

// A file dialog that keeps its settings and the file name between uses. Execute() returns
// whether the user accepted; FileName then holds the chosen path, and after a cancel what it
// held before. The named file need not exist, and an existing one is taken without a question.
class TFileDialog {
public:
    // `filter` in the system's form: pairs of display text and pattern, each ended by a zero.
    TFileDialog(DialogKind kind, std::wstring title, std::wstring filter);
    bool Execute(HWND owner);

    std::wstring FileName;
    std::wstring DefaultExt;

private:
    std::optional<std::wstring> AskUser(HWND owner) const;

    DialogKind kind_;
    std::wstring title_;
    std::wstring filter_;
};

} // namespace fendrel::winui
