/*
 * Shows the program's modal boxes and file dialogs and hands back the user's answer. Each request
 * first looks for a hook, and one that is set takes the request, so no window opens. Otherwise
 * messages and questions go through ShowBox, which picks an owner, disables the thread's other
 * windows and centres the box for as long as the call lasts. The hooks, the main window and the
 * owner to centre on are static variables inside functions. The disabling and centring reach only
 * windows of the calling thread, so boxes must be opened from the thread that owns the windows.
 */
#include "winui/Boxes.h"

#include "pages/Texts.h"
#include "winui/Form.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <exception>
#include <vector>

namespace fendrel::winui {
namespace {

// Returned by reference, so that the setter and the callers share one object. An empty function
// tests false, which means that the real box is shown.
std::function<void(BoxKind, const std::wstring&)>& BoxHook() {
    static std::function<void(BoxKind, const std::wstring&)> hook;
    return hook;
}

std::function<bool(const std::wstring&)>& QuestionHook() {
    static std::function<bool(const std::wstring&)> hook;
    return hook;
}

std::function<std::optional<std::wstring>(const DialogRequest&)>& FileDialogHook() {
    static std::function<std::optional<std::wstring>(const DialogRequest&)> hook;
    return hook;
}

HWND& MainWindow() {
    static HWND mainWindow = nullptr;
    return mainWindow;
}

// The window a box opens over: the program's active window (a window just hidden no longer
// counts), else the main window.
HWND BoxOwner() {
    const HWND active = ::GetActiveWindow();
    if (active != nullptr && ::IsWindowVisible(active)) {
        return active;
    }
    // The main window may have been destroyed since it was set, so its handle is checked before
    // use. Null makes ShowBox fall back to a task-modal box.
    return MainWindow() != nullptr && ::IsWindow(MainWindow()) ? MainWindow() : nullptr;
}

// While a box is open, the program's windows other than its owner (which the box disables
// itself) take no input either, as with a task-modal box.
class OtherWindowsWait {
public:
    // The owner is stored before the enumeration starts, because Disable compares each window with
    // it.
    explicit OtherWindowsWait(HWND owner) : owner_(owner) {
        ::EnumThreadWindows(::GetCurrentThreadId(), Disable, reinterpret_cast<LPARAM>(this));
    }
    ~OtherWindowsWait() {
        for (const HWND window : disabled_) {
            ::EnableWindow(window, TRUE);
        }
    }
    OtherWindowsWait(const OtherWindowsWait&) = delete;
    OtherWindowsWait& operator=(const OtherWindowsWait&) = delete;

private:
    static BOOL CALLBACK Disable(HWND window, LPARAM self) {
        auto& waiting = *reinterpret_cast<OtherWindowsWait*>(self);
        // Only windows that this object disables are recorded. One that was already disabled, by
        // its own state or by an outer box, is left out and so stays disabled when this box
        // closes.
        if (window != waiting.owner_ && ::IsWindowVisible(window) && ::IsWindowEnabled(window)) {
            ::EnableWindow(window, FALSE);
            waiting.disabled_.push_back(window);
        }
        // TRUE keeps the enumeration going to the next window.
        return TRUE;
    }

    HWND owner_;
    std::vector<HWND> disabled_;
};

// A message box opens at the screen's centre, whoever owns it: this moves the next box owned by
// `owner` onto the owner's centre, within the owner's screen, as the box is activated.
class CentreNextBoxOn {
public:
    // The owner is set before the hook is installed, because Centre reads it. If the hook cannot
    // be installed, the box still opens, at the screen's centre.
    explicit CentreNextBoxOn(HWND owner) {
        Owner() = owner;
        hook_ = ::SetWindowsHookExW(WH_CBT, Centre, nullptr, ::GetCurrentThreadId());
    }
    ~CentreNextBoxOn() {
        if (hook_ != nullptr) {
            ::UnhookWindowsHookEx(hook_);
        }
        Owner() = nullptr;
    }
    CentreNextBoxOn(const CentreNextBoxOn&) = delete;
    CentreNextBoxOn& operator=(const CentreNextBoxOn&) = delete;

private:
    // A hook procedure receives no pointer of the caller's, so the owner has to be static. It
    // serves one box at a time.
    static HWND& Owner() {
        static HWND owner = nullptr;
        return owner;
    }

