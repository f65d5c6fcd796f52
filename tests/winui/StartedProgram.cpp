// fendrel.exe as a user starts it, under wine: the welcome page at its size with "Split file..."
// focused, then a split clicked through the real file dialog and result box, from outside the
// program, by the messages a user's clicks and keys send; and started with a file named on its
// command line, as "Open with Fendrel" starts it. The program is the one built beside this test,
// or the one named by the environment's FENDREL_EXE (an installed one).
#include "tests/common/TestFiles.h"
#include "winui/Unit1.h"
#include "winui/Win32.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace fendrel::test {
namespace {

using Id = TForm1::Id;
using winui::Wide;

// The dialog manager's class, and the numbers of the file name box in the open dialog
// (a combo box in the explorer-style dialog, an edit field in older ones).
constexpr const wchar_t* kDialogClass = L"#32770";
constexpr int kFileNameCombo = 0x47c;
constexpr int kFileNameEdit = 0x480;

// The text of a window of another process, asked of the window itself (GetWindowText would
// give only what the system keeps as its caption).
std::wstring WindowText(HWND window) {
    const auto length = static_cast<std::size_t>(::SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
    std::wstring text(length + 1, L'\0');
    ::SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(length);
    return text;
}

// Waits up to twenty seconds for `found` to give a window.
template <typename Find> HWND WaitFor(Find found) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        if (const HWND window = found()) {
            return window;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The control of `window` (at any depth) with the id `id`.
HWND ControlOf(HWND window, int id) {
    struct Search {
        int id;
        HWND found;
    } search{id, nullptr};
    ::EnumChildWindows(
        window,
        [](HWND child, LPARAM data) -> BOOL {
            auto& wanted = *reinterpret_cast<Search*>(data);
            if (::GetDlgCtrlID(child) == wanted.id) {
                wanted.found = child;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Whether a box has a text that begins with `text`.
bool BoxShows(HWND box, const std::wstring& text) {
    struct Search {
        const std::wstring& text;
        bool found;
    } search{text, false};
    ::EnumChildWindows(
        box,
        [](HWND child, LPARAM data) -> BOOL {
            auto& wanted = *reinterpret_cast<Search*>(data);
            wanted.found = WindowText(child).starts_with(wanted.text);
            return wanted.found ? FALSE : TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The edit field where the open dialog takes a typed file name: in the explorer-style dialog
// it lies inside the file name combo box, in older ones it is a field of its own.
HWND FileNameField(HWND dialog) {
    struct Search {
        HWND found;
    } search{nullptr};
    ::EnumChildWindows(
        dialog,
        [](HWND child, LPARAM data) -> BOOL {
            wchar_t className[16] = {};
            ::GetClassNameW(child, className, 16);
            const int id = ::GetDlgCtrlID(child);
            if (std::wstring_view(className) == L"Edit" && (id == kFileNameCombo || id == kFileNameEdit)) {
                reinterpret_cast<Search*>(data)->found = child;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring ProgramPath() {
    const wchar_t* named = ::_wgetenv(L"FENDREL_EXE");
    return named != nullptr && *named != L'\0' ? std::wstring(named) : Wide(FENDREL_EXE);
}

class StartedProgram : public ::testing::Test {
protected:
    // Starts the program with `arguments` after its quoted path, in the test's folder, and waits
    // for its main window.
    void Start(const std::wstring& arguments = L"") {
        std::wstring commandLine = L"\"" + ProgramPath() + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        ASSERT_TRUE(::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                     Path().c_str(), &startup, &process_));
        ::WaitForInputIdle(process_.hProcess, 20000);
        form1_ = WaitFor([&] { return OwnWindow(L"TForm1", nullptr); });
        ASSERT_NE(form1_, nullptr);
    }

    // Waits for the main window's caption to read `caption`.
    bool CaptionBecomes(const std::wstring& caption) const {
        return WaitFor([&] { return WindowText(form1_) == caption ? form1_ : nullptr; }) != nullptr;
    }

    // Closes the main window as its title bar would; the program ends with 0.
    void CloseAndExpectEnd() {
        ::PostMessageW(form1_, WM_CLOSE, 0, 0);
        ASSERT_EQ(::WaitForSingleObject(process_.hProcess, 20000), WAIT_OBJECT_0);
        DWORD exitCode = 1;
        ::GetExitCodeProcess(process_.hProcess, &exitCode);
        EXPECT_EQ(exitCode, 0u);
    }

    void TearDown() override {
        if (process_.hProcess != nullptr) {
            if (::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
                ::TerminateProcess(process_.hProcess, 1);
            }
            ::CloseHandle(process_.hThread);
            ::CloseHandle(process_.hProcess);
        }
    }

    // A top-level window of the started program, by class and caption.
    HWND OwnWindow(const wchar_t* className, const wchar_t* caption) const {
        for (HWND window = ::FindWindowExW(nullptr, nullptr, className, caption); window != nullptr;
             window = ::FindWindowExW(nullptr, window, className, caption)) {
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            if (owner == process_.dwProcessId && ::IsWindowVisible(window)) {
                return window;
            }
        }
        return nullptr;
    }

    HWND C1(Id id) const { return ControlOf(form1_, id); }

    std::wstring Path(const std::string& name = "") const { return Wide(folder.Path(name)); }

    TestFolder folder;
    PROCESS_INFORMATION process_{};
    HWND form1_ = nullptr;
};

TEST_F(StartedProgram, ShowsTheWelcomePageAndSplitsAFileClickedThrough) {
    ASSERT_NO_FATAL_FAILURE(Start());
    RECT client;
    ::GetClientRect(form1_, &client);
    EXPECT_EQ(client.right, 559);
    EXPECT_EQ(client.bottom, 378);
    EXPECT_EQ(WindowText(form1_), L"Welcome");
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    ASSERT_TRUE(::GetGUIThreadInfo(process_.dwThreadId, &thread));
    EXPECT_EQ(::GetDlgCtrlID(thread.hwndFocus), Id::Button4);
    EXPECT_EQ(WindowText(thread.hwndFocus), L"Split file...");

    const std::string source = RandomBytes(2500);
    WriteFile(folder.Path("holiday.avi"), source);
    ::SendMessageW(C1(Id::Button4), BM_CLICK, 0, 0);
    EXPECT_EQ(WindowText(form1_), L"Action:Split file");

    // Step 1 through the system's open dialog: the path typed into its file name box, then OK.
    ::PostMessageW(C1(Id::Button3), BM_CLICK, 0, 0);
    const HWND dialog = WaitFor([&] { return OwnWindow(kDialogClass, L"Choose your File:"); });
    ASSERT_NE(dialog, nullptr);
    const HWND fileName = FileNameField(dialog);
    ASSERT_NE(fileName, nullptr);
    ::SendMessageW(fileName, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Path("holiday.avi").c_str()));
    ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    WaitFor([&] { return WindowText(C1(Id::Edit1)).empty() ? nullptr : form1_; });
    ASSERT_EQ(WindowText(C1(Id::Edit1)), Path("holiday.avi"));
    EXPECT_EQ(WindowText(C1(Id::Edit8)), L".avi");
    EXPECT_EQ(WindowText(C1(Id::Edit12)), L"2500");

    ::SendMessageW(C1(Id::Edit4), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"holiday"));
    ::SendMessageW(C1(Id::Edit2), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"1000"));
    ::SendMessageW(C1(Id::Edit3), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Path().c_str()));
    ::PostMessageW(C1(Id::Button1), BM_CLICK, 0, 0);
    const HWND box = WaitFor([&] { return OwnWindow(kDialogClass, L"Quillmoor Fendrel"); });
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(BoxShows(box, L"All operations were succesfull!"));
    EXPECT_EQ(WindowText(form1_), L"Welcome");
    // The result box belongs to the main window, which takes no clicks while it is open.
    EXPECT_EQ(::GetWindow(box, GW_OWNER), form1_);
    EXPECT_FALSE(::IsWindowEnabled(form1_));
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);

    EXPECT_EQ(ReadFile(folder.Path("holiday.avi.001")), source.substr(0, 1000));
    EXPECT_EQ(ReadFile(folder.Path("holiday.avi.002")), source.substr(1000, 1000));
    EXPECT_EQ(ReadFile(folder.Path("holiday.avi.003")), source.substr(2000));
    EXPECT_NE(ReadFile(folder.Path("holiday.avi.sha256")).find("  holiday.avi\n"), std::string::npos);

    CloseAndExpectEnd();
}

// "Open with Fendrel" on a piece: the combine page with it as the first piece, ready to join.
// The name is relative, as typed in a console, and taken from the folder the program starts in.
TEST_F(StartedProgram, StartedWithAPieceOpensTheCombinePageReadyToJoin) {
    const std::string source = RandomBytes(1500);
    WriteFile(folder.Path("holiday.avi.001"), source.substr(0, 1000));
    WriteFile(folder.Path("holiday.avi.002"), source.substr(1000));
    ASSERT_NO_FATAL_FAILURE(Start(L"holiday.avi.001"));
    ASSERT_TRUE(CaptionBecomes(L"Action:Combine files"));
    WaitFor([&] { return WindowText(C1(Id::Edit5)).empty() ? nullptr : form1_; });
    EXPECT_EQ(WindowText(C1(Id::Edit5)), Path("holiday.avi.001"));
    EXPECT_EQ(WindowText(C1(Id::Edit6)), Path("holiday.avi"));

    ::PostMessageW(C1(Id::Button12), BM_CLICK, 0, 0);
    const HWND box = WaitFor([&] { return OwnWindow(kDialogClass, L"Quillmoor Fendrel"); });
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(BoxShows(box, L"All operations were succesfull!"));
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(ReadFile(folder.Path("holiday.avi")), source);
    CloseAndExpectEnd();
}

// "Cut into pieces with Fendrel" on a file whose name has a blank: the split page with it chosen.
TEST_F(StartedProgram, StartedWithAFileOpensTheSplitPageWithItChosen) {
    WriteFile(folder.Path("my holiday.avi"), RandomBytes(2500));
    ASSERT_NO_FATAL_FAILURE(Start(L"\"" + Path("my holiday.avi") + L"\""));
    ASSERT_TRUE(CaptionBecomes(L"Action:Split file"));
    WaitFor([&] { return WindowText(C1(Id::Edit1)).empty() ? nullptr : form1_; });
    EXPECT_EQ(WindowText(C1(Id::Edit1)), Path("my holiday.avi"));
    EXPECT_EQ(WindowText(C1(Id::Edit12)), L"2500");
    EXPECT_EQ(WindowText(C1(Id::Edit4)), L"my holiday");
    EXPECT_EQ(WindowText(C1(Id::Edit3)), Path());
    CloseAndExpectEnd();
}

} // namespace
} // namespace fendrel::test
