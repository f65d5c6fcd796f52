// The main window under wine, driven by its messages: pages, Step 1, splits and joins of real
// files, errors, cancel and the end of the program. The page rules themselves are tested in
// tests/pages; here, their wiring.
#include "engine/TargetRoom.h"
#include "tests/winui/WindowTestSupport.h"

namespace fendrel::test {
namespace {

using Id = TForm1::Id;

// Tests feed the window's dialogs and questions in advance: an answer goes into fileAnswers or
// questionAnswers before the click that needs it, and what the window showed is read afterwards
// from requests, boxes and questions. The helpers here bring the split page to a known state.
class Form1Test : public WindowTest {
protected:
    // Step 1 on a file of `bytes` bytes, chosen in the open dialog.
    void ChooseSource(const std::string& name, std::size_t bytes) {
        // The file must exist before the dialog answer names it, since Step 1 reads its size, and
        // the answer must be queued before Button3 is clicked, because that click opens the
        // dialog.
        WriteFile(folder.Path(name), RandomBytes(bytes));
        Click(C1(Id::Button4));
        fileAnswers.push_back(Path(name));
        Click(C1(Id::Button3));
    }

    bool RecoveryChecked() const { return ::SendMessageW(C1(Id::CheckBox1), BM_GETCHECK, 0, 0) == BST_CHECKED; }

    // "Add recovery data" checked or cleared by a click, as `checked` asks.
    void CheckRecovery(bool checked) {
        // A click toggles the box, so it is sent only when the present state differs from the one
        // asked for. Calling this twice with the same value changes nothing.
        if (RecoveryChecked() != checked) {
            Click(C1(Id::CheckBox1));
        }
    }

    std::vector<std::string> RecoveryFilesInFolder() const {
        std::vector<std::string> files = FilesIn(folder.Path());
        // Keeps the order in which FilesIn lists the names, so tests may index the result once
        // they have checked its size.
        std::erase_if(files, [](const std::string& file) { return !file.ends_with(".par2"); });
        return files;
    }

