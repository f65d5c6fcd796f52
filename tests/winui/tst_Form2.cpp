// The folder chooser under wine, on the shell's namespace: the computer at the top, folders
// only, the path rule, confirmation, the watched folder and the shell's context menu.
#include "tests/winui/WindowTestSupport.h"

#include <shlobj.h>

#include <cwctype>

namespace fendrel::test {
namespace {

using Id = TForm1::Id;

// Takes its argument by value and lowercases that copy in place. Path comparisons here pass both
// sides through it, since Windows may report a folder in a different case from the one it was
// asked for.
std::wstring Lower(std::wstring text) {
    for (wchar_t& character : text) {
        character = static_cast<wchar_t>(std::towlower(character));
    }
    return text;
}

class Form2Test : public WindowTest {
protected:
    // The base fixture comes first because the clicks need its windows. Every test of this class
    // therefore starts with the folder chooser already open.
    void SetUp() override {
        WindowTest::SetUp();
        Click(C1(Id::Button4));
        Click(C1(Id::Button7));
    }

    HWND Tree() const { return Form2->Control(TForm2::ShellTreeView1); }
    HTREEITEM Root() const { return TreeView_GetRoot(Tree()); }

    // The control copies the label into the caller's buffer, cut to MAX_PATH characters with the
    // terminator. The buffer starts zeroed, so a failed read yields an empty string.
    std::wstring ItemText(HTREEITEM item) const {
        wchar_t text[MAX_PATH] = {};
        TVITEMW facts{};
        facts.mask = TVIF_TEXT;
        facts.hItem = item;
        facts.pszText = text;
        facts.cchTextMax = MAX_PATH;
        TreeView_GetItem(Tree(), &facts);
        return text;
    }

    // Expands the branch before walking it, so that children added only on expansion are included.
    // The texts come in the tree's own order, and a leaf gives an empty vector.
    std::vector<std::wstring> ChildTexts(HTREEITEM item) const {
        TreeView_Expand(Tree(), item, TVE_EXPAND);
        std::vector<std::wstring> texts;
        for (HTREEITEM child = TreeView_GetChild(Tree(), item); child != nullptr;
             child = TreeView_GetNextSibling(Tree(), child)) {
            texts.push_back(ItemText(child));
        }
        return texts;
    }

    // Finds a direct child by exact, case-sensitive label, or returns nullptr. It expands the
    // branch again on each call, so it can be polled while the branch is being relisted.
    HTREEITEM Child(HTREEITEM item, const std::wstring& text) const {
        TreeView_Expand(Tree(), item, TVE_EXPAND);
        for (HTREEITEM child = TreeView_GetChild(Tree(), item); child != nullptr;
             child = TreeView_GetNextSibling(Tree(), child)) {
            if (ItemText(child) == text) {
                return child;
            }
        }
        return nullptr;
    }

