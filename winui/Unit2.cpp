/*
 * Fills a tree with the shell's folders one branch at a time: each node owns a Folder holding its
 * absolute item id list, and its children are listed when it is first expanded. A new selection
 * writes its path into Edit1 and moves the shell's change notice to that folder; when a notice
 * arrives, the selected branch is emptied and listed afresh. Confirming hands Edit1's text to
 * folderChosen if the node has a file system path, then hides the window. The window and controls_
 * must exist before the tree is touched, as the methods reach it through Control.
 */
#include "winui/Unit2.h"

#include "pages/Texts.h"
#include "winui/Form.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <vector>

TForm2* Form2 = nullptr;

namespace {

using fendrel::winui::ComPtr;
using fendrel::winui::ControlPlan;
using fendrel::winui::Kind;
using fendrel::winui::Tahoma;

constexpr POINT kDesignedPlace{314, 189};
// The constructor writes the same 337 by 323 out in its CreateForm call, while a DPI change uses
// this constant, so the two must be changed together.
constexpr SIZE kClientSize{337, 323};
constexpr int kIndent = 19;
// Sent by the shell when the watched folder changes.
constexpr UINT kShellChanged = WM_APP + 42;
constexpr LONG kWatchedEvents = SHCNE_MKDIR | SHCNE_RMDIR | SHCNE_RENAMEFOLDER | SHCNE_UPDATEDIR | SHCNE_DRIVEADD |
                                SHCNE_DRIVEREMOVED | SHCNE_MEDIAINSERTED | SHCNE_MEDIAREMOVED;

// In tab order: the tree, the path, OK.
const std::array kLayout{
    ControlPlan{"ShellTreeView1", TForm2::ShellTreeView1, 0, Kind::TreeView, L"", 9, 32, 321, 249, Tahoma(11)},
    ControlPlan{"Edit1", TForm2::Edit1, 0, Kind::ReadOnlyEdit, L"", 9, 8, 320, 21, Tahoma(11)},
    ControlPlan{"Button1", TForm2::Button1, 0, Kind::DefaultButton, L"", 124, 288, 92, 25, Tahoma(11)},
};

struct ItemIdListDeleter {
    void operator()(LPITEMIDLIST list) const { ::CoTaskMemFree(list); }
};
using ItemIdList = std::unique_ptr<ITEMIDLIST, ItemIdListDeleter>;

std::function<void(const std::wstring&, HMENU)>& FolderMenuHook() {
    static std::function<void(const std::wstring&, HMENU)> hook;
    return hook;
}

// A name the shell gives for an item, or empty text.
std::wstring ShellName(LPCITEMIDLIST item, SIGDN kind) {
    PWSTR name = nullptr;
    if (FAILED(::SHGetNameFromIDList(item, kind, &name))) {
        return {};
    }
    std::wstring text(name);
    ::CoTaskMemFree(name);
    return text;
}

// The path rule: the parsing name relative to the desktop, or the display name when that is a
// class identifier.
std::wstring PathOf(LPCITEMIDLIST item) {
    const std::wstring parsingName = ShellName(item, SIGDN_DESKTOPABSOLUTEPARSING);
    if (parsingName.starts_with(L"::{")) {
        return ShellName(item, SIGDN_NORMALDISPLAY);
    }
    return parsingName;
}

ComPtr<IShellFolder> BindToFolder(LPCITEMIDLIST item) {
    ComPtr<IShellFolder> desktop;
    ::SHGetDesktopFolder(desktop.Put());
    // An empty list stands for the desktop itself, which is already at hand and cannot be bound to
    // as its own child. For other items a failed bind is not reported here; ListChildren tests the
    // pointer it gets.
    if (item->mkid.cb == 0) {
        return desktop;
    }
    ComPtr<IShellFolder> folder;
    desktop->BindToObject(item, nullptr, IID_IShellFolder, folder.PutVoid());
    return folder;
}

} // namespace

// What a node of the tree stands for; owned by its node and freed with it.
struct TForm2::Folder {
    ItemIdList absolute;
    // Set by ListChildren and cleared by RefreshSelectedBranch. While it is true, expanding the
    // node does not list again, which would add each child a second time.
    bool listed = false;
};