    // The split page filled for a split of `name` into pieces of `pieceSize` in the folder.
    void FillSplitPage(const std::string& name, std::size_t bytes, const std::wstring& piecesName,
                       const std::wstring& pieceSize) {
        // Step 1 comes first for two reasons: it unlocks Edit2 and Edit4, and it offers its own
        // name and folder, which the typed values must replace and not the other way round.
        ChooseSource(name, bytes);
        Type(Id::Edit4, piecesName);
        Type(Id::Edit2, pieceSize);
        Type(Id::Edit3, Path());
    }
};

TEST_F(Form1Test, StartsOnTheWelcomePageAtItsSizeWithSplitFocused) {
    RECT client;
    ::GetClientRect(Form1->Handle(), &client);
    EXPECT_EQ(client.right, 559);
    EXPECT_EQ(client.bottom, 378);
    EXPECT_EQ(Text(Form1->Handle()), L"Welcome");
    EXPECT_EQ(VisiblePage(), Id::Panel3);
    EXPECT_EQ(::GetFocus(), C1(Id::Button4));
    EXPECT_EQ(Text1(Id::Button4), L"Split file...");
    // A single fixed border with a minimize button and no maximize button.
    const LONG_PTR style = ::GetWindowLongPtrW(Form1->Handle(), GWL_STYLE);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    RECT frame;
    ::GetWindowRect(Form1->Handle(), &frame);
    EXPECT_EQ(frame.left, 345);
    EXPECT_EQ(frame.top, 190);
}

// Places in the window's client area: the page's place, plus each group's, plus the control's own.
TEST_F(Form1Test, ControlsLieAtTheirPlaces) {
    struct Case {
        Id page;
        Id control;
        std::vector<int> place;
    };
    // Each sum is written out so that a wrong place can be traced to its part. The first x is 106
    // for the page, 1 for the group and 135 for the button, 242 in all; its y is 337 + 9 = 346.
    const Case cases[] = {
        {Id::Panel3, Id::Button4, {106 + 1 + 135, 337 + 9, 97, 25}},
        {Id::Panel3, Id::Button6, {106 + 1 + 346, 337 + 9, 96, 25}},
        {Id::Panel3, Id::Memo1, {106 + 19, 107, 416, 169}},
        {Id::Panel1, Id::Edit1, {106 + 5 + 9, 1 + 36, 387, 21}},
        {Id::Panel1, Id::Button3, {106 + 5 + 400, 1 + 33, 27, 25}},
        {Id::Panel1, Id::Edit4, {106 + 3 + 6, 116 + 32, 180, 21}},
        {Id::Panel1, Id::Edit2, {106 + 3 + 7, 116 + 71, 122, 21}},
        {Id::Panel1, Id::Button16, {106 + 3 + 197 + 13, 116 + 32 + 14, 194, 33}},
        {Id::Panel1, Id::Edit3, {106 + 3 + 7, 218 + 20, 388, 21}},
        {Id::Panel1, Id::Button7, {106 + 3 + 401, 218 + 19, 26, 25}},
        {Id::Panel1, Id::CheckBox1, {106 + 3 + 8, 218 + 47, 113, 15}},
        {Id::Panel1, Id::ProgressBar1, {106 + 3 + 9, 288 + 17, 411, 17}},
        {Id::Panel1, Id::Button1, {106 + 1 + 282, 333 + 10, 75, 25}},
        {Id::Panel1, Id::Button2, {106 + 1 + 362, 333 + 10, 75, 25}},
        {Id::Panel5, Id::Edit5, {106 + 5 + 6, 6 + 40, 400, 21}},
        {Id::Panel5, Id::Edit6, {106 + 4 + 7, 114 + 41, 353, 21}},
        {Id::Panel5, Id::ProgressBar2, {106 + 2 + 9, 217 + 28, 418, 17}},
        {Id::Panel5, Id::Button12, {106 + 0 + 273, 336 + 8, 87, 25}},
    };
    for (const Case& test : cases) {
        // The page must be showing, or IsWindowVisible would fail for its controls. Button4 opens
        // the split page, Button5 the combine page and Button8 the welcome page.
        Click(C1(test.page == Id::Panel1 ? Id::Button4 : test.page == Id::Panel5 ? Id::Button5 : Id::Button8));
        EXPECT_EQ(PlaceInWindow(C1(test.control)), test.place) << "control " << test.control;
        EXPECT_TRUE(::IsWindowVisible(C1(test.control))) << "control " << test.control;
        // Each page has its own way back: Button11 on the combine page, Button8 on the split page.
        // Every pass therefore starts from the welcome page.
        Click(C1(test.page == Id::Panel5 ? Id::Button11 : Id::Button8));
    }
    EXPECT_EQ(PlaceInWindow(C1(Id::Panel2)), (std::vector<int>{0, 0, 106, 378}));
}

TEST_F(Form1Test, TabOrderFollowsEachPage) {
    // Walks the tab stops from `first`, which counts as one of the `count` entries.
    // GetNextDlgTabItem wraps round at the end, so a count above the number of stops comes back to
    // the beginning.
    const auto order = [](HWND panel, HWND first, std::size_t count) {
        std::vector<HWND> visited{first};
        while (visited.size() < count) {
            visited.push_back(::GetNextDlgTabItem(panel, visited.back(), FALSE));
        }
        return visited;
    };
    // Six entries for five stops: the last is Button6 again, which proves that the walk closes and
    // that no further stop lies between Memo1 and the start.
    EXPECT_EQ(order(C1(Id::Panel3), C1(Id::Button6), 6),
              (std::vector<HWND>{C1(Id::Button6), C1(Id::Button5), C1(Id::Button4), C1(Id::Button14),
                                 C1(Id::Memo1), C1(Id::Button6)}));
    // Disabled controls are passed over by GetNextDlgTabItem, so Step 1 has to unlock Edit2,
    // Button16 and Edit4 before the order can include them.
    ChooseSource("a.txt", 10);
    EXPECT_EQ(
        order(C1(Id::Panel1), C1(Id::Edit3), 14),
        (std::vector<HWND>{C1(Id::Edit3), C1(Id::Button7), C1(Id::CheckBox1), C1(Id::Edit2), C1(Id::Button16),
                           C1(Id::Edit4), C1(Id::Edit1), C1(Id::Button3), C1(Id::Edit8), C1(Id::Edit9),
                           C1(Id::Edit12), C1(Id::Button24), C1(Id::Button8), C1(Id::Button1)}));
}

// The rightmost column of a control, as the screen shows it, that differs from its top-left pixel
// (the background); -1 when none does.
int RightmostInk(HWND control) {
    RECT area;
    ::GetClientRect(control, &area);
    const HDC dc = ::GetDC(control);
    const COLORREF background = ::GetPixel(dc, 0, 0);
    // Columns are scanned from left to right and each one with ink overwrites the result, so the
    // last one to do so is the rightmost. The inner break only ends the current column.
    int rightmost = -1;
    for (int x = 0; x < area.right; ++x) {
        for (int y = 0; y < area.bottom; ++y) {
            if (::GetPixel(dc, x, y) != background) {
                rightmost = x;
                break;
            }
        }
    }
    ::ReleaseDC(control, dc);
    return rightmost;
}

// A label's text ends inside the label: its last glyph (the colon of "...you want to split:")
// is not cut off at its right edge.
TEST_F(Form1Test, LabelsShowTheirTextToTheLastGlyph) {
    // The redraw after this paints the children at once, so that the pixels read below are those
    // of the labels and not of a window still waiting for its paint message.
    ChooseSource("a.txt", 10);
    ::RedrawWindow(Form1->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump();
    // Not "File size in bytes:", whose field lies over its end as laid out.
    for (const Id label : {Id::Label5, Id::Label15, Id::Label17, Id::Label9, Id::Label6}) {
        RECT area;
        ::GetClientRect(C1(label), &area);
        const int ink = RightmostInk(C1(label));
        // A label that drew nothing gives -1. Without this check it would pass the next one, which
        // only sets an upper bound.
        EXPECT_GT(ink, 0) << "label " << label;
        // At least two blank columns must remain at the right. In a label 100 pixels wide the last
        // ink may lie in column 97, leaving 98 and 99 empty; ink in the very last columns suggests
        // a glyph that was cut.
        EXPECT_LT(ink, area.right - 2) << "label " << label << ": " << winui::Utf8(Text1(label));
    }
}

// The welcome text is read, not typed into: Tab and Shift+Tab leave it as they leave a button.
TEST_F(Form1Test, TabAndShiftTabLeaveTheWelcomeText) {
    ::SetFocus(C1(Id::Memo1));
    PressKey(VK_TAB);
    EXPECT_EQ(::GetFocus(), C1(Id::Button6));
    ::SetFocus(C1(Id::Memo1));
    // The second argument holds Shift down. Both neighbours agree with the tab order tested above:
    // Button14, Memo1, Button6.
    PressKey(VK_TAB, true);
    EXPECT_EQ(::GetFocus(), C1(Id::Button14));
}

// Back from the task bar, typed digits go where the caret was, never into Step 3's folder.
TEST_F(Form1Test, RestoringFromTheTaskBarGivesTheFocusBack) {
    struct Case {
        Id page;
        Id focused;
    };
    // `page` holds the button that leads to the page, not the page's panel. The two fields of the
    // split page need Step 1 first, since a disabled field cannot take the focus.
    const Case cases[] = {{Id::Button8, Id::Button5}, {Id::Button4, Id::Edit2}, {Id::Button4, Id::Edit4}};
    for (const Case& test : cases) {
        if (test.page == Id::Button4) {
            ChooseSource("a.txt", 10);
        } else {
            Click(C1(Id::Button8));
        }
        ::SetFocus(C1(test.focused));
        ::SendMessageW(Form1->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0); // the title bar's button
        // The messages of the minimizing are worked off before the window is restored, so that the
        // focus has really been lost and the check below sees it given back.
        Pump();
        ::ShowWindow(Form1->Handle(), SW_RESTORE);
        ::SetForegroundWindow(Form1->Handle());
        Pump();
        EXPECT_EQ(::GetFocus(), C1(test.focused)) << "control " << test.focused;
    }
}

// A control whose id were IDOK or IDCANCEL would have its notifications taken for Enter or Escape.
TEST_F(Form1Test, NoControlOfAnyWindowHasADialogsId) {
    struct Search {
        HWND window;
        std::vector<int> ids;
    };
    // EnumChildWindows takes a plain function with one LPARAM, so the lambda captures nothing and
    // reaches the window and the list of ids through the address of `search`.
    for (const HWND window : {Form1->Handle(), Form2->Handle(), Form3->Handle(), Form4->Handle()}) {
        // The window's own controls, on it or on its panels (not the parts of a list's header).
        Search search{window, {}};
        ::EnumChildWindows(
            window,
            [](HWND child, LPARAM data) -> BOOL {
                auto& found = *reinterpret_cast<Search*>(data);
                wchar_t parentClass[32] = {};
                ::GetClassNameW(::GetParent(child), parentClass, 32);
                // The enumeration also visits children of children. Only those sitting directly on
                // the window or on a panel are kept; a list's header has the list as its parent
                // and drops out.
                if (::GetParent(child) == found.window || std::wstring_view(parentClass) == L"FendrelPanel") {
                    found.ids.push_back(::GetDlgCtrlID(child));
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        // Guards the loop below, which would pass without checking anything if the enumeration had
        // found no controls.
        EXPECT_GE(search.ids.size(), 3u) << winui::Utf8(Text(window));
        for (const int id : search.ids) {
            // IDOK is 1 and IDCANCEL is 2, and the other standard button ids are small numbers
            // too. Starting at 100 keeps clear of them all.
            EXPECT_GE(id, 100) << winui::Utf8(Text(window));
        }
    }
}

// The manifest declares the program aware of each monitor's density: Windows leaves the drawing
// to it, and does not stretch a window drawn at 96 dpi.
TEST_F(Form1Test, TheProgramIsAwareOfEachMonitorsDensity) {
    using GetContext = DPI_AWARENESS_CONTEXT(WINAPI*)();
    using GetAwareness = DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT);
    // The two functions are looked up at run time, so a system without them gives null pointers
    // and a failed ASSERT, not a test program that cannot start. The detour through void* allows
    // the cast between unrelated function types.
    const HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    const auto context = reinterpret_cast<GetContext>(
        reinterpret_cast<void*>(::GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
    const auto awareness = reinterpret_cast<GetAwareness>(
        reinterpret_cast<void*>(::GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
    ASSERT_NE(context, nullptr);
    ASSERT_NE(awareness, nullptr);
    EXPECT_EQ(awareness(context()), DPI_AWARENESS_PER_MONITOR_AWARE);
}

// Moved to a monitor at 150 %, the window lays itself out there: its client area, places and
// fonts one and a half times the designed ones; and back at 100 % as designed.
TEST_F(Form1Test, OnAMonitorOfAnotherDensityTheWindowLaysItselfOutThere) {
    // The suggested rectangle is simply the present one, not scaled as Windows would send it. The
    // client size expected below can therefore come only from the window's own layout, not from
    // copying the suggestion.
    const auto moveTo = [&](int dpi) {
        RECT suggested;
        ::GetWindowRect(Form1->Handle(), &suggested);
        ::SendMessageW(Form1->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        Pump();
    };
    // Reads the font the control reports for itself. A negative lfHeight gives the height of the
    // characters without their internal leading, which is why the expected values below carry a
    // minus sign.
    const auto fontHeight = [](HWND control) {
        LOGFONTW font{};
        ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
        return font.lfHeight;
    };
    moveTo(144);
    // The frame is made to hold the client area at 144 dpi; wine keeps drawing the title bar at
    // its own density, which leaves the client area a few lines taller than that.
    RECT client;
    ::GetClientRect(Form1->Handle(), &client);
    // MulDiv rounds to the nearest integer with halves away from zero: 559 * 144 / 96 is 838.5 and
    // becomes 839, while 378 gives 567 exactly.
    EXPECT_EQ(client.right, ::MulDiv(559, 144, 96));
    EXPECT_GE(client.bottom, ::MulDiv(378, 144, 96));
    // Each place within its panel is scaled on its own, as each panel is a window of its own.
    const auto scaled = [](int designed) { return ::MulDiv(designed, 144, 96); };
    // Rounding each part matters. For x, 106, 1 and 135 become 159, 2 and 203, together 364,
    // whereas scaling their sum of 242 would give 363. For y, 506 + 14 is 520, against 519 for the
    // scaled sum.
    EXPECT_EQ(PlaceInWindow(C1(Id::Button4)), (std::vector<int>{scaled(106) + scaled(1) + scaled(135),
                                                                scaled(337) + scaled(9), scaled(97), scaled(25)}));
    // 11 * 1.5 is 16.5, rounded to 17, so the height at 144 dpi is -17.
    EXPECT_EQ(fontHeight(C1(Id::Button4)), -::MulDiv(11, 144, 96));
    // The way back must land on the designed numbers exactly. Rounding errors that built up from
    // one change of density to the next would show here.
    moveTo(96);
    ::GetClientRect(Form1->Handle(), &client);
    EXPECT_EQ(client.right, 559);
    EXPECT_EQ(client.bottom, 378);
    EXPECT_EQ(PlaceInWindow(C1(Id::Button4)), (std::vector<int>{106 + 1 + 135, 337 + 9, 97, 25}));
    EXPECT_EQ(fontHeight(C1(Id::Button4)), -11);
}

TEST_F(Form1Test, PageChangesSetCaptionAndPanel) {
    struct Case {
        Id button;
        const wchar_t* caption;
        Id page;
    };
    // The rows form one walk and their order counts: each page is entered from the welcome page
    // and left by its own button, so the last row ends where the focus is checked.
    const Case cases[] = {
        {Id::Button4, L"Action:Split file", Id::Panel1},
        {Id::Button8, L"Welcome", Id::Panel3},
        {Id::Button5, L"Action:Combine files", Id::Panel5},
        {Id::Button11, L"Welcome", Id::Panel3},
    };
    for (const Case& test : cases) {
        Click(C1(test.button));
        EXPECT_EQ(Text(Form1->Handle()), test.caption);
        EXPECT_EQ(VisiblePage(), test.page);
    }
    // Back on the welcome page, Enter means "Split file..." again, never "Exit".
    EXPECT_EQ(::GetFocus(), C1(Id::Button4));
}

TEST_F(Form1Test, StepOneFillsTheFileFieldsAndUnlocksStepTwo) {
    // Before a file is chosen, the controls for piece size, piece name and the size list are
    // locked. Checking this first gives the enabled state below its meaning.
    Click(C1(Id::Button4));
    EXPECT_FALSE(::IsWindowEnabled(C1(Id::Edit2)));
    EXPECT_FALSE(::IsWindowEnabled(C1(Id::Edit4)));
    EXPECT_FALSE(::IsWindowEnabled(C1(Id::Button16)));
    ChooseSource("holiday.avi", 1000);
    // An ASSERT, because the next line indexes the list. It also shows that Step 1 opened exactly
    // one dialog.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, L"Choose your File:");
    EXPECT_EQ(Text1(Id::Edit1), Path("holiday.avi"));
    EXPECT_EQ(Text1(Id::Edit8), L".avi");
    EXPECT_EQ(Text1(Id::Edit9), L"holiday.avi");
    EXPECT_EQ(Text1(Id::Edit12), L"1000");
    // The group box and its labels are unlocked along with the fields, so Step 2 does not keep
    // grey text over fields that can be used.
    for (const Id control : {Id::GroupBox2, Id::Label6, Id::Edit2, Id::Label7, Id::Edit4, Id::Button16}) {
        EXPECT_TRUE(::IsWindowEnabled(C1(control))) << "control " << control;
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Form1Test, CancelledOrFailedStepOneChangesNothing) {
    Click(C1(Id::Button4));
    // nullopt stands for a dialog the user cancelled: no box may follow. The second attempt names
    // a file that does not exist, which does bring one.
    fileAnswers.push_back(std::nullopt);
    Click(C1(Id::Button3));
    EXPECT_TRUE(boxes.empty());
    fileAnswers.push_back(Path("missing.avi"));
    Click(C1(Id::Button3));
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"File not found."});
    EXPECT_EQ(boxes[0].kind, winui::BoxKind::Error);
    // The failed path must not stay in the field, and Step 2 must still be locked, just as before
    // the attempt.
    EXPECT_EQ(Text1(Id::Edit1), L"");
    EXPECT_FALSE(::IsWindowEnabled(C1(Id::Edit2)));
}

TEST_F(Form1Test, AClickInTheNameFieldOrOnStepTwoEnablesTheSizeField) {
    ChooseSource("a.txt", 10);
    // Button2 is clicked while no job runs. The size field is then disabled directly, so the test
    // starts from a locked field whatever that click left behind.
    Click(C1(Id::Button2));
    ::EnableWindow(C1(Id::Edit2), FALSE);
    MouseClick(C1(Id::Edit4), POINT{5, 5});
    EXPECT_TRUE(::IsWindowEnabled(C1(Id::Edit2)));
}

TEST_F(Form1Test, SplitsFromThePageAndReportsSuccessOnTheWelcomePage) {
    // 2500 bytes at 1000 each make pieces of 1000, 1000 and 500. The typed name is "holiday", yet
    // the pieces are called holiday.avi.001 and so on: the source's type is added to it.
    FillSplitPage("holiday.avi", 2500, L"holiday", L"1000");
    Click(C1(Id::Button1));
    EXPECT_EQ(Text1(Id::Edit7), L"holiday.avi.avi");
    const std::string source = ReadFile(folder.Path("holiday.avi"));
    EXPECT_EQ(ReadFile(folder.Path("holiday.avi.001")), source.substr(0, 1000));
    EXPECT_EQ(ReadFile(folder.Path("holiday.avi.002")), source.substr(1000, 1000));
    EXPECT_EQ(ReadFile(folder.Path("holiday.avi.003")), source.substr(2000));
    const std::string checksums = ReadFile(folder.Path("holiday.avi.sha256"));
    // The two spaces before the name and the line break after it pin down one whole entry. Without
    // the line break, a search for holiday.avi would also match the lines of its pieces.
    EXPECT_NE(checksums.find("  holiday.avi.003\n"), std::string::npos) << checksums;
    EXPECT_NE(checksums.find("  holiday.avi\n"), std::string::npos) << checksums;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.starts_with(L"All operations were succesfull!\n\n")) << winui::Utf8(boxes[0].text);
    EXPECT_NE(boxes[0].text.find(L"holiday.avi.001 to holiday.avi.003"), std::wstring::npos);
    EXPECT_EQ(boxes[0].kind, winui::BoxKind::Result);
    // The page must change before the box opens: the box's record already shows the welcome page
    // and its caption. After the job the bar stands at 0 again.
    EXPECT_TRUE(boxes[0].welcomeShown);
    EXPECT_EQ(boxes[0].caption, L"Welcome");
    EXPECT_EQ(BarPosition(Id::ProgressBar1), 0);
}

TEST_F(Form1Test, EnterInAFieldStartsThePagesActionButNotWithShift) {
    FillSplitPage("notes", 30, L"notes", L"10");
    ::SetFocus(C1(Id::Edit2));
    // With Shift held, Enter must start nothing, which is seen both in the absence of a box and in
    // a folder still holding the source alone. The same key without Shift then splits, so the page
    // was ready all along.
    PressKey(VK_RETURN, true);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"notes"});
    PressKey(VK_RETURN);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, winui::BoxKind::Result);
    // 30 bytes in pieces of 10 give four piece files, not three: a size that divides the file
    // exactly is followed by one more piece.
    EXPECT_EQ(FilesIn(folder.Path()), (std::vector<std::string>{"notes", "notes.001", "notes.002", "notes.003",
                                                                "notes.004", "notes.sha256"}));
}

TEST_F(Form1Test, SplitErrorsReachTheErrorBoxAndThePageStays) {
    struct Case {
        const wchar_t* pieceSize;
        const wchar_t* name;
        const wchar_t* message;
    };
    // An empty field and a thousands separator are both refused, and the message quotes the text
    // as typed. The rows replace only the size and the name on a page that is otherwise ready to
    // split.
    const Case cases[] = {
        {L"", L"a", L"'' is not a valid integer value."},
        {L"1,000", L"a", L"'1,000' is not a valid integer value."},
    };
    FillSplitPage("a.txt", 100, L"a", L"10");
    for (const Case& test : cases) {
        boxes.clear();
        Type(Id::Edit2, test.pieceSize);
        Type(Id::Edit4, test.name);
        Click(C1(Id::Button1));
        EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{test.message});
        // at() throws when no box was recorded, so a missing box fails this test; the EXPECT above
        // it would let the test run on to a bad index.
        EXPECT_EQ(boxes.at(0).kind, winui::BoxKind::Error);
        EXPECT_EQ(VisiblePage(), Id::Panel1);
        EXPECT_EQ(Text1(Id::Edit1), Path("a.txt"));
    }
    // Checked once after all rows: no refused size may have left a piece or a checksum file
    // behind.
    EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"a.txt"});
}

TEST_F(Form1Test, TheRecoveryShareFollowsItsBoxAndItsArrowsStepWithinLimits) {
    ChooseSource("a.txt", 10);
    EXPECT_EQ(Text1(Id::CheckBox1), L"Add recovery data");
    EXPECT_FALSE(RecoveryChecked());
    EXPECT_EQ(Text1(Id::SpinEdit1), L"10 %");
    // The box starts clear, so three clicks give checked, clear and checked. Field and arrows must
    // follow each time, and the last state leaves the field enabled for the key presses below.
    for (const bool checked : {true, false, true}) {
        Click(C1(Id::CheckBox1));
        EXPECT_EQ(RecoveryChecked(), checked);
        EXPECT_EQ(::IsWindowEnabled(C1(Id::SpinEdit1)) != FALSE, checked);
        EXPECT_EQ(::IsWindowEnabled(C1(Id::UpDown1)) != FALSE, checked);
    }
    // The arrows at the field's right edge, the two within the field's designed place; each
    // arrow a target of a usable size, as in the system's own fields.
    const std::vector<int> field = PlaceInWindow(C1(Id::SpinEdit1));
    const std::vector<int> arrows = PlaceInWindow(C1(Id::UpDown1));
    // The field starts at 233. The arrows may not leave a gap after it, and their right edge may
    // not pass 233 + 64 = 297, so field and arrows together keep within the designed width.
    EXPECT_EQ(field[0], 106 + 3 + 124);
    EXPECT_LE(arrows[0], field[0] + field[2]);
    EXPECT_LE(arrows[0] + arrows[2], field[0] + 64);
    EXPECT_GE(arrows[2], 16);
    // The control stacks its two arrows, so each has half of its height.
    EXPECT_GE(arrows[3] / 2, 10);

    struct Case {
        const wchar_t* typed;
        UINT key;
        const wchar_t* shown;
    };
    // The share moves by 1 and stays from 1 to 100: up from 100 and down from 1 change nothing.
    // Text without the sign or the space is understood too, and a step writes it back in the form
    // "24 %".
    const Case cases[] = {
        {L"10 %", VK_UP, L"11 %"},
        {L"25", VK_DOWN, L"24 %"},
        {L"100 %", VK_UP, L"100 %"},
        {L"1%", VK_DOWN, L"1 %"},
    };
    ::SetFocus(C1(Id::SpinEdit1));
    for (const Case& test : cases) {
        Type(Id::SpinEdit1, test.typed);
        PressKey(test.key);
        EXPECT_EQ(Text1(Id::SpinEdit1), test.shown) << winui::Utf8(test.typed);
    }
}

// The same set split twice: with the box checked, then clear, which removes the earlier recovery files.
// Left holding no share it can take, the field goes back to the share it held; one it can take
// stays as typed.
TEST_F(Form1Test, TheShareFieldLeftWithNoShareGoesBackToItsShare) {
    ChooseSource("a.txt", 10);
    // With the box clear the share field is disabled and could not take the focus that this test
    // gives it and takes away.
    CheckRecovery(true);
    struct Case {
        const wchar_t* typed;
        const wchar_t* kept;
    };
    // The rows build on each other. 0, nothing and 101 fall back to the starting 10; 25 is
    // accepted and becomes the share held, so "abc" falls back to 25 and no longer to 10.
    const Case cases[] = {{L"0", L"10 %"}, {L"", L"10 %"}, {L"101 %", L"10 %"}, {L"25", L"25"}, {L"abc", L"25 %"}};
    for (const Case& test : cases) {
        ::SetFocus(C1(Id::SpinEdit1));
        Type(Id::SpinEdit1, test.typed);
        ::SetFocus(C1(Id::Edit3));
        // The move of the focus is what makes the field judge its text, so any messages that
        // follow from it are worked off before the text is read.
        Pump();
        EXPECT_EQ(Text1(Id::SpinEdit1), test.kept) << winui::Utf8(test.typed);
    }
}

TEST_F(Form1Test, ASplitWritesRecoveryFilesOnlyWhenAskedAndNamesThem) {
    // The first pass writes a set with recovery files, and the second splits over it with the box
    // clear. The order matters: only then can the second pass show that the old recovery files are
    // gone.
    for (const bool checked : {true, false}) {
        boxes.clear();
        questionAnswers.push_back(true); // the second split replaces the first set
        FillSplitPage("holiday.avi", 2500, L"holiday", L"1000");
        CheckRecovery(checked);
        Type(Id::SpinEdit1, L"50 %");
        // Enter in the share field splits, as in the page's other fields.
        ::SetFocus(C1(checked ? Id::SpinEdit1 : Id::Edit3));
        PressKey(VK_RETURN);
        ASSERT_EQ(boxes.size(), 1u) << checked;
        EXPECT_EQ(boxes[0].kind, winui::BoxKind::Result) << winui::Utf8(boxes[0].text);
        const std::vector<std::string> recoveryFiles = RecoveryFilesInFolder();
        if (!checked) {
            EXPECT_EQ(recoveryFiles, std::vector<std::string>{});
            EXPECT_TRUE(boxes[0].text.ends_with(L"holiday.avi.sha256 lies beside them."))
                << winui::Utf8(boxes[0].text);
            continue;
        }
        // An ASSERT, since entries 0 and 1 are used below. The index file holiday.avi.par2 is
        // expected first, with at least one further recovery file after it.
        ASSERT_GE(recoveryFiles.size(), 2u);
        EXPECT_EQ(recoveryFiles[0], "holiday.avi.par2");
        EXPECT_NE(boxes[0].text.find(L"\nThe recovery files holiday.avi.par2, " + Wide(recoveryFiles[1])),
                  std::wstring::npos)
            << winui::Utf8(boxes[0].text);
        EXPECT_TRUE(boxes[0].text.ends_with(L"a join rebuilds damaged or lost pieces from them."));
    }
}

TEST_F(Form1Test, AJoinRebuildsADamagedPieceAndSaysSo) {
    FillSplitPage("holiday.avi", 2500, L"holiday", L"1000");
    CheckRecovery(true);
    // One piece of 1000 bytes is 40 % of the 2500, so a share of 50 % is enough to rebuild it.
    Type(Id::SpinEdit1, L"50");
    Click(C1(Id::Button1));
    const std::string source = ReadFile(folder.Path("holiday.avi"));
    ::DeleteFileW(Path("holiday.avi").c_str());
    // The damage keeps the length of 1000 bytes, so a look at the file sizes would not reveal it;
    // only the contents differ. The source was deleted just before, so the file compared below can
    // only come from the join.
    WriteFile(folder.Path("holiday.avi.002"), std::string(1000, 'x'));
    boxes.clear();

    Click(C1(Id::Button5));
    Type(Id::Edit5, Path("holiday.avi.001"));
    Type(Id::Edit6, Path("holiday.avi"));
    Click(C1(Id::Button12));

    EXPECT_EQ(ReadFile(folder.Path("holiday.avi")), source);
    // The join repairs the damaged piece in the folder as well, not just the joined file.
    EXPECT_EQ(ReadFile(folder.Path("holiday.avi.002")), source.substr(1000, 1000));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.ends_with(L"checked against holiday.avi.sha256.\nFirst rebuilt from the recovery "
                                        L"data, damaged or missing: holiday.avi.002."))
        << winui::Utf8(boxes[0].text);
}

TEST_F(Form1Test, CombineStepOneDerivesTypeAndNameChosenOrTyped) {
    Click(C1(Id::Button5));
    // Label22 asks for information until both paths are there; the join test below sees it change
    // to "Ready to begin !!!".
    EXPECT_EQ(Text1(Id::Label22), L"Insert Information !!!");
    fileAnswers.push_back(Path("movie.avi.001"));
    Click(C1(Id::Button9));
    EXPECT_EQ(requests.at(0).title, L"Choose location of first piece of file:");
    EXPECT_EQ(Text1(Id::Edit5), Path("movie.avi.001"));
    EXPECT_EQ(Text1(Id::Edit10), L".avi");
    EXPECT_EQ(Text1(Id::Edit11), L"movie.avi");
    // Typed, the path is read once the field is left.
    ::SetFocus(C1(Id::Edit5));
    Type(Id::Edit5, L"clip.mpeg.001");
    ::SetFocus(C1(Id::Edit6));
    Pump();
    // The type shown matches the last four characters of the name without its piece number: ".avi"
    // from movie.avi, but "mpeg" without a dot from clip.mpeg.
    EXPECT_EQ(Text1(Id::Edit10), L"mpeg");
    EXPECT_EQ(Text1(Id::Edit11), L"clip.mpeg");
}

TEST_F(Form1Test, JoinsFromThePageAndReportsSuccessOnTheWelcomePage) {
    FillSplitPage("thesis.txt", 2500, L"thesis", L"1000");
    Click(C1(Id::Button1));
    // The source is kept in memory and then removed, so the joined file meets no file of its name,
    // and equal contents prove that the join wrote it.
    const std::string source = ReadFile(folder.Path("thesis.txt"));
    ::DeleteFileW(Path("thesis.txt").c_str());
    boxes.clear();

    Click(C1(Id::Button5));
    fileAnswers.push_back(Path("thesis.txt.001"));
    Click(C1(Id::Button9));
    fileAnswers.push_back(Path("thesis.txt"));
    Click(C1(Id::Button10));
    // The requests run through the whole test: the split's source, the first piece and then the
    // name to save under, which is why the save dialog is entry 2.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].title, L"Save this combined file as:");
    EXPECT_EQ(requests[2].defaultExt, L"txt");
    EXPECT_EQ(Text1(Id::Label22), L"Ready to begin !!!");
    Click(C1(Id::Button12));

    EXPECT_EQ(ReadFile(folder.Path("thesis.txt")), source);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, winui::BoxKind::Result);
    EXPECT_NE(boxes[0].text.find(L"checked against thesis.txt.sha256"), std::wstring::npos)
        << winui::Utf8(boxes[0].text);
    EXPECT_TRUE(boxes[0].welcomeShown);
    EXPECT_EQ(Text(Form1->Handle()), L"Welcome");
    // Label20, the "Please wait...." text, is shown only for the run of a join and must be gone
    // again.
    EXPECT_FALSE(::IsWindowVisible(C1(Id::Label20)));
}

