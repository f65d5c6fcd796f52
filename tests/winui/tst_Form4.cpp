// The standard sizes window under wine: clicks on rows, OK, Cancel, Escape, double-click.
#include "tests/winui/WindowTestSupport.h"

namespace fendrel::test {
namespace {

using Id = TForm1::Id;

class Form4Test : public WindowTest {
protected:
    // The split page with Step 2 unlocked, and the standard sizes window shown by its button.
    void SetUp() override {
        WindowTest::SetUp();
        WriteFile(folder.Path("a.txt"), "abc");
        Click(C1(Id::Button4));
        // The answer is queued before the click on Button3 that uses it, and the file it names has
        // already been written.
        fileAnswers.push_back(Path("a.txt"));
        Click(C1(Id::Button3));
        Click(C1(Id::Button16));
    }

    HWND List() const { return Form4->Control(TForm4::ListView1); }

    // The row scrolled into view first, as a user would.
    POINT RowCentre(int row) const {
        ::SendMessageW(List(), LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
        RECT place{};
        // LVM_GETITEMRECT reads `left` as the kind of rectangle wanted, then overwrites the whole
        // structure with the result. LVIR_BOUNDS asks for the entire row, all columns included.
        place.left = LVIR_BOUNDS;
        ::SendMessageW(List(), LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&place));
        return {(place.left + place.right) / 2, (place.top + place.bottom) / 2};
    }

    void ClickRow(int row) { MouseClick(List(), RowCentre(row)); }

    // The selection moved as the keyboard moves it, with no click.
    void SelectRowByKeyboard(int row) {
        // The mask limits the change to the selected and focused bits. No mouse message is sent,
        // so the form can learn of the new row only from the list's own state or its change
        // notifications.
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        ::SendMessageW(List(), LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
    }

    // Column 0 is the row's label and higher numbers are its subitems. The zeroed buffer holds 63
    // characters and the terminator, so longer text would be cut.
    std::wstring Cell(int row, int column) const {
        wchar_t text[64] = {};
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = 64;
        ::SendMessageW(List(), LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        return text;
    }
};

TEST_F(Form4Test, ItsTextsAreThePagesTexts) {
    EXPECT_EQ(Text(Form4->Handle()), Wide(pages::kSizesCaption));
    EXPECT_EQ(TextsNotShown(Form4->Handle(), pages::SizesWindowTexts()), std::vector<std::string>{});
    // The column titles belong to the header, a separate child window of the list, so they are
    // read through its own handle.
    const HWND header = ListView_GetHeader(Form4->Control(TForm4::ListView1));
    for (int column = 0; column < 3; ++column) {
        wchar_t title[32] = {};
        HDITEMW item{};
        item.mask = HDI_TEXT;
        item.pszText = title;
        item.cchTextMax = 32;
        Header_GetItem(header, column, &item);
        EXPECT_EQ(std::wstring(title), Wide(pages::kSizeColumnTitles[column]));
    }
}

TEST_F(Form4Test, ShowsTheFifteenSizesInItsWindow) {
    EXPECT_TRUE(::IsWindowVisible(Form4->Handle()));
    EXPECT_EQ(Text(Form4->Handle()), L"Standard Sizes");
    RECT client;
    ::GetClientRect(Form4->Handle(), &client);
    EXPECT_EQ(client.right, 375);
    EXPECT_EQ(client.bottom, 290);
    EXPECT_TRUE(::GetWindowLongPtrW(Form4->Handle(), GWL_STYLE) & WS_SYSMENU);
    // The rows are numbered 0 to 19. The cells sampled below also pin their order, on which the
    // other tests rely when they pick rows by index.
    EXPECT_EQ(::SendMessageW(List(), LVM_GETITEMCOUNT, 0, 0), 20);
    EXPECT_EQ(Cell(6, 0), L"64 KB");
    EXPECT_EQ(Cell(12, 1), L"3.5\"HDFloppy");
    EXPECT_EQ(Cell(14, 2), L"1073741824");
    EXPECT_EQ(Cell(15, 0), L"FAT32 largest file");
    // This is 2^32 - 1, the largest value 32 unsigned bits can hold. The next row's 4700372992 is
    // beyond that, so sizes need a wider type.
    EXPECT_EQ(Cell(15, 2), L"4294967295");
    EXPECT_EQ(Cell(16, 2), L"4700372992");
    EXPECT_EQ(Cell(19, 0), L"BD DL");
}

TEST_F(Form4Test, ARowClickedThenOkFillsTheSizeFieldAndFocusesIt) {
    ClickRow(6);
    Click(Form4->Control(TForm4::Button1));
    EXPECT_EQ(Text1(Id::Edit2), L"64536");
    EXPECT_FALSE(::IsWindowVisible(Form4->Handle()));
    // After OK the focus must be in the size field, ready for editing, and no message box may have
    // appeared.
    EXPECT_EQ(::GetFocus(), C1(Id::Edit2));
    EXPECT_TRUE(boxes.empty());
}

// The row the keyboard reached is the chosen one, with or without a click before it.
TEST_F(Form4Test, OkCopiesTheRowTheKeyboardReached) {
    for (const bool clickFirst : {true, false}) {
        // Each round gets a fresh fixture. The first TearDown undoes the SetUp that the framework
        // ran, and the framework's own TearDown undoes the last SetUp here.
        TearDown();
        SetUp();
        if (clickFirst) {
            // Row 12 is clicked and row 2 is then reached without a click, so a form that
            // remembered the last clicked row would give the wrong size.
            ClickRow(12);
        }
        SelectRowByKeyboard(2);
        Click(Form4->Control(TForm4::Button1));
        EXPECT_EQ(Text1(Id::Edit2), L"4096") << clickFirst;
    }
}

// Down, then Enter, in a list never clicked: the row Down reached reaches the size field.
TEST_F(Form4Test, DownThenEnterGivesTheRowDownReached) {
    ::SetFocus(List());
    PressKey(VK_DOWN);
    PressKey(VK_DOWN);
    // Starting at -1 searches from the first row. The test asks the list where it landed, because
    // the row reached by two Down presses depends on where the focus started.
    const int reached = ListView_GetNextItem(List(), -1, LVNI_SELECTED);
    ASSERT_GE(reached, 0);
    EXPECT_EQ(ListView_GetNextItem(List(), -1, LVNI_FOCUSED), reached);
    PressKey(VK_RETURN);
    EXPECT_FALSE(::IsWindowVisible(Form4->Handle()));
    // The cell can still be read after Enter because the window is only hidden and its list still
    // exists.
    EXPECT_EQ(Text1(Id::Edit2), Cell(reached, 2));
    EXPECT_TRUE(boxes.empty());
}

// With the selection cleared after a click, OK asks for a row, and the field keeps its text.
TEST_F(Form4Test, WithTheSelectionClearedOkAsksForARow) {
    ClickRow(3);
    // Index -1 applies the change to every row. Only the selected bit is cleared, so row 3 may
    // keep the focus mark, and OK must go by the selection alone.
    ListView_SetItemState(List(), -1, 0, LVIS_SELECTED);
    Click(Form4->Control(TForm4::Button1));
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"You must select anything!!!"});
    EXPECT_TRUE(::IsWindowVisible(Form4->Handle()));
    EXPECT_EQ(Text1(Id::Edit2), L"");
}

TEST_F(Form4Test, OkWithoutARowSaysSoAndStays) {
    Click(Form4->Control(TForm4::Button1));
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"You must select anything!!!"});
    EXPECT_TRUE(::IsWindowVisible(Form4->Handle()));
    EXPECT_EQ(Text1(Id::Edit2), L"");
}

