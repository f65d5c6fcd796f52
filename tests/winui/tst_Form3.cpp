// The About box under wine: shown by the three pages' buttons, one instance, above all.
#include "tests/winui/WindowTestSupport.h"

namespace fendrel::test {
namespace {

using Id = TForm1::Id;

// The About boxes of this process (other tests may run beside it on the same display).
int OwnAboutBoxes() {
    // Passing the previous window back to FindWindowExW continues the search after it, and a null
    // parent searches the top-level windows. Only windows whose process id matches this one are
    // counted.
    int count = 0;
    for (HWND window = ::FindWindowExW(nullptr, nullptr, L"TForm3", nullptr); window != nullptr;
         window = ::FindWindowExW(nullptr, window, L"TForm3", nullptr)) {
        DWORD process = 0;
        ::GetWindowThreadProcessId(window, &process);
        count += process == ::GetCurrentProcessId() ? 1 : 0;
    }
    return count;
}

TEST_F(WindowTest, TheAboutBoxsTextsAreThePagesTexts) {
    EXPECT_EQ(Text(Form3->Handle()), Wide(pages::kAboutCaption));
    // Comparing with an empty list, not just testing for emptiness, makes a failure print the
    // texts that were not found.
    EXPECT_EQ(TextsNotShown(Form3->Handle(), pages::AboutBoxTexts()), std::vector<std::string>{});
}

TEST_F(WindowTest, EachAboutButtonShowsTheOneAboutBoxAndOkHidesIt) {
    struct Case {
        Id page;
        Id about;
    };
    for (const Case test :
         {Case{Id::Button8, Id::Button14}, Case{Id::Button4, Id::Button24}, Case{Id::Button5, Id::Button19}}) {
        Click(C1(test.page));
        Click(C1(test.about));
        EXPECT_TRUE(::IsWindowVisible(Form3->Handle())) << test.about;
        // The second click comes while the box is already open; the count must still be one, so
        // the button reuses the window.
        Click(C1(test.about));
        EXPECT_EQ(OwnAboutBoxes(), 1);
        Click(Form3->Control(TForm3::Button1));
        EXPECT_FALSE(::IsWindowVisible(Form3->Handle())) << test.about;
        // The way back differs by page: the round for Button5 leaves by Button11, the other two by
        // Button8.
        Click(C1(test.page == Id::Button5 ? Id::Button11 : Id::Button8));
    }
}

TEST_F(WindowTest, TheAboutBoxHasItsSizeStaysOnTopAndEscapeHidesIt) {
    Click(C1(Id::Button14));
    EXPECT_EQ(Text(Form3->Handle()), L"About...");
    RECT client;
    ::GetClientRect(Form3->Handle(), &client);
    // These are client sizes, so the caption and borders of the current theme do not affect them.
    EXPECT_EQ(client.right, 357);
    EXPECT_EQ(client.bottom, 266);
    EXPECT_TRUE(::GetWindowLongPtrW(Form3->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(::GetWindowLongPtrW(Form3->Handle(), GWL_STYLE) & WS_SYSMENU);
    ::SendMessageW(Form3->Handle(), WM_CLOSE, 0, 0);
    // Closing must hide the window and not destroy it, because the same Form3 is shown again by
    // the next click.
    EXPECT_FALSE(::IsWindowVisible(Form3->Handle()));
    Click(C1(Id::Button14));
    EXPECT_EQ(Text(Form3->Control(TForm3::Label1)), L"About Fendrel 1.0");
    EXPECT_EQ(Text(Form3->Control(TForm3::Label8)), L"1.0.0.0");
    ::SetFocus(Form3->Control(TForm3::Button1));
    // The focus is on the box's button, so Escape has to work from there too.
    PressKey(VK_ESCAPE);
    EXPECT_FALSE(::IsWindowVisible(Form3->Handle()));
}

} // namespace
} // namespace fendrel::test