TEST_F(Form1Test, JoinErrorsReachTheErrorBoxAndThePageStays) {
    // The second piece is longer than the first, 6 bytes against 4, which cannot be pieces of one
    // split. The error must name p.002, the piece that does not fit.
    WriteFile(folder.Path("p.001"), "1234");
    WriteFile(folder.Path("p.002"), "123456");
    Click(C1(Id::Button5));
    Type(Id::Edit5, Path("p.001"));
    Type(Id::Edit6, Path("out"));
    Click(C1(Id::Button12));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, winui::BoxKind::Error);
    EXPECT_NE(boxes[0].text.find(L"p.002"), std::wstring::npos) << winui::Utf8(boxes[0].text);
    EXPECT_EQ(VisiblePage(), Id::Panel5);
    // After an error the page has to look as it did before the job: bar at 0, the waiting text
    // hidden and the two labels it took the place of back in view. The output file must not be
    // left in the folder either.
    EXPECT_EQ(BarPosition(Id::ProgressBar2), 0);
    EXPECT_FALSE(::IsWindowVisible(C1(Id::Label20)));
    EXPECT_TRUE(::IsWindowVisible(C1(Id::Label21)));
    EXPECT_TRUE(::IsWindowVisible(C1(Id::Label22)));
    EXPECT_EQ(FilesIn(folder.Path()), (std::vector<std::string>{"p.001", "p.002"}));
}