    // Selects, branch by branch from the computer, the folder at `path`, as a user going down
    // the tree would; its node.
    HTREEITEM SelectFolder(const std::wstring& path) {
        const std::wstring target = Lower(path);
        HTREEITEM item = Root();
        TreeView_SelectItem(Tree(), item);
        // Each round goes down one level and ends with the matching child selected. The loop tests
        // the path of the selection, not of `item`, so the two must stay in step.
        while (Lower(Form2->SelectedFolderPath()) != target) {
            TreeView_Expand(Tree(), item, TVE_EXPAND);
            HTREEITEM found = nullptr;
            for (HTREEITEM child = TreeView_GetChild(Tree(), item); child != nullptr && found == nullptr;
                 child = TreeView_GetNextSibling(Tree(), child)) {
                // The form reports a path only for the selected node, so each child has to be
                // selected before its path can be tested.
                TreeView_SelectItem(Tree(), child);
                const std::wstring prefix = Lower(Form2->SelectedFolderPath());
                const bool leadsThere =
                    target.starts_with(prefix) &&
                    (prefix.size() == target.size() || prefix.ends_with(L'\\') || target[prefix.size()] == L'\\');
                // An empty path is a prefix of everything, so nodes without a path are ruled out
                // explicitly.
                if (!prefix.empty() && leadsThere) {
                    found = child;
                }
            }
            // ADD_FAILURE does not stop the test, so callers that use the node must check for
            // nullptr themselves.
            if (found == nullptr) {
                ADD_FAILURE() << "no way down to " << winui::Utf8(path);
                return nullptr;
            }
            item = found;
            TreeView_SelectItem(Tree(), item);
        }
        // Lets messages still queued by the selection changes be handled before the caller looks
        // at the window.
        Pump();
        return item;
    }
};

TEST_F(Form2Test, StartsWithTheComputerSelectedAndExpandedAndAnEmptyPath) {
    EXPECT_TRUE(::IsWindowVisible(Form2->Handle()));
    EXPECT_EQ(Text(Form2->Handle()), L"Select directory");
    RECT client;
    ::GetClientRect(Form2->Handle(), &client);
    EXPECT_EQ(client.right, 337);
    EXPECT_EQ(client.bottom, 323);
    EXPECT_EQ(TreeView_GetSelection(Tree()), Root());
    // The root has no sibling, so the computer is the only top-level node.
    EXPECT_EQ(TreeView_GetNextSibling(Tree(), Root()), nullptr);
    EXPECT_TRUE(TreeView_GetItemState(Tree(), Root(), TVIS_EXPANDED) & TVIS_EXPANDED);
    EXPECT_FALSE(ChildTexts(Root()).empty());
    EXPECT_EQ(Text(Form2->Control(TForm2::Edit1)), L"");
    EXPECT_NE(TreeView_GetImageList(Tree(), TVSIL_NORMAL), nullptr);
}

TEST_F(Form2Test, TheComputerShowsItsDisplayNameAndOkLeavesStepThree) {
    TreeView_SelectItem(Tree(), Root());
    // The computer is already selected when the window opens, and selecting the selected node
    // again reports no change. Going to its first child and back makes the selection really
    // change, which fills the path field.
    HTREEITEM drive = TreeView_GetChild(Tree(), Root());
    TreeView_SelectItem(Tree(), drive);
    TreeView_SelectItem(Tree(), Root());
    EXPECT_EQ(Text(Form2->Control(TForm2::Edit1)), ItemText(Root()));
    // A name starting with "::{" is the shell's internal form for a namespace object, a class
    // identifier in braces, and not something to show a user.
    EXPECT_FALSE(Text(Form2->Control(TForm2::Edit1)).starts_with(L"::{"));
    Type(Id::Edit3, L"typed");
    Click(Form2->Control(TForm2::Button1));
    EXPECT_FALSE(::IsWindowVisible(Form2->Handle()));
    // The computer is no folder on disk, so OK closes the window without replacing what was typed.
    EXPECT_EQ(Text1(Id::Edit3), L"typed");
}

TEST_F(Form2Test, TheSelectedFolderReachesStepThreeByOkEscapeOrClose) {
    // The four ways of closing share one expectation: Escape and the close message hand over the
    // folder just as OK does, and none of them cancels.
    struct Case {
        const char* how;
        std::function<void()> confirm;
    };
    const Case cases[] = {
        {"OK", [] { Click(Form2->Control(TForm2::Button1)); }},
        {"Enter", [] { PressKey(VK_RETURN); }},
        {"Escape", [] { PressKey(VK_ESCAPE); }},
        {"close", [] { ::SendMessageW(Form2->Handle(), WM_CLOSE, 0, 0); }},
    };
    for (const Case& test : cases) {
        // Resets the field in each round, so the path left by the round before cannot satisfy the
        // check below.
        Type(Id::Edit3, L"typed");
        // The round before hid the chooser, so it has to be opened again. In the first round it is
        // still open from SetUp.
        Click(C1(Id::Button7));
        SelectFolder(Path());
        EXPECT_EQ(Lower(Text(Form2->Control(TForm2::Edit1))), Lower(Path())) << test.how;
        ::SetFocus(Tree());
        // The focus is in the tree at this point, so Enter and Escape are tried away from the OK
        // button.
        test.confirm();
        EXPECT_FALSE(::IsWindowVisible(Form2->Handle())) << test.how;
        EXPECT_EQ(Lower(Text1(Id::Edit3)), Lower(Path())) << test.how;
    }
}

// Moving the selection shows the folder in the path field and nothing more: the window stays
// open and Step 3 keeps its text until a confirmation.
TEST_F(Form2Test, ChangingTheSelectionKeepsTheWindowOpen) {
    Type(Id::Edit3, L"typed");
    ::SetFocus(Tree());
    // The root is expanded, so Down moves to its first child.
    PressKey(VK_DOWN);
    EXPECT_NE(TreeView_GetSelection(Tree()), Root());
    EXPECT_FALSE(Text(Form2->Control(TForm2::Edit1)).empty());
    const HTREEITEM drive = TreeView_GetSelection(Tree());
    RECT place{};
    // TRUE asks for the rectangle of the label alone, so the click at its centre lands on the text
    // and not on the expand button or the empty part of the row.
    TreeView_GetItemRect(Tree(), drive, &place, TRUE);
    MouseClick(Tree(), POINT{(place.left + place.right) / 2, (place.top + place.bottom) / 2});
    EXPECT_TRUE(::IsWindowVisible(Form2->Handle()));
    EXPECT_EQ(Text1(Id::Edit3), L"typed");
}

TEST_F(Form2Test, ItsTextsAreThePagesTexts) {
    EXPECT_EQ(Text(Form2->Handle()), Wide(pages::kFolderChooserCaption));
    EXPECT_EQ(Text(Form2->Control(TForm2::Button1)), Wide(pages::FolderChooserTexts()[0].text));
}

TEST_F(Form2Test, ListsFoldersOnlyAndNoHiddenOnes) {
    ::CreateDirectoryW(Path("visible").c_str(), nullptr);
    ::CreateDirectoryW(Path("hidden").c_str(), nullptr);
    ::SetFileAttributesW(Path("hidden").c_str(), FILE_ATTRIBUTE_HIDDEN);
    WriteFile(folder.Path("file.txt"), "x");
    // The folders and the file exist before the branch is first expanded, so the listing has had
    // the chance to include all three.
    const HTREEITEM item = SelectFolder(Path());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(ChildTexts(item), std::vector<std::wstring>{L"visible"});
}

TEST_F(Form2Test, TheSelectedFolderIsWatchedAndItsBranchListedAnew) {
    ::CreateDirectoryW(Path("first").c_str(), nullptr);
    const HTREEITEM item = SelectFolder(Path());
    ASSERT_NE(item, nullptr);
    // Lists the branch before the second folder exists, so that folder can appear later only
    // through a refresh of a branch already filled.
    EXPECT_EQ(ChildTexts(item), std::vector<std::wstring>{L"first"});
    ::CreateDirectoryW(Path("second").c_str(), nullptr);
    ::SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW | SHCNF_FLUSH, Path().c_str(), nullptr);
    // The refresh arrives through the message loop, hence the polling. `item` is reused here, so
    // the relisting must keep the parent node and replace only what is below it.
    EXPECT_TRUE(PumpUntil([&] { return Child(item, L"second") != nullptr; }));
}

TEST_F(Form2Test, ARightClickOpensTheFoldersShellMenuWithoutMovingTheSelection) {
    ::CreateDirectoryW(Path("sub").c_str(), nullptr);
    const HTREEITEM item = SelectFolder(Path());
    ASSERT_NE(item, nullptr);
    const HTREEITEM sub = Child(item, L"sub");
    ASSERT_NE(sub, nullptr);
    std::wstring menuFolder;
    int menuItems = 0;
    // The hook captures locals by reference, so it must be cleared before this test returns; that
    // happens right after the click.
    TForm2::SetFolderMenuHook([&](const std::wstring& path, HMENU menu) {
        menuFolder = path;
        menuItems = ::GetMenuItemCount(menu);
    });
    RECT place{};
    TreeView_GetItemRect(Tree(), sub, &place, TRUE);
    const POINT centre{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
    // The real cursor is moved to the same point as the click, in screen coordinates, so code that
    // reads the cursor position and code that reads the message agree on the row.
    POINT screen = centre;
    ::ClientToScreen(Tree(), &screen);
    ::SetCursorPos(screen.x, screen.y);
    MouseClick(Tree(), centre, WM_RBUTTONDOWN, WM_RBUTTONUP);
    TForm2::SetFolderMenuHook(nullptr);

    EXPECT_EQ(Lower(menuFolder), Lower(Path("sub")));
    EXPECT_GT(menuItems, 0);
    // The menu belongs to "sub" while the selection and the path field stay on its parent.
    EXPECT_EQ(TreeView_GetSelection(Tree()), item);
    EXPECT_EQ(Lower(Text(Form2->Control(TForm2::Edit1))), Lower(Path()));
}

} // namespace
} // namespace fendrel::test