TForm2::TForm2(HWND mainWindow) {
    constexpr const wchar_t* kClassName = L"TForm2";
    fendrel::winui::RegisterFormClass(kClassName, fendrel::winui::FormProcedure<TForm2>);
    // A fixed dialog frame; the title bar carries the system menu and its close button only.
    fendrel::winui::CreateForm(kClassName, fendrel::winui::Wide(fendrel::pages::kFolderChooserCaption).c_str(),
                               WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN,
                               WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kDesignedPlace.x, kDesignedPlace.y, 337,
                               323, this, mainWindow);
    controls_ = std::make_unique<fendrel::winui::ControlSet>(window_, kLayout);
    controls_->ApplyTexts(fendrel::pages::FolderChooserTexts());
    const HWND tree = Control(ShellTreeView1);
    TreeView_SetIndent(tree, controls_->Scaled(kIndent));
    // The shell's own list of small icons, shared by every program: never destroyed here.
    SHFILEINFOW info{};
    const auto icons = reinterpret_cast<HIMAGELIST>(
        ::SHGetFileInfoW(L"C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    TreeView_SetImageList(tree, icons, TVSIL_NORMAL);
    LPITEMIDLIST computer = nullptr;
    if (SUCCEEDED(::SHGetSpecialFolderLocation(window_, CSIDL_DRIVES, &computer))) {
        const HTREEITEM root = AddFolder(TVI_ROOT, computer);
        // Expanding sends TVN_ITEMEXPANDING, and OnNotify answers it by calling ListChildren, so
        // the first level is filled here.
        TreeView_Expand(tree, root, TVE_EXPAND);
        TreeView_SelectItem(tree, root);
        // OnNotify ignores selection changes while filling_ is true, so the watch is started by
        // hand and Edit1 is not given a path here.
        WatchSelectedFolder();
    }
    filling_ = false;
}

TForm2::~TForm2() {
    if (watch_ != 0) {
        ::SHChangeNotifyDeregister(watch_);
    }
    ::DestroyWindow(window_);
}

void TForm2::SetFolderMenuHook(std::function<void(const std::wstring&, HMENU)> hook) {
    FolderMenuHook() = std::move(hook);
}

void TForm2::Show() {
    ::ShowWindow(window_, SW_SHOW);
    ::SetForegroundWindow(window_);
    ::BringWindowToTop(window_);
}

// Takes ownership of `absolute`.
HTREEITEM TForm2::AddFolder(HTREEITEM parent, LPITEMIDLIST absolute) {
    auto folder = std::make_unique<Folder>(Folder{ItemIdList(absolute)});
    SHFILEINFOW info{};
    // With SHGFI_ATTR_SPECIFIED this field is also input: only the sub-folder attribute is asked
    // for, which spares the shell working out the others.
    info.dwAttributes = SFGAO_HASSUBFOLDER;
    ::SHGetFileInfoW(reinterpret_cast<LPCWSTR>(absolute), 0, &info, sizeof info,
                     SHGFI_PIDL | SHGFI_DISPLAYNAME | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_ATTRIBUTES |
                         SHGFI_ATTR_SPECIFIED);
    SHFILEINFOW open{};
    ::SHGetFileInfoW(reinterpret_cast<LPCWSTR>(absolute), 0, &open, sizeof open,
                     SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_OPENICON);
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_PARAM;
    insert.item.pszText = info.szDisplayName;
    insert.item.iImage = info.iIcon;
    insert.item.iSelectedImage = open.iIcon;
    // A 1 gives the node its expand button before it has any child node, and that is what lets the
    // listing wait until the user expands it.
    insert.item.cChildren = (info.dwAttributes & SFGAO_HASSUBFOLDER) != 0 ? 1 : 0;
    insert.item.lParam = reinterpret_cast<LPARAM>(folder.get());
    const HTREEITEM item = TreeView_InsertItem(Control(ShellTreeView1), &insert);
    // If the insertion fails, the unique_ptr still owns the Folder and frees it together with the
    // item id list.
    if (item != nullptr) {
        folder.release(); // the node owns it now (TVN_DELETEITEM)
    }
    return item;
}

// Reads back the pointer AddFolder stored in the node. It is borrowed and dies with the node, and
// callers use it without a null test, so the item must be a live one.
TForm2::Folder* TForm2::FolderAt(HTREEITEM item) const {
    TVITEMW facts{};
    facts.mask = TVIF_PARAM;
    facts.hItem = item;
    TreeView_GetItem(Control(ShellTreeView1), &facts);
    return reinterpret_cast<Folder*>(facts.lParam);
}

HTREEITEM TForm2::SelectedItem() const {
    return TreeView_GetSelection(Control(ShellTreeView1));
}

// Folders only, and no hidden ones, in the shell's own order.
void TForm2::ListChildren(HTREEITEM item) {
    Folder* folder = FolderAt(item);
    // Set before the enumeration, so a branch that cannot be read is not tried again at each
    // expansion, only after a refresh.
    folder->listed = true;
    const ComPtr<IShellFolder> shellFolder = BindToFolder(folder->absolute.get());
    ComPtr<IEnumIDList> children;
    if (!shellFolder || shellFolder->EnumObjects(window_, SHCONTF_FOLDERS, children.Put()) != S_OK || !children) {
        return;
    }
    std::vector<ItemIdList> found;
    LPITEMIDLIST child = nullptr;
    while (children->Next(1, &child, nullptr) == S_OK) {
        ItemIdList relative(child);
        // Goes in as the attributes asked for and comes back as those the item has. An ordinary
        // folder returns SFGAO_FOLDER alone and is kept; a zip file returns SFGAO_STREAM as well
        // and is dropped.
        SFGAOF attributes = SFGAO_FOLDER | SFGAO_STREAM | SFGAO_HIDDEN;
        LPCITEMIDLIST asked = relative.get();
        shellFolder->GetAttributesOf(1, &asked, &attributes);
        // A zip file is a folder to the shell, and a file to the user.
        if ((attributes & SFGAO_FOLDER) != 0 && (attributes & (SFGAO_STREAM | SFGAO_HIDDEN)) == 0) {
            found.push_back(std::move(relative));
        }
    }
    std::sort(found.begin(), found.end(), [&](const ItemIdList& left, const ItemIdList& right) {
        // CompareIDs puts its answer in the low 16 bits as a signed number. When left comes first
        // these may be 0xFFFF, which is 65535 as HRESULT_CODE gives it and -1 after the cast to
        // short.
        return static_cast<short>(HRESULT_CODE(shellFolder->CompareIDs(0, left.get(), right.get()))) < 0;
    });
    for (const ItemIdList& relative : found) {
        AddFolder(item, ::ILCombine(folder->absolute.get(), relative.get()));
    }
    // The attribute read in AddFolder can promise sub-folders that were all filtered out above,
    // say hidden ones; the expand button is then taken away.
    if (found.empty()) {
        TVITEMW facts{};
        facts.mask = TVIF_CHILDREN;
        facts.hItem = item;
        facts.cChildren = 0;
        TreeView_SetItem(Control(ShellTreeView1), &facts);
    }
}

std::wstring TForm2::SelectedFolderPath() const {
    const HTREEITEM item = SelectedItem();
    return item == nullptr ? std::wstring() : PathOf(FolderAt(item)->absolute.get());
}

void TForm2::ShellTreeView1Click() {
    fendrel::winui::SetWindowText(Control(Edit1), SelectedFolderPath());
}

// A node that is no folder of the file system (the computer) gives Step 3 nothing.
void TForm2::Button1Click() {
    const HTREEITEM item = SelectedItem();
    wchar_t path[MAX_PATH] = {};
    // The buffer only serves to test whether the node has a place in the file system; what is
    // handed on is the text of Edit1. The window is hidden afterwards in either case.
    if (item != nullptr && ::SHGetPathFromIDListW(FolderAt(item)->absolute.get(), path) && folderChosen) {
        folderChosen(fendrel::winui::WindowText(Control(Edit1)));
    }
    ::ShowWindow(window_, SW_HIDE);
}

void TForm2::FormClose() {
    Button1Click();
}

// The selected folder (not its sub-folders) is watched; a change lists its branch anew.
void TForm2::WatchSelectedFolder() {
    if (watch_ != 0) {
        ::SHChangeNotifyDeregister(watch_);
        watch_ = 0;
    }
    const HTREEITEM item = SelectedItem();
    if (item == nullptr) {
        return;
    }
    SHChangeNotifyEntry entry{FolderAt(item)->absolute.get(), FALSE};
    // SHCNRF_NewDelivery passes the event in shared memory, which is why the kShellChanged case
    // has to lock and unlock it. A return of 0 means failure and reads as no watch.
    watch_ = ::SHChangeNotifyRegister(window_, SHCNRF_ShellLevel | SHCNRF_InterruptLevel | SHCNRF_NewDelivery,
                                      kWatchedEvents, kShellChanged, 1, &entry);
}

void TForm2::RefreshSelectedBranch() {
    const HWND tree = Control(ShellTreeView1);
    const HTREEITEM item = SelectedItem();
    if (item == nullptr) {
        return;
    }
    const bool expanded = (TreeView_GetItemState(tree, item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
    // TVE_COLLAPSERESET deletes the child nodes, each freeing its Folder through TVN_DELETEITEM,
    // and makes the tree send TVN_ITEMEXPANDING again on the next expansion. The node itself
    // stays, and so does the selection.
    TreeView_Expand(tree, item, TVE_COLLAPSE | TVE_COLLAPSERESET);
    FolderAt(item)->listed = false;
    TVITEMW facts{};
    facts.mask = TVIF_CHILDREN;
    facts.hItem = item;
    // An earlier empty listing may have left 0 here; 1 lets the node be expanded again until the
    // new listing decides.
    facts.cChildren = 1;
    TreeView_SetItem(tree, &facts);
    if (expanded) {
        TreeView_Expand(tree, item, TVE_EXPAND);
    } else {
        ListChildren(item); // to learn whether it still has sub-folders
        // The children were listed only to settle the expand button, so they are dropped and the
        // flag is cleared for the next real expansion.
        TreeView_Expand(tree, item, TVE_COLLAPSE | TVE_COLLAPSERESET);
        FolderAt(item)->listed = false;
    }
}

// The shell's own context menu of the folder under the pointer; the selection stays.
void TForm2::ShowFolderMenu(HTREEITEM item, POINT screen) {
    const LPCITEMIDLIST absolute = FolderAt(item)->absolute.get();
    ComPtr<IShellFolder> parent;
    LPCITEMIDLIST child = nullptr;
    if (FAILED(::SHBindToParent(absolute, IID_IShellFolder, parent.PutVoid(), &child))) {
        return;
    }
    ComPtr<IContextMenu> menu;
    if (FAILED(parent->GetUIObjectOf(window_, 1, &child, IID_IContextMenu, nullptr, menu.PutVoid()))) {
        return;
    }
    const HMENU popup = ::CreatePopupMenu();
    // Ids start at 1 because TrackPopupMenuEx returns 0 when the user picks nothing.
    constexpr UINT kFirstCommand = 1;
    if (SUCCEEDED(menu->QueryContextMenu(popup, 0, kFirstCommand, 0x7FFF, CMF_NORMAL))) {
        if (FolderMenuHook()) {
            FolderMenuHook()(PathOf(absolute), popup);
        } else if (const UINT command = ::TrackPopupMenuEx(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x,
                                                           screen.y, window_, nullptr)) {
            CMINVOKECOMMANDINFO invoke{};
            invoke.cbSize = sizeof invoke;
            invoke.hwnd = window_;
            // The shell wants the offset from the first id: a returned 5 becomes verb 4, and 1
            // becomes 0.
            invoke.lpVerb = MAKEINTRESOURCEA(command - kFirstCommand);
            invoke.nShow = SW_SHOWNORMAL;
            menu->InvokeCommand(&invoke);
        }
    }
    ::DestroyMenu(popup);
}

LRESULT TForm2::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The constructor never assigns window_; it relies on a message that arrives during CreateForm
    // to set it here.
    window_ = window;
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == Button1) {
            Button1Click();
        } else if (LOWORD(wParam) == IDCANCEL) {
            FormClose(); // Escape closes the window, which confirms like OK
        }
        return 0;
    case DM_GETDEFID:
        return MAKELRESULT(Button1, DC_HASDEFID);
    case WM_NOTIFY:
        return OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_CLOSE:
        FormClose();
        return 0;
    case WM_DPICHANGED:
        fendrel::winui::FollowDpiChange(window_, *controls_, kClientSize, wParam, lParam);
        TreeView_SetIndent(Control(ShellTreeView1), controls_->Scaled(kIndent));
        return 0;
    case kShellChanged: {
        PIDLIST_ABSOLUTE* items = nullptr;
        LONG event = 0;
        if (const HANDLE lock = ::SHChangeNotification_Lock(reinterpret_cast<HANDLE>(wParam),
                                                            static_cast<DWORD>(lParam), &items, &event)) {
            ::SHChangeNotification_Unlock(lock);
        }
        RefreshSelectedBranch();
        return 0;
    }
    default:
        return ::DefWindowProcW(window_, message, wParam, lParam);
    }
}

LRESULT TForm2::OnNotify(const NMHDR& notification) {
    if (notification.idFrom != ShellTreeView1) {
        return 0;
    }
    const auto& change = reinterpret_cast<const NMTREEVIEWW&>(notification);
    switch (notification.code) {
    case TVN_ITEMEXPANDINGW:
        if ((change.action & TVE_EXPAND) != 0 && !FolderAt(change.itemNew.hItem)->listed) {
            ListChildren(change.itemNew.hItem);
        }
        return FALSE;
    case TVN_SELCHANGEDW:
        if (!filling_) {
            ShellTreeView1Click();
            WatchSelectedFolder();
        }
        return 0;
    case TVN_DELETEITEMW:
        // Takes back the pointer AddFolder released to the node; this is the one place where a
        // node's Folder is freed.
        delete reinterpret_cast<Folder*>(change.itemOld.lParam);
        return 0;
    case NM_RCLICK: {
        POINT screen;
        ::GetCursorPos(&screen);
        TVHITTESTINFO hit{};
        hit.pt = screen;
        ::ScreenToClient(notification.hwndFrom, &hit.pt);
        if (const HTREEITEM item = TreeView_HitTest(notification.hwndFrom, &hit);
            item != nullptr && (hit.flags & TVHT_ONITEM) != 0) {
            ShowFolderMenu(item, screen);
        }
        return TRUE; // the selection does not move
    }
    default:
        return 0;
    }
}