TEST_F(Form4Test, CancelAndEscapeHideItAndKeepTheRow) {
    ClickRow(3);
    Click(Form4->Control(TForm4::Button2));
    EXPECT_FALSE(::IsWindowVisible(Form4->Handle()));
    EXPECT_EQ(Text1(Id::Edit2), L"");
    // Row 3 is clicked only once, at the start. The window is then hidden by Cancel, reopened,
    // hidden by Escape and reopened again, and the final OK still gives that row's 8192.
    Click(C1(Id::Button16));
    ::SetFocus(List());
    PressKey(VK_ESCAPE);
    EXPECT_FALSE(::IsWindowVisible(Form4->Handle()));
    Click(C1(Id::Button16));
    Click(Form4->Control(TForm4::Button1));
    EXPECT_EQ(Text1(Id::Edit2), L"8192");
}

TEST_F(Form4Test, ADoubleClickTakesTheRowAndConfirms) {
    // A real double-click arrives as down, up, double-click, up. The first pair is an ordinary
    // click, and the second half is built by hand below.
    MouseClick(List(), RowCentre(14), WM_LBUTTONDOWN, WM_LBUTTONUP);
    const POINT centre = RowCentre(14);
    ::PostMessageW(List(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(centre.x, centre.y));
    ::PostMessageW(List(), WM_LBUTTONUP, 0, MAKELPARAM(centre.x, centre.y));
    // Both messages were posted, not sent, so the button-up is already queued while the list
    // handles the double-click. Nothing happens until this call runs the queue.
    Pump();
    EXPECT_EQ(Text1(Id::Edit2), L"1073741824");
    EXPECT_FALSE(::IsWindowVisible(Form4->Handle()));
}

} // namespace
} // namespace fendrel::test