// A job long enough to be stopped: 64 MiB in pieces of 1 MiB, with its checksums.
class LongJobTest : public Form1Test {
protected:
    void MakeLargeFile(const std::string& name) {
        const HANDLE file =
            ::CreateFileW(Path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        LARGE_INTEGER size;
        // 64 << 20 is 67108864 bytes. Moving the file pointer there and setting the end of the
        // file gives the length without writing any data, so the tests spend their time on the job
        // and not on preparing it.
        size.QuadPart = std::int64_t(64) << 20;
        ::SetFilePointerEx(file, size, nullptr, FILE_BEGIN);
        ::SetEndOfFile(file);
        ::CloseHandle(file);
    }

    // The split page filled for a split of big.bin into pieces of 1 MiB.
    void FillBigSplit() {
        // The steps of ChooseSource are repeated here without its WriteFile, which would replace
        // the large file with random bytes held in memory.
        MakeLargeFile("big.bin");
        Click(C1(Id::Button4));
        fileAnswers.push_back(Path("big.bin"));
        Click(C1(Id::Button3));
        Type(Id::Edit4, L"big");
        Type(Id::Edit2, L"1048576");
        Type(Id::Edit3, Path());
    }

    // Clicks `button` and, as soon as the bar shows the job under way, runs `act`.
    void RunAndAct(HWND button, Id bar, std::function<void()> act) {
        // The watcher must be in place before the click, because the click returns only when the
        // job is over. It is removed right after, so the bar keeps no pointer to the test, and
        // clearing `acted_` lets one test run several jobs.
        acting_ = std::move(act);
        acted_ = false;
        ::SetWindowSubclass(C1(bar), WatchBar, 0, reinterpret_cast<DWORD_PTR>(this));
        Click(button);
        ::RemoveWindowSubclass(C1(bar), WatchBar, 0);
    }

    // These three are filled by WatchBar during the job and read after it. The other two say
    // something about the latest job only if `acted_` is true.
    bool acted_ = false;
    bool lockedWhileRunning_ = false;
    bool progressInColour_ = false;

private:
    static LRESULT CALLBACK WatchBar(HWND bar, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                     DWORD_PTR self) {
        // The bar handles the message first, so everything examined below is the state after the
        // new position was taken.
        const LRESULT result = ::DefSubclassProc(bar, message, wParam, lParam);
        auto& test = *reinterpret_cast<LongJobTest*>(self);
        // Only the first position above 0 counts. Setting the bar to 0 is no sign of progress, and
        // later positions must not repeat the action.
        if (message == PBM_SETPOS && wParam > 0 && !test.acted_) {
            // Set before the action runs, because the action may handle messages, and with them
            // further positions, before it returns.
            test.acted_ = true;
            // While a job runs, the folder field and the start button are locked and Button2 reads
            // "Cancel"; once it has ended, the same button reads "Reset".
            test.lockedWhileRunning_ = !::IsWindowEnabled(test.C1(Id::Edit3)) &&
                                       !::IsWindowEnabled(test.C1(Id::Button1)) &&
                                       Text(test.C1(Id::Button2)) == L"Cancel";
            // The lock leaves the bar's group alone: its text and "Please wait...." are drawn
            // enabled, not grey on grey.
            test.progressInColour_ = ::IsWindowEnabled(bar) && (::GetDlgCtrlID(bar) != Id::ProgressBar2 ||
                                                                (::IsWindowVisible(test.C1(Id::Label20)) &&
                                                                 ::IsWindowEnabled(test.C1(Id::Label20)) &&
                                                                 !::IsWindowEnabled(test.C1(Id::Edit5))));
            // Called from within the bar's window procedure, so the click, key or close request
            // arrives while the job is still under way.
            test.acting_();
        }
        return result;
    }

    std::function<void()> acting_;
};

TEST_F(LongJobTest, ALongSplitKeepsTheWindowAliveAndCanBeCancelled) {
    struct Case {
        const char* how;
        std::function<void(LongJobTest&)> act;
    };
    const Case cases[] = {
        {"Cancel button", [](LongJobTest& test) { ::SendMessageW(test.C1(Id::Button2), BM_CLICK, 0, 0); }},
        {"Escape", [](LongJobTest&) { PressKey(VK_ESCAPE); }},
    };
    for (const Case& test : cases) {
        // Returns to the welcome page, so the second way of cancelling starts from a fresh entry
        // to the split page and not from what the first left there.
        Click(C1(Id::Button8));
        FillBigSplit();
        ::SetFocus(C1(Id::Edit3));
        RunAndAct(C1(Id::Button1), Id::ProgressBar1, [&] { test.act(*this); });
        EXPECT_TRUE(acted_) << test.how;
        EXPECT_TRUE(lockedWhileRunning_) << test.how;
        EXPECT_TRUE(progressInColour_) << test.how;
        // Cancelling brings no box; the bar itself carries the word "Cancelled", and the page
        // stays open with its fields unlocked.
        EXPECT_TRUE(boxes.empty()) << test.how;
        EXPECT_EQ(VisiblePage(), Id::Panel1) << test.how;
        EXPECT_EQ(Text1(Id::Button2), L"Reset") << test.how;
        EXPECT_TRUE(::IsWindowEnabled(C1(Id::Edit3))) << test.how;
        EXPECT_EQ(BarPosition(Id::ProgressBar1), 0) << test.how;
        // The bar's text is kept in a window property that points to a wstring. Without the
        // property the expression gives an empty text, which fails the comparison instead of
        // reading through a null pointer.
        EXPECT_EQ(::GetPropW(C1(Id::ProgressBar1), L"FendrelBarText") != nullptr
                      ? *static_cast<std::wstring*>(::GetPropW(C1(Id::ProgressBar1), L"FendrelBarText"))
                      : L"",
                  L"Cancelled")
            << test.how;
        // Pieces finished before the cancel are removed along with the one being written, so just
        // the source remains.
        EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"big.bin"}) << test.how;
    }
}

