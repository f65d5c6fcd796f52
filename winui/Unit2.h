#pragma once
// The folder chooser: the shell's tree of the computer's folders; OK, Escape and the title
// bar's close tell the path of the selected folder (folderChosen).

#include "winui/Controls.h"

#include <shlobj.h>

#include <functional>
#include <memory>
#include <string>

class TForm2 {
public:
    // Control ids, named as the layout names them; from 100, clear of the dialog ids (IDOK, IDCANCEL).
    enum Id : int { ShellTreeView1 = 100, Edit1, Button1 };

    // Owned by `mainWindow`, so that it stays in front of it.
    explicit TForm2(HWND mainWindow);
    ~TForm2();
    TForm2(const TForm2&) = delete;
    TForm2& operator=(const TForm2&) = delete;

    HWND Handle() const { return window_; }

    // The window's procedure (through FormProcedure): one switch on the message.
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND Control(Id id) const { return (*controls_)[id]; }

    // Made visible and brought to the front, where it was last.
    void Show();

    // Every change of the tree's selection, by mouse or keyboard: the path into Edit1.
    void ShellTreeView1Click();
    void Button1Click();
    void FormClose();

    // The selected folder's parsing name (a file system folder's full path); the display name
    // when that name is a class identifier ("::{...}", the computer); empty when nothing is selected.
    std::wstring SelectedFolderPath() const;

    // Told the path on confirmation, when the selected node is a folder of the file system.
    std::function<void(const std::wstring&)> folderChosen;

    // Tests put a function here to receive the shell's context menu of the folder right-clicked
    // (its path and the filled menu) instead of showing it; empty restores the menu.
    static void SetFolderMenuHook(std::function<void(const std::wstring&, HMENU)> hook);

private:
    struct Folder;

    LRESULT OnNotify(const NMHDR& notification);
    HTREEITEM AddFolder(HTREEITEM parent, LPITEMIDLIST absolute);
    void ListChildren(HTREEITEM item);
    void RefreshSelectedBranch();
    void WatchSelectedFolder();
    void ShowFolderMenu(HTREEITEM item, POINT screen);
    Folder* FolderAt(HTREEITEM item) const;
    HTREEITEM SelectedItem() const;

    HWND window_ = nullptr;
    std::unique_ptr<fendrel::winui::ControlSet> controls_;
    ULONG watch_ = 0;
    bool filling_ = true;
};

extern TForm2* Form2;