    static LRESULT CALLBACK Centre(int code, WPARAM wParam, LPARAM lParam) {
        const auto box = reinterpret_cast<HWND>(wParam);
        // For HCBT_ACTIVATE, wParam is the window about to become active. The owner test leaves
        // alone other windows activated while the hook is in place.
        if (code == HCBT_ACTIVATE && Owner() != nullptr && ::GetWindow(box, GW_OWNER) == Owner()) {
            // With an owner from 100 to 900 across and a box 300 wide, the left edge becomes (100
            // + 900 - 300) / 2 = 350, which leaves 250 on either side.
            RECT own;
            RECT under;
            ::GetWindowRect(box, &own);
            ::GetWindowRect(Owner(), &under);
            ::SetWindowPos(box, nullptr, (under.left + under.right - (own.right - own.left)) / 2,
                           (under.top + under.bottom - (own.bottom - own.top)) / 2, 0, 0,
                           SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            KeepOnScreen(box);
            Owner() = nullptr; // once: the owner is activated again when the box closes
        }
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }

    HHOOK hook_ = nullptr;
};

int ShowBox(const std::wstring& text, UINT buttonsAndIcon) {
    const HWND owner = BoxOwner();
    if (owner == nullptr) {
        // Task-modal: every window of the thread waits.
        return ::MessageBoxW(nullptr, text.c_str(), kApplicationTitle,
                             buttonsAndIcon | MB_TASKMODAL | MB_SETFOREGROUND);
    }
    // Both objects must live until MessageBoxW returns. They are destroyed in reverse order: the
    // hook goes first, then the other windows are enabled again.
    const OtherWindowsWait waiting(owner);
    const CentreNextBoxOn centred(owner);
    return ::MessageBoxW(owner, text.c_str(), kApplicationTitle, buttonsAndIcon | MB_SETFOREGROUND);
}

void Show(BoxKind kind, const std::wstring& text) {
    if (BoxHook()) {
        BoxHook()(kind, text);
        return;
    }
    ShowBox(text, MB_OK | (kind == BoxKind::Error ? MB_ICONERROR : 0));
}

} // namespace

void SetBoxOwner(HWND mainWindow) {
    MainWindow() = mainWindow;
}

void ShowMessage(const std::wstring& text) {
    Show(BoxKind::Message, text);
}

void ShowResult(HWND owner, const std::wstring& text, const std::wstring& folder) {
    if (BoxHook()) {
        BoxHook()(BoxKind::Result, text);
        return;
    }
    // Differs from the system's button numbers such as IDOK and IDCANCEL, so `pressed` tells this
    // button from them.
    constexpr int kOpenFolder = 100;
    const TASKDIALOG_BUTTON openFolder{kOpenFolder, L"Open folder"};
    TASKDIALOGCONFIG box{};
    box.cbSize = sizeof box;
    box.hwndParent = owner;
    // Cancellation lets Escape and the close button work although there is no Cancel button. They
    // then count as OK, since only kOpenFolder is acted on.
    box.dwFlags = TDF_POSITION_RELATIVE_TO_WINDOW | TDF_ALLOW_DIALOG_CANCELLATION;
    box.dwCommonButtons = TDCBF_OK_BUTTON;
    box.pszWindowTitle = kApplicationTitle;
    box.pszContent = text.c_str();
    box.cButtons = 1;
    box.pButtons = &openFolder;
    box.nDefaultButton = IDOK;
    int pressed = IDOK;
    // Lasts until the function returns, so it also covers the plain box and the error box below.
    const OtherWindowsWait waiting(owner);
    // When the task dialog cannot be shown, the text still appears in a plain box, without the
    // folder button.
    if (FAILED(::TaskDialogIndirect(&box, &pressed, nullptr, nullptr))) {
        ShowBox(text, MB_OK);
        return;
    }
    // ShellExecuteW reports success with a value above 32, and the values up to 32 are failures.
    if (pressed == kOpenFolder && reinterpret_cast<INT_PTR>(::ShellExecuteW(
                                      nullptr, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) <= 32) {
        ShowErrorBox(Wide(pages::CannotOpenFolderText(Utf8(folder))));
    }
}

void ShowErrorBox(const std::wstring& text) {
    Show(BoxKind::Error, Wide(pages::ErrorBoxText(Utf8(text))));
}

void ShowingErrors(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& error) {
        // The box opens after `work` has been unwound, so the handler's local objects are already
        // gone while the box handles messages.
        ShowErrorBox(Wide(error.what()));
    }
}

bool AskYesNo(const std::wstring& text) {
    if (QuestionHook()) {
        return QuestionHook()(text);
    }
    // Anything but Yes counts as No, including the zero that MessageBoxW returns when it fails.
    return ShowBox(text, MB_YESNO | MB_DEFBUTTON2) == IDYES;
}

void SetBoxHook(std::function<void(BoxKind, const std::wstring&)> hook) {
    BoxHook() = std::move(hook);
}

void SetQuestionHook(std::function<bool(const std::wstring&)> hook) {
    QuestionHook() = std::move(hook);
}

void SetFileDialogHook(std::function<std::optional<std::wstring>(const DialogRequest&)> hook) {
    FileDialogHook() = std::move(hook);
}

TFileDialog::TFileDialog(DialogKind kind, std::wstring title, std::wstring filter)
    : kind_(kind), title_(std::move(title)), filter_(std::move(filter)) {}

bool TFileDialog::Execute(HWND owner) {
    const std::optional<std::wstring> chosen =
        FileDialogHook() ? FileDialogHook()({kind_, title_, FileName, DefaultExt}) : AskUser(owner);
    if (!chosen) {
        return false;
    }
    FileName = *chosen;
    return true;
}

std::optional<std::wstring> TFileDialog::AskUser(HWND owner) const {
    // Long paths are allowed for: the buffer holds the longest path the system takes.
    std::vector<wchar_t> fileName(32768, L'\0');
    // copy() writes no closing zero. The buffer starts filled with zeros and at most 32767 of its
    // 32768 characters are overwritten, so one always remains at the end.
    FileName.copy(fileName.data(), std::min(FileName.size(), fileName.size() - 1));
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    // The filter's last pair ends with its own zero, and c_str() adds another: the double zero
    // that marks the end of the list.
    dialog.lpstrFilter = filter_.empty() ? nullptr : filter_.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = fileName.data();
    // Counted in characters, not bytes.
    dialog.nMaxFile = static_cast<DWORD>(fileName.size());
    dialog.lpstrTitle = title_.c_str();
    dialog.lpstrDefExt = DefaultExt.empty() ? nullptr : DefaultExt.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;
    const BOOL accepted = kind_ == DialogKind::Open ? ::GetOpenFileNameW(&dialog) : ::GetSaveFileNameW(&dialog);
    // The system returns false both for a cancel and for a dialog that failed, so the caller sees
    // the two alike.
    if (!accepted) {
        return std::nullopt;
    }
    // Built from the pointer, so the string stops at the first zero and leaves out the rest of the
    // buffer.
    return std::wstring(fileName.data());
}

} // namespace fendrel::winui