TEST_F(LongJobTest, ClosingDuringAJobAsksAndYesStopsItAndEndsTheProgram) {
    FillBigSplit();
    // The question comes up in the middle of RunAndAct, so its answer has to be waiting before the
    // job starts.
    questionAnswers.push_back(true);
    RunAndAct(C1(Id::Button1), Id::ProgressBar1, [&] { ::SendMessageW(Form1->Handle(), WM_CLOSE, 0, 0); });
    EXPECT_TRUE(acted_);
    EXPECT_EQ(questions, std::vector<std::wstring>{L"A split or join is still running. Stop it and quit?"});
    EXPECT_TRUE(QuitAsked());
    EXPECT_TRUE(boxes.empty());
    // Quitting stops the job the way a cancel does: its pieces are gone before the program ends.
    EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"big.bin"});
}

TEST_F(LongJobTest, ACancelledJoinLeavesTheOutputAsItWas) {
    MakeLargeFile("big.bin.001");
    MakeLargeFile("big.bin.002");
    WriteFile(folder.Path("out"), "old");
    Click(C1(Id::Button5));
    Type(Id::Edit5, Path("big.bin.001"));
    Type(Id::Edit6, Path("out"));
    // Yes to replacing the existing "out". That is the single question expected below, so
    // cancelling a join asks nothing of its own.
    questionAnswers.push_back(true);
    RunAndAct(C1(Id::Button12), Id::ProgressBar2, [&] { ::SendMessageW(C1(Id::Button13), BM_CLICK, 0, 0); });
    EXPECT_TRUE(acted_);
    EXPECT_TRUE(progressInColour_);
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_TRUE(boxes.empty());
    // Although the replacement was agreed to, the old contents must survive a join that did not
    // finish, and no unfinished file may lie beside them.
    EXPECT_EQ(ReadFile(folder.Path("out")), "old");
    EXPECT_EQ(FilesIn(folder.Path()), (std::vector<std::string>{"big.bin.001", "big.bin.002", "out"}));
    EXPECT_EQ(VisiblePage(), Id::Panel5);
}

// "=5", the preview's own notation, asks for five pieces; the preview shows their size.
TEST_F(Form1Test, ACountTypedInTheSizeFieldCutsThatManyPieces) {
    // 1000 / 5 is 200, but pieces of 200 would divide the file exactly and bring a sixth. With
    // 201, four pieces take 804 bytes and the fifth the remaining 196.
    FillSplitPage("holiday.avi", 1000, L"holiday", L"=5");
    EXPECT_EQ(Text1(Id::PieceCount), L"= 5 pieces of 201 bytes");
    Click(C1(Id::Button1));
    const std::string source = ReadFile(folder.Path("holiday.avi"));
    // The fourth piece starts after three of 201 bytes, at 603, and the fifth at 804.
    EXPECT_EQ(ReadFile(folder.Path("holiday.avi.004")), source.substr(603, 201));
    EXPECT_EQ(ReadFile(folder.Path("holiday.avi.005")), source.substr(804));
    EXPECT_FALSE(std::filesystem::exists(Path("holiday.avi.006")));
}

// A 5 GiB film in DVD-sized pieces onto a stick that says it is FAT32: the error box says so
// before any piece exists.
TEST_F(Form1Test, AFolderOnFat32RefusesPiecesOverFourGibibytesBeforeWriting) {
    // Stands in for the question put to the real volume, so the test does not need a FAT32 disk.
    // It is a named local, to last until the end of the test.
    const VolumeQueryOverride fat32([](const std::string&) {
        return VolumeFacts{"FAT32", std::int64_t{1} << 40};
    });
    // The film's size is there before Step 1 reads it.
    WriteFile(folder.Path("film.mkv"), "");
    // 5 << 30 is 5368709120 bytes. Resizing an empty file gives this length without holding the
    // contents in memory, which ChooseSource would have to do.
    std::filesystem::resize_file(Path("film.mkv"), std::uintmax_t{5} << 30);
    Click(C1(Id::Button4));
    fileAnswers.push_back(Path("film.mkv"));
    Click(C1(Id::Button3));
    Type(Id::Edit4, L"film");
    Type(Id::Edit2, L"4700372992");
    Type(Id::Edit3, Path());
    // The first piece takes 4700372992 bytes and the second the remaining 668336128. The preview
    // does not object; the refusal comes with the click on Button1.
    EXPECT_EQ(Text1(Id::PieceCount), L"= 2 pieces");
    Click(C1(Id::Button1));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, winui::BoxKind::Error);
    // 4294967295 is 2^32 - 1, the largest file size FAT32 can record, and the piece size typed
    // above exceeds it.
    EXPECT_NE(boxes[0].text.find(L"FAT32 holds files up to 4294967295 bytes: choose that size or less"),
              std::wstring::npos)
        << winui::Utf8(boxes[0].text);
    EXPECT_EQ(VisiblePage(), Id::Panel1);
    EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"film.mkv"});
}

TEST_F(Form1Test, StepOneOffersTheNameAndFolderAndTheCountOfPiecesButKeepsWhatWasTyped) {
    ChooseSource("holiday.avi", 2500);
    // The name is offered without its type and the folder is the source's own.
    EXPECT_EQ(Text1(Id::Edit4), L"holiday");
    EXPECT_EQ(Text1(Id::Edit3), Path());
    Type(Id::Edit2, L"1000");
    EXPECT_EQ(Text1(Id::PieceCount), L"= 3 pieces");
    // A typed name counts as the user's choice. Choosing the same file again would offer "holiday"
    // once more, and must not overwrite "trip".
    Type(Id::Edit4, L"trip");
    fileAnswers.push_back(Path("holiday.avi"));
    Click(C1(Id::Button3));
    EXPECT_EQ(Text1(Id::Edit4), L"trip");
}

TEST_F(Form1Test, ASplitOverAnExistingSetAsksFirstAndNoKeepsIt) {
    FillSplitPage("a.txt", 25, L"a", L"10");
    // One file bearing a piece's name is enough to make the split ask. No answer is queued here,
    // which the window gets as a No: the old file keeps its contents, and no box or page change
    // follows.
    WriteFile(folder.Path("a.txt.001"), "old");
    Click(C1(Id::Button1));
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(ReadFile(folder.Path("a.txt.001")), "old");
    EXPECT_EQ(VisiblePage(), Id::Panel1);
}

// A file dropped from the shell, as WM_DROPFILES brings it.
void DropFiles(HWND window, const std::vector<std::wstring>& paths) {
    // The list format of the shell: each path ends in a null character and one more null ends the
    // list. GHND fills the block with zeros, so the header fields not set below are 0.
    std::wstring names;
    for (const std::wstring& path : paths) {
        names += path + L'\0';
    }
    names += L'\0';
    const HGLOBAL memory = ::GlobalAlloc(GHND, sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
    // The offset from the start of the block to the names, which lie directly behind the header.
    // `drop + 1` below is that same place, and fWide says that they are UTF-16.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::copy(names.begin(), names.end(), reinterpret_cast<wchar_t*>(drop + 1));
    ::GlobalUnlock(memory);
    ::SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
    // The block is not freed here: under the rules of WM_DROPFILES it belongs to the receiver,
    // which releases it with DragFinish.
    Pump();
}

// A path typed over a chosen one, then Enter: the pieces bear the typed file's name and hold its bytes.
TEST_F(Form1Test, ATypedStepOnePathIsReadBeforeTheSplit) {
    ChooseSource("film.avi", 5000);
    const std::string other(1200, 'o');
    WriteFile(folder.Path("other.bin"), other);
    // The size is entered while film.avi is still the chosen file. It must stay valid for the
    // other one: 1200 bytes then make pieces of 1000 and 200.
    Type(Id::Edit2, L"1000");
    ::SetFocus(C1(Id::Edit1));
    Type(Id::Edit1, Path("other.bin"));
    // Enter is pressed with the focus still in the path field. Leaving the field is what otherwise
    // makes a typed path be read, so here the split has to do that first.
    PressKey(VK_RETURN);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, winui::BoxKind::Result) << winui::Utf8(boxes[0].text);
    EXPECT_NE(boxes[0].text.find(L"\"other.bin\", 1.2 KiB (1200 bytes)"), std::wstring::npos)
        << winui::Utf8(boxes[0].text);
    EXPECT_EQ(ReadFile(folder.Path("other.bin.001")), other.substr(0, 1000));
    EXPECT_EQ(ReadFile(folder.Path("other.bin.002")), other.substr(1000));
    EXPECT_FALSE(std::filesystem::exists(folder.Path("film.avi.001")));
}

// The default share rebuilds any one piece, and says so beside the box; a share typed stays
// through a new entry to the page.
TEST_F(Form1Test, TheRecoveryShareOffersToRebuildAnyOnePiece) {
    Click(C1(Id::Button4));
    // Without a file and a size there is no piece to reckon with, so the field shows a plain 10 %.
    EXPECT_EQ(Text1(Id::SpinEdit1), L"10 %");
    ChooseSource("holiday.avi", 1000);
    Type(Id::Edit2, L"200");
    // One piece of 200 bytes is 20 % of 1000, the share needed to replace it. At 40 % there are
    // 400 bytes, enough for two pieces.
    EXPECT_EQ(Text1(Id::SpinEdit1), L"20 %");
    EXPECT_EQ(Text1(Id::RecoveryReach), L"rebuilds any 1 piece");
    EXPECT_TRUE(::IsWindowVisible(C1(Id::RecoveryReach)));
    CheckRecovery(true);
    Type(Id::SpinEdit1, L"40 %");
    EXPECT_EQ(Text1(Id::RecoveryReach), L"rebuilds any 2 pieces");
    Click(C1(Id::Button8));
    Click(C1(Id::Button4));
    EXPECT_EQ(Text1(Id::SpinEdit1), L"40 %");
}

// The folder chooser and the sizes window stay in front of the main window when it is clicked:
// the main window owns them.
TEST_F(Form1Test, TheFolderAndSizesWindowsBelongToTheMainWindow) {
    EXPECT_EQ(::GetWindow(Form2->Handle(), GW_OWNER), Form1->Handle());
    EXPECT_EQ(::GetWindow(Form4->Handle(), GW_OWNER), Form1->Handle());
}

// What the real box showed while it was open, taken by a timer that runs inside its loop, which
// then answers it.
struct OpenBox {
    // Null until the box has been found, so it also tells the timer whether its work is done. The
    // three flags record which windows took input at that moment, since they are enabled again
    // once the box closes.
    HWND box = nullptr;
    HWND owner = nullptr;
    RECT place{};
    bool form1Enabled = false;
    bool form2Enabled = false;
    bool form4Enabled = false;
    // Set by the test before the box opens: the id of the button that the timer presses.
    WORD answer = IDOK;
};

// A timer procedure receives no pointer of the caller's, so the test and AnswerTheBox share this
// one object. The test must reset it before each box.
OpenBox& Opened() {
    static OpenBox opened;
    return opened;
}

void CALLBACK AnswerTheBox(HWND, UINT, UINT_PTR, DWORD) {
    // The timer keeps firing until it is killed. Once a box has been found, later ticks do
    // nothing, so it is answered once and its first record is kept.
    if (Opened().box != nullptr) {
        return;
    }
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM) -> BOOL {
            wchar_t className[16] = {};
            ::GetClassNameW(window, className, 16);
            // #32770 is the system's class for dialogs, message boxes included. The title sets the
            // program's own box apart from other dialogs of the thread; TRUE lets the enumeration
            // go on to the next window.
            if (std::wstring_view(className) != L"#32770" || !::IsWindowVisible(window) ||
                Text(window) != winui::kApplicationTitle) {
                return TRUE;
            }
            OpenBox& opened = Opened();
            opened.box = window;
            opened.owner = ::GetWindow(window, GW_OWNER);
            ::GetWindowRect(window, &opened.place);
            opened.form1Enabled = ::IsWindowEnabled(Form1->Handle()) != FALSE;
            opened.form2Enabled = ::IsWindowEnabled(Form2->Handle()) != FALSE;
            opened.form4Enabled = ::IsWindowEnabled(Form4->Handle()) != FALSE;
            ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(opened.answer, BN_CLICKED), 0);
            return FALSE;
        },
        0);
}

// Each box opens over the window it comes from, centred on it and owned by it, and the program's
// other windows wait for it, the folder chooser too.
TEST_F(Form1Test, ABoxOpensOverTheWindowItComesFrom) {
    enum class From { Message, Question, SizesWindow };
    for (const From from : {From::Message, From::Question, From::SizesWindow}) {
        // The test framework sets the fixture up once for the whole test. Doing it again here
        // gives each kind of box new windows and an empty folder.
        TearDown();
        SetUp();
        // The other tests have boxes and questions caught by hooks. Without these the real ones
        // open and wait, which is why a timer has to answer them.
        winui::SetBoxHook(nullptr);
        winui::SetQuestionHook(nullptr);
        Form2->Show();
        ::SetForegroundWindow(Form1->Handle());
        Pump();
        // Clears the record of the pass before; a box left in it would make the timer ignore the
        // new one, and nothing would answer it.
        Opened() = OpenBox{};
        Opened().answer = from == From::Question ? IDNO : IDOK;
        // A timer without a window is served by any message loop of this thread, the box's own
        // included. The id returned is needed to stop it.
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 20, AnswerTheBox);
        HWND owner = Form1->Handle();
        if (from == From::Message) {
            // Two files at once are refused with a message, a simple way to bring up a box that
            // belongs to the main window.
            DropFiles(Form1->Handle(), {Path("a"), Path("b")});
        } else if (from == From::Question) {
            FillSplitPage("a.txt", 25, L"a", L"10");
            WriteFile(folder.Path("a.txt.001"), "old");
            Click(C1(Id::Button1));
            EXPECT_EQ(ReadFile(folder.Path("a.txt.001")), "old");
        } else {
            ChooseSource("a.txt", 10);
            Click(C1(Id::Button16));
            // Here the box comes from the sizes window, opened by Button16, so that window and not
            // the main one must own it.
            owner = Form4->Handle();
            Click(Form4->Control(TForm4::Button1));
        }
        ::KillTimer(nullptr, timer);
        const OpenBox& opened = Opened();
        const int row = static_cast<int>(from);
        ASSERT_NE(opened.box, nullptr) << row;
        EXPECT_EQ(opened.owner, owner) << row;
        RECT under;
        ::GetWindowRect(owner, &under);
        // The sum of two opposite edges is twice the centre. A difference of up to 2 thus allows
        // one pixel, as sizes of unequal parity cannot be centred exactly.
        EXPECT_LE(std::abs((opened.place.left + opened.place.right) - (under.left + under.right)), 2) << row;
        EXPECT_LE(std::abs((opened.place.top + opened.place.bottom) - (under.top + under.bottom)), 2) << row;
        EXPECT_FALSE(opened.form1Enabled) << row;
        EXPECT_FALSE(opened.form2Enabled) << row;
        // A hidden window is left as it is; the owner is the box's own to disable.
        EXPECT_EQ(opened.form4Enabled, from != From::SizesWindow) << row;
        // After the answer every window takes input again. One left disabled would be dead to the
        // user although no box is open.
        for (const HWND window : {Form1->Handle(), Form2->Handle(), Form4->Handle()}) {
            EXPECT_TRUE(::IsWindowEnabled(window)) << row;
        }
    }
}

TEST_F(Form1Test, AFileThatIsNoPieceDroppedOnTheCombinePageIsRefusedByName) {
    WriteFile(folder.Path("holiday.avi"), "film");
    Click(C1(Id::Button5));
    // Something is typed first so that the refusal can be seen to leave the field alone, and not
    // merely to leave it empty.
    Type(Id::Edit5, L"typed");
    DropFiles(Form1->Handle(), {Path("holiday.avi")});
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"\"" + Path("holiday.avi") +
                                                    L"\" is not a piece: a piece's name ends in its number (.001, "
                                                    L".002, ...). Drop the first piece of a set to join it."});
    EXPECT_EQ(Text1(Id::Edit5), L"typed");
    EXPECT_EQ(Text1(Id::Edit6), L"");
    EXPECT_EQ(VisiblePage(), Id::Panel5);
}

TEST_F(Form1Test, FilesDroppedOnTheWelcomePageOpenTheirPage) {
    WriteFile(folder.Path("movie.avi"), "12345");
    WriteFile(folder.Path("movie.avi.001"), "12");
    // The ending decides the page: a number such as .001 leads to joining, another type to
    // splitting. For a piece, the output path is the piece's own without the number.
    DropFiles(Form1->Handle(), {Path("movie.avi")});
    EXPECT_EQ(VisiblePage(), Id::Panel1);
    EXPECT_EQ(Text1(Id::Edit1), Path("movie.avi"));
    Click(C1(Id::Button8));
    DropFiles(Form1->Handle(), {Path("movie.avi.001")});
    EXPECT_EQ(VisiblePage(), Id::Panel5);
    EXPECT_EQ(Text1(Id::Edit5), Path("movie.avi.001"));
    EXPECT_EQ(Text1(Id::Edit6), Path("movie.avi"));
    EXPECT_TRUE(boxes.empty());
    // Dropped together, the two files bring one message and change nothing: the path of the
    // earlier drop is still there.
    DropFiles(Form1->Handle(), {Path("movie.avi"), Path("movie.avi.001")});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Text1(Id::Edit5), Path("movie.avi.001"));
}

// `fendrel.exe FILE`, "Open with Fendrel": the window just shown, given the files named on its
// command line.
TEST_F(Form1Test, FilesNamedAtStartUpOpenTheirPage) {
    WriteFile(folder.Path("holiday.avi"), RandomBytes(50));
    WriteFile(folder.Path("holiday.avi.001"), "12");
    // No name leaves the welcome page up, one name is treated like a dropped file, and two get the
    // message for a drop of several. The missing file still opens the split page, with the error
    // over it.
    const struct {
        std::vector<std::string> named;
        Id page;
        std::vector<std::wstring> messages;
    } cases[] = {
        {{}, Id::Panel3, {}},
        {{"holiday.avi.001"}, Id::Panel5, {}},
        {{"holiday.avi"}, Id::Panel1, {}},
        {{"gone.bin"}, Id::Panel1, {L"File not found."}},
        {{"holiday.avi", "holiday.avi.001"},
         Id::Panel3,
         {L"2 files were dropped; drop one file at a time, to split it or to join the set it begins."}},
    };
    for (const auto& named : cases) {
        // Each row starts from the welcome page, so a page left open by the row before cannot pass
        // for this row's result.
        Form1->Button8Click();
        boxes.clear();
        std::vector<std::string> paths;
        for (const std::string& name : named.named) {
            paths.push_back(folder.Path(name));
        }
        Form1->OpenNamedFiles(paths);
        Pump();
        // front() must not be called on an empty list, and the first row names no files.
        const std::string label = named.named.empty() ? "(none)" : named.named.front();
        EXPECT_EQ(BoxTexts(), named.messages) << label;
        EXPECT_EQ(VisiblePage(), named.page) << label;
        // The fields are checked only where a file was really read; the row with the missing file
        // also ends on this page, but with nothing filled in.
        if (named.page == Id::Panel1 && named.messages.empty()) {
            EXPECT_EQ(Text(Form1->Handle()), L"Action:Split file");
            EXPECT_EQ(Text1(Id::Edit1), Path("holiday.avi"));
            EXPECT_EQ(Text1(Id::Edit12), L"50");
            EXPECT_EQ(Text1(Id::Edit4), L"holiday");
            EXPECT_EQ(Text1(Id::Edit3), Path());
            EXPECT_TRUE(::IsWindowEnabled(C1(Id::Edit4)));
        }
        if (named.page == Id::Panel5) {
            EXPECT_EQ(Text(Form1->Handle()), L"Action:Combine files");
            EXPECT_EQ(Text1(Id::Edit5), Path("holiday.avi.001"));
            EXPECT_EQ(Text1(Id::Edit11), L"holiday.avi");
            EXPECT_EQ(Text1(Id::Edit6), Path("holiday.avi"));
            EXPECT_EQ(Text1(Id::Label22), L"Ready to begin !!!");
        }
    }
}

TEST_F(Form1Test, FieldsAndButtonsWhoseUseIsNotPlainHaveToolTips) {
    HWND tips = nullptr;
    // Tool tip windows are top-level and other windows may have their own, so each one found
    // serves as the starting point for the next search until one is owned by the main window.
    for (HWND window = ::FindWindowExW(nullptr, nullptr, TOOLTIPS_CLASSW, nullptr);
         window != nullptr && tips == nullptr;
         window = ::FindWindowExW(nullptr, window, TOOLTIPS_CLASSW, nullptr)) {
        tips = ::GetWindow(window, GW_OWNER) == Form1->Handle() ? window : nullptr;
    }
    ASSERT_NE(tips, nullptr);
    // One tool for each entry of the table of tips: an entry that could not be attached to its
    // control would lower the count.
    EXPECT_EQ(::SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0), static_cast<LRESULT>(pages::MainWindowTips().size()));
    wchar_t text[512] = {};
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = Form1->Handle();
    // A tool is identified by the window it belongs to together with its id, and here the id is
    // the control's own handle. The text is copied into `text`, whose 512 characters are the limit
    // passed with the message.
    tool.uId = reinterpret_cast<UINT_PTR>(C1(Id::Button16));
    tool.lpszText = text;
    ::SendMessageW(tips, TTM_GETTEXTW, 512, reinterpret_cast<LPARAM>(&tool));
    EXPECT_EQ(std::wstring(text), L"Take a size from a list of common disks");
}

TEST_F(Form1Test, ExitAndClosingTheMainWindowEndTheProgramWhateverIsOpen) {
    Click(C1(Id::Button14));
    Click(C1(Id::Button6));
    EXPECT_TRUE(QuitAsked());
    ::SendMessageW(Form1->Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(QuitAsked());
    // With no job running, neither way out asks anything; the question belongs to closing during a
    // split or join.
    EXPECT_TRUE(questions.empty());
}

} // namespace
} // namespace fendrel::test
