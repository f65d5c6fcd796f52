#include "winui/Unit1.h"

#include "engine/Error.h"
#include "pages/Texts.h"
#include "winui/Form.h"
#include "winui/Pictures.h"
#include "winui/Unit2.h"
#include "winui/Unit3.h"
#include "winui/Unit4.h"

#include <commctrl.h>
#include <uxtheme.h>
#include <vsstyle.h>
#include <windowsx.h>

#include <algorithm>
#include <array>
#include <span>
#include <stdexcept>
#include <vector>

TForm1* Form1 = nullptr;

namespace {

using fendrel::winui::ControlPlan;
using fendrel::winui::Disabled;
using fendrel::winui::Hidden;
using fendrel::winui::Kind;
using fendrel::winui::kWindowFont;
using fendrel::winui::Tahoma;
using fendrel::winui::Wide;
using Id = TForm1::Id;

constexpr POINT kDesignedPlace{345, 190};
// Posted when the focus leaves Step 1's field.
constexpr UINT kStepOneLeft = WM_APP + 44;
constexpr SIZE kClientSize{559, 378};
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kSkyBlue = RGB(166, 202, 240);

COLORREF ColourOf(const fendrel::pages::Rgb& colour) {
    return RGB(colour.red, colour.green, colour.blue);
}

// SpinEdit1's arrows, at its field's right edge.
constexpr int kArrowsWidth = 17;

Kind KindOf(const fendrel::pages::LayoutRow& row) {
    using fendrel::pages::ControlKind;
    switch (row.kind) {
    case ControlKind::Panel:
        return Kind::Panel;
    case ControlKind::Picture:
        return Kind::Picture;
    case ControlKind::LineBevel:
        return Kind::LineBevel;
    case ControlKind::Label:
        return Kind::Label;
    case ControlKind::Edit:
    case ControlKind::SpinBox:
        return Kind::Edit;
    case ControlKind::ReadOnlyEdit:
        return Kind::ReadOnlyEdit;
    case ControlKind::Memo:
        return Kind::Memo;
    case ControlKind::Button:
        // The system draws a push button's text in its own colour; one of another colour is drawn here.
        return row.colour == fendrel::pages::kBlackText ? Kind::Button : Kind::ColouredButton;
    case ControlKind::DefaultButton:
        return Kind::DefaultButton;
    case ControlKind::CheckBox:
        return Kind::CheckBox;
    case ControlKind::GroupBox:
        return Kind::GroupBox;
    case ControlKind::ProgressBar:
        return Kind::ProgressBar;
    }
    throw std::logic_error("unknown kind of control");
}

fendrel::winui::FontSpec FontOf(const fendrel::pages::FontLook& font) {
    if (font.face == "Tahoma") {
        return Tahoma(font.height, font.bold, font.italic);
    }
    if (font.face != fendrel::pages::kWindowFont.face) {
        throw std::logic_error("a font the window does not know");
    }
    return {kWindowFont.face, font.height, font.bold, font.italic};
}

// A memo's lines end in CR LF.
std::wstring ShownText(const fendrel::pages::LayoutRow& row) {
    std::wstring text;
    for (const wchar_t character : Wide(row.text)) {
        if (character == L'\n' && row.kind == fendrel::pages::ControlKind::Memo) {
            text += L'\r';
        }
        text += character;
    }
    return text;
}

// The main window's controls as the layout table gives them, with the arrows of the share field
// after it; built once, as the table never changes.
std::span<const ControlPlan> Layout() {
    static const std::vector<std::wstring> texts = [] {
        std::vector<std::wstring> shown;
        for (const fendrel::pages::LayoutRow& row : fendrel::pages::kMainWindowLayout) {
            shown.push_back(ShownText(row));
        }
        return shown;
    }();
    static const std::vector<ControlPlan> plans = [] {
        std::vector<ControlPlan> made;
        for (const fendrel::pages::LayoutRow& row : fendrel::pages::kMainWindowLayout) {
            const int id = fendrel::winui::MainWindowId(row.name);
            const int within = row.parent.empty() ? 0 : fendrel::winui::MainWindowId(row.parent);
            unsigned flags = fendrel::winui::None;
            if ((row.laidOut & fendrel::pages::Hidden) != 0) {
                flags |= Hidden;
            }
            if ((row.laidOut & fendrel::pages::Disabled) != 0) {
                flags |= Disabled;
            }
            const fendrel::pages::Place& place = fendrel::pages::DrawnPlace(row);
            made.push_back(
                ControlPlan{row.name.data(), id, within, KindOf(row),
                            texts[static_cast<std::size_t>(id - fendrel::winui::kFirstControlId)].c_str(),
                            place.left, place.top, place.width, place.height, FontOf(row.font), flags});
            if (row.kind == fendrel::pages::ControlKind::SpinBox) {
                made.push_back(ControlPlan{"UpDown1", Id::UpDown1, within, Kind::UpDown, L"",
                                           place.left + place.width, place.top, kArrowsWidth, place.height,
                                           FontOf(row.font), flags});
            }
        }
        return made;
    }();
    return plans;
}

// The layout table's row of a control; none for the share field's arrows.
const fendrel::pages::LayoutRow* RowOf(int id) {
    const auto row = static_cast<std::size_t>(id - fendrel::winui::kFirstControlId);
    return id >= fendrel::winui::kFirstControlId && row < fendrel::pages::kMainWindowLayout.size()
               ? &fendrel::pages::kMainWindowLayout[row]
               : nullptr;
}

std::wstring FilterOf(const fendrel::pages::FileDialogText& dialog) {
    std::wstring filter;
    for (const fendrel::pages::FilterEntry& entry : dialog.filter) {
        filter += Wide(entry.name) + L'\0' + Wide(entry.pattern) + L'\0';
    }
    return filter;
}

fendrel::winui::TFileDialog FileDialog(fendrel::winui::DialogKind kind,
                                       const fendrel::pages::FileDialogText& text) {
    return fendrel::winui::TFileDialog(kind, Wide(text.title), FilterOf(text));
}

// A click in the name field comes from the field itself.
LRESULT CALLBACK NameFieldProcedure(HWND field, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                    DWORD_PTR form) {
    if (message == WM_LBUTTONUP) {
        reinterpret_cast<TForm1*>(form)->Edit4Click();
    }
    return ::DefSubclassProc(field, message, wParam, lParam);
}

// A page while its job runs: every control locked but the Reset button, which reads "Cancel".
// The bar's group (the bar, the status, "Please wait....") stays as it is, so that what the job
// tells is drawn in full colour. All comes back as it was on every way out.
class PageLock {
public:
    // The focus waits on Cancel meanwhile, so that Escape, Enter and Space stop the job.
    PageLock(HWND page, HWND resetButton, std::vector<HWND> progressGroup)
        : resetButton_(resetButton), kept_(std::move(progressGroup)),
          resetText_(fendrel::winui::WindowText(resetButton)), focus_(::GetFocus()) {
        kept_.push_back(resetButton_);
        ::SetFocus(resetButton_);
        for (HWND control = ::GetWindow(page, GW_CHILD); control != nullptr;
             control = ::GetWindow(control, GW_HWNDNEXT)) {
            Lock(control);
        }
        fendrel::winui::SetWindowText(resetButton_, Wide(fendrel::pages::kCancelCaption));
    }
    ~PageLock() {
        fendrel::winui::SetWindowText(resetButton_, resetText_);
        for (HWND control : locked_) {
            ::EnableWindow(control, TRUE);
        }
        if (focus_ != nullptr && ::GetFocus() == resetButton_) {
            ::SetFocus(focus_);
        }
    }
    PageLock(const PageLock&) = delete;
    PageLock& operator=(const PageLock&) = delete;

private:
    // Controls locked already (Step 2 before a file is chosen) are left as they are.
    void Lock(HWND control) {
        if (std::find(kept_.begin(), kept_.end(), control) != kept_.end()) {
            return;
        }
        if (::IsChild(control, resetButton_)) {
            for (HWND inner = ::GetWindow(control, GW_CHILD); inner != nullptr;
                 inner = ::GetWindow(inner, GW_HWNDNEXT)) {
                Lock(inner);
            }
        } else if (::IsWindowEnabled(control)) {
            ::EnableWindow(control, FALSE);
            locked_.push_back(control);
        }
    }

    HWND resetButton_;
    std::vector<HWND> kept_;
    std::wstring resetText_;
    HWND focus_;
    std::vector<HWND> locked_;
};

// The busy pointer over the main window for as long as the object lives: the arrow with the
// hourglass, since the window still answers (Cancel) while a job runs.
class BusyCursor {
public:
    explicit BusyCursor(bool& busy) : busy_(busy) {
        busy_ = true;
        ::SetCursor(::LoadCursorW(nullptr, IDC_APPSTARTING));
    }
    ~BusyCursor() {
        busy_ = false;
        ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool& busy_;
};

} // namespace

TForm1::TForm1()
    : OpenDialog1(FileDialog(fendrel::winui::DialogKind::Open, fendrel::pages::kOpenDialog1)),
      OpenDialog2(FileDialog(fendrel::winui::DialogKind::Open, fendrel::pages::kOpenDialog2)),
      SaveDialog1(FileDialog(fendrel::winui::DialogKind::Save, fendrel::pages::kSaveDialog1)),
      white_(::CreateSolidBrush(kWhite)), skyBlue_(::CreateSolidBrush(kSkyBlue)),
      banner_(fendrel::winui::LoadBanner()) {
    constexpr const wchar_t* kClassName = L"TForm1";
    fendrel::winui::RegisterFormClass(kClassName, fendrel::winui::FormProcedure<TForm1>);
    // A single fixed border: the system menu and a minimize button, no maximize button.
    fendrel::winui::CreateForm(kClassName, Wide(fendrel::pages::kWelcomeCaption).c_str(),
                               WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN,
                               WS_EX_CONTROLPARENT | WS_EX_ACCEPTFILES, kDesignedPlace.x, kDesignedPlace.y,
                               kClientSize.cx, kClientSize.cy, this);
    controls_ = std::make_unique<fendrel::winui::ControlSet>(window_, Layout());
    controls_->AddToolTips(fendrel::pages::MainWindowTips());
    ShowRecoveryShareField();
    ShowSplitFields(splitPage_.Initial());
    ::SetWindowSubclass(Control(Edit4), NameFieldProcedure, 0, reinterpret_cast<DWORD_PTR>(this));
    ::SendMessageW(Control(Edit8), EM_SETLIMITTEXT, 0, 0);
}

TForm1::~TForm1() {
    ::RemoveWindowSubclass(Control(Edit4), NameFieldProcedure, 0);
    ::DestroyWindow(window_);
}

void TForm1::Show() {
    ::ShowWindow(window_, SW_SHOW);
    ::SetForegroundWindow(window_);
    FormShow();
}

void TForm1::OpenNamedFiles(const std::vector<std::string>& paths) {
    if (const auto action = fendrel::pages::ClassifyNamedFiles(paths)) {
        TakeDrop(*action);
    }
}

LRESULT TForm1::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    window_ = window;
    switch (message) {
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_NOTIFY:
        return OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
    case DM_GETDEFID: {
        // Enter with Shift or Ctrl held presses nothing (Alt+Enter never comes here).
        if (::GetKeyState(VK_SHIFT) < 0 || ::GetKeyState(VK_CONTROL) < 0) {
            return 0;
        }
        const Page page = VisiblePage();
        const Id button = page == Page::Split ? Button1 : page == Page::Combine ? Button12 : Button4;
        return MAKELRESULT(button, DC_HASDEFID);
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
        return Colours(reinterpret_cast<HDC>(wParam), ::GetDlgCtrlID(reinterpret_cast<HWND>(lParam)));
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        fendrel::winui::DrawStretched(item.hDC, item.rcItem, banner_.get());
        return TRUE;
    }
    case fendrel::winui::kPanelClicked: {
        OnPanelClicked(reinterpret_cast<HWND>(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    }
    case WM_SETCURSOR:
        if (busy_ && LOWORD(lParam) == HTCLIENT) {
            ::SetCursor(::LoadCursorW(nullptr, IDC_APPSTARTING));
            return TRUE;
        }
        break;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_MINIMIZE) {
            RememberFocus();
        }
        break;
    case WM_ACTIVATE:
        // The focus comes back to where it was when the window was left, or minimised.
        if (LOWORD(wParam) == WA_INACTIVE) {
            RememberFocus();
        } else if (GiveFocusBack()) {
            return 0;
        }
        break;
    case WM_SETFOCUS:
        // The system gives the focus to the window itself (after a box, back from the task bar):
        // it passes on to the control that had it.
        if (GiveFocusBack()) {
            return 0;
        }
        break;
    case WM_SIZE:
        if (wParam == SIZE_RESTORED && (::GetFocus() == window_ || ::GetFocus() == nullptr)) {
            GiveFocusBack();
        }
        break;
    case WM_DPICHANGED:
        fendrel::winui::FollowDpiChange(window_, *controls_, kClientSize, wParam, lParam);
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    case kStepOneLeft:
        if (!busy_ && ::IsChild(window_, ::GetFocus())) {
            TakeTypedSource();
        }
        return 0;
    case WM_DROPFILES:
        OnDropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(window_, message, wParam, lParam);
}

// Files dropped from the shell, anywhere on the window.
void TForm1::OnDropFiles(HDROP drop) {
    std::vector<std::string> paths;
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT index = 0; index < count; ++index) {
        std::wstring path(::DragQueryFileW(drop, index, nullptr, 0) + 1, L'\0');
        path.resize(::DragQueryFileW(drop, index, path.data(), static_cast<UINT>(path.size())));
        paths.push_back(fendrel::winui::Utf8(path));
    }
    ::DragFinish(drop);
    if (job_.IsRunning()) {
        return;
    }
    const Page page = VisiblePage();
    TakeDrop(fendrel::pages::ClassifyDrop(paths, page == Page::Split     ? fendrel::pages::Page::Split
                                                 : page == Page::Combine ? fendrel::pages::Page::Combine
                                                                         : fendrel::pages::Page::Welcome));
}

void TForm1::TakeDrop(const fendrel::pages::DropAction& drop) {
    using Kind = fendrel::pages::DropAction::Kind;
    switch (drop.kind) {
    case Kind::Refuse:
        fendrel::winui::ShowMessage(Wide(drop.text));
        return;
    case Kind::SplitSource:
        if (VisiblePage() != Page::Split) {
            Button4Click();
        }
        fendrel::winui::ShowingErrors([&] { UseSource(drop.path); });
        return;
    case Kind::FirstPiece:
        if (VisiblePage() != Page::Combine) {
            Button5Click();
        }
        fendrel::winui::ShowingErrors([&] { UseFirstPiece(drop.path); });
        return;
    }
}

void TForm1::OnCommand(int id, int code) {
    // Escape: the running job's Cancel.
    if (id == IDCANCEL) {
        if (job_.IsRunning()) {
            job_.Cancel();
        }
        return;
    }
    if (id == Edit5 && code == EN_KILLFOCUS) {
        fendrel::winui::ShowingErrors([this] { TakeTypedFirstPiece(); });
        return;
    }
    // Left for another control of this window (not for a box or another program), a path typed
    // into Step 1 is read; asked once the focus has landed.
    if (id == Edit1 && code == EN_KILLFOCUS) {
        ::PostMessageW(window_, kStepOneLeft, 0, 0);
        return;
    }
    if (id == SpinEdit1 && code == EN_KILLFOCUS) {
        KeepRecoveryShare();
        return;
    }
    if ((id == Edit2 || id == SpinEdit1) && code == EN_CHANGE && !showingSplitFields_) {
        ChangeSplitPage([this](fendrel::pages::SplitPageFields& fields) { splitPage_.Refresh(fields); });
        return;
    }
    if (code != BN_CLICKED || id < Panel2) {
        return;
    }
    // A hidden or locked button takes no click, nor Enter for it.
    const HWND button = Control(static_cast<Id>(id));
    if (!::IsWindowVisible(button) || !::IsWindowEnabled(button)) {
        return;
    }
    using Handler = void (TForm1::*)();
    static constexpr std::array<std::pair<Id, Handler>, 19> kHandlers{{
        {Button4, &TForm1::Button4Click},   {Button5, &TForm1::Button5Click},
        {Button6, &TForm1::Button6Click},   {Button14, &TForm1::Button14Click},
        {Button3, &TForm1::Button3Click},   {Button16, &TForm1::Button16Click},
        {Button7, &TForm1::Button7Click},   {CheckBox1, &TForm1::CheckBox1Click},
        {Button15, &TForm1::Button15Click}, {Button1, &TForm1::Button1Click},
        {Button2, &TForm1::Button2Click},   {Button8, &TForm1::Button8Click},
        {Button24, &TForm1::Button24Click}, {Button9, &TForm1::Button9Click},
        {Button10, &TForm1::Button10Click}, {Button12, &TForm1::Button12Click},
        {Button13, &TForm1::Button13Click}, {Button11, &TForm1::Button11Click},
        {Button19, &TForm1::Button19Click},
    }};
    for (const auto& [handlerId, handler] : kHandlers) {
        if (handlerId == id) {
            (this->*handler)();
            return;
        }
    }
}

LRESULT TForm1::OnNotify(const NMHDR& notification) {
    if (notification.idFrom == Button16 && notification.code == NM_CUSTOMDRAW) {
        return DrawColouredButton(*reinterpret_cast<const NMCUSTOMDRAW*>(&notification));
    }
    if (notification.idFrom == UpDown1 && notification.code == UDN_DELTAPOS) {
        StepRecoveryShare(*reinterpret_cast<const NMUPDOWN*>(&notification));
        return TRUE; // the arrows' position is set there
    }
    return 0;
}

// Blue bold text on the system's own push button, unless a high-contrast theme is on.
LRESULT TForm1::DrawColouredButton(const NMCUSTOMDRAW& draw) {
    if (draw.dwDrawStage != CDDS_PREPAINT || fendrel::winui::HighContrast()) {
        return CDRF_DODEFAULT;
    }
    const HWND button = draw.hdr.hwndFrom;
    const bool pushed = (draw.uItemState & CDIS_SELECTED) != 0;
    const bool enabled = ::IsWindowEnabled(button) != FALSE;
    RECT area = draw.rc;
    if (const HTHEME theme = ::IsAppThemed() ? ::OpenThemeData(button, L"BUTTON") : nullptr) {
        const int state = !enabled                       ? PBS_DISABLED
                          : pushed                       ? PBS_PRESSED
                          : (draw.uItemState & CDIS_HOT) ? PBS_HOT
                                                         : PBS_NORMAL;
        ::DrawThemeParentBackground(button, draw.hdc, &area);
        ::DrawThemeBackground(theme, draw.hdc, BP_PUSHBUTTON, state, &area, nullptr);
        ::CloseThemeData(theme);
    } else {
        ::DrawFrameControl(draw.hdc, &area, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));
    }
    const std::wstring text = fendrel::winui::WindowText(button);
    const HGDIOBJ before =
        ::SelectObject(draw.hdc, reinterpret_cast<HFONT>(::SendMessageW(button, WM_GETFONT, 0, 0)));
    ::SetBkMode(draw.hdc, TRANSPARENT);
    ::SetTextColor(draw.hdc, enabled ? ColourOf(RowOf(static_cast<int>(draw.hdr.idFrom))->colour)
                                     : ::GetSysColor(COLOR_GRAYTEXT));
    ::DrawTextW(draw.hdc, text.c_str(), static_cast<int>(text.size()), &area,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    ::SelectObject(draw.hdc, before);
    if ((draw.uItemState & CDIS_FOCUS) != 0) {
        ::InflateRect(&area, -4, -4);
        ::DrawFocusRect(draw.hdc, &area);
    }
    return CDRF_SKIPDEFAULT;
}

// The pages are white with black text, the banner sky blue; the fields that show facts carry
// their colour of meaning on white. Every colour set here comes with its background, and under
// a high-contrast theme the system's pair of window colours stays.
LRESULT TForm1::Colours(HDC dc, int id) {
    if (fendrel::winui::HighContrast()) {
        ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
        ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
    }
    const fendrel::pages::LayoutRow* row = RowOf(id);
    const bool onBanner = row != nullptr && (row->name == "Panel2" || row->parent == "Panel2");
    // The status line's colour changes with the status; every other control's is as laid out.
    const COLORREF text = id == Label22    ? ColourOf(status_.colour)
                          : row != nullptr ? ColourOf(row->colour)
                                           : kBlack;
    ::SetBkColor(dc, onBanner ? kSkyBlue : kWhite);
    ::SetTextColor(dc, text);
    return reinterpret_cast<LRESULT>(onBanner ? skyBlue_.get() : white_.get());
}

// A click on Step 2's frame outside its controls.
void TForm1::OnPanelClicked(HWND panel, POINT point) {
    if (panel != Control(Panel1)) {
        return;
    }
    RECT frame;
    ::GetWindowRect(Control(GroupBox2), &frame);
    ::MapWindowPoints(nullptr, panel, reinterpret_cast<POINT*>(&frame), 2);
    if (::PtInRect(&frame, point) && ::IsWindowEnabled(Control(GroupBox2))) {
        GroupBox2Click();
    }
}

// The main window closing ends the program, whichever other windows are open; during a job,
// only when the user agrees to stop it, and once it has cleaned up.
void TForm1::OnClose() {
    if (job_.IsRunning()) {
        if (fendrel::winui::AskYesNo(Wide(fendrel::pages::kStopAndQuit))) {
            endAfterJob_ = true;
            job_.Cancel();
        }
        return;
    }
    EndProgram();
}

void TForm1::RememberFocus() {
    const HWND focus = ::GetFocus();
    if (focus != nullptr && ::IsChild(window_, focus)) {
        focusBeforeDeactivation_ = focus;
    }
}

bool TForm1::GiveFocusBack() {
    const HWND focus = focusBeforeDeactivation_;
    // A minimised window keeps the focus itself until it is restored.
    if (focus == nullptr || ::IsIconic(window_) || !::IsWindowVisible(focus) || !::IsWindowEnabled(focus)) {
        return false;
    }
    ::SetFocus(focus);
    return true;
}

void TForm1::EndProgram() {
    ::PostQuitMessage(0);
}

void TForm1::TakeFolder(const std::wstring& path) {
    controls_->SetText(Edit3, path);
}

// When the split page is not shown the size still lands; there is just nothing to focus.
void TForm1::TakePieceSize(const std::wstring& bytes) {
    controls_->SetText(Edit2, bytes);
    const HWND field = Control(Edit2);
    if (::IsWindowVisible(field) && ::IsWindowEnabled(field)) {
        ::SetForegroundWindow(window_);
        ::SetFocus(field);
    }
}

void TForm1::FormShow() {
    ::SetFocus(Control(Button4));
}

void TForm1::ShowPage(Page page) {
    const HWND focus = ::GetFocus();
    controls_->SetVisible(Panel1, page == Page::Split);
    controls_->SetVisible(Panel3, page == Page::Welcome);
    controls_->SetVisible(Panel5, page == Page::Combine);
    // The welcome page always offers "Split file..."; elsewhere the focus stays unless it went
    // with the page that was hidden, and then goes to the new page's first field.
    if (page == Page::Welcome) {
        FormShow();
    } else if (focus == nullptr || !::IsWindowVisible(focus)) {
        const HWND panel = Control(page == Page::Split ? Panel1 : Panel5);
        ::SetFocus(::GetNextDlgTabItem(panel, nullptr, FALSE));
    }
}

TForm1::Page TForm1::VisiblePage() const {
    if (::IsWindowVisible(Control(Panel1))) {
        return Page::Split;
    }
    return ::IsWindowVisible(Control(Panel5)) ? Page::Combine : Page::Welcome;
}

// Back to the welcome page: the panels first, then the caption.
void TForm1::ShowWelcomePage() {
    ShowPage(Page::Welcome);
    ::SetWindowTextW(window_, Wide(fendrel::pages::kWelcomeCaption).c_str());
}

std::string TForm1::FieldText(Id field) const {
    return fendrel::winui::Utf8(fendrel::winui::WindowText(Control(field)));
}

// Only what changed is written, so that a field being typed into keeps its caret.
void TForm1::ShowText(Id control, const std::string& text) {
    if (FieldText(control) != text) {
        controls_->SetText(control, Wide(text));
    }
}

fendrel::pages::SplitPageFields TForm1::SplitFields() const {
    fendrel::pages::SplitPageFields fields;
    fields.Edit1 = FieldText(Edit1);
    fields.Edit8 = FieldText(Edit8);
    fields.Edit9 = FieldText(Edit9);
    fields.Edit12 = FieldText(Edit12);
    fields.Edit4 = FieldText(Edit4);
    fields.Edit2 = FieldText(Edit2);
    fields.Edit3 = FieldText(Edit3);
    fields.CheckBox1 = Button_GetCheck(Control(CheckBox1)) == BST_CHECKED;
    fields.SpinEdit1 = FieldText(SpinEdit1);
    fields.PieceCount = FieldText(PieceCount);
    fields.RecoveryReach = FieldText(RecoveryReach);
    return fields;
}

void TForm1::ShowSplitFields(const fendrel::pages::SplitPageFields& fields) {
    showingSplitFields_ = true;
    ShowText(Edit12, fields.Edit12);
    ShowText(Edit8, fields.Edit8);
    ShowText(Edit9, fields.Edit9);
    ShowText(Edit1, fields.Edit1);
    ShowText(Edit4, fields.Edit4);
    ShowText(Edit2, fields.Edit2);
    ShowText(Edit3, fields.Edit3);
    ShowText(SpinEdit1, fields.SpinEdit1);
    ShowText(PieceCount, fields.PieceCount);
    ShowText(RecoveryReach, fields.RecoveryReach);
    showingSplitFields_ = false;
    const fendrel::pages::SplitPageEnabled& enabled = splitPage_.Enabled();
    controls_->SetEnabled(GroupBox2, enabled.GroupBox2);
    controls_->SetEnabled(Label6, enabled.Label6);
    controls_->SetEnabled(Edit2, enabled.Edit2);
    controls_->SetEnabled(Label7, enabled.Label7);
    controls_->SetEnabled(Edit3, enabled.Edit3);
    controls_->SetEnabled(Button7, enabled.Button7);
    controls_->SetEnabled(SpinEdit1, enabled.SpinEdit1);
    controls_->SetEnabled(UpDown1, enabled.SpinEdit1);
}

void TForm1::ChangeSplitPage(const std::function<void(fendrel::pages::SplitPageFields&)>& change) {
    fendrel::pages::SplitPageFields fields = SplitFields();
    change(fields);
    ShowSplitFields(fields);
}

fendrel::pages::CombinePageFields TForm1::CombineFields() const {
    return {FieldText(Edit5), FieldText(Edit6), FieldText(Edit10), FieldText(Edit11), status_};
}

void TForm1::ShowCombineFields(const fendrel::pages::CombinePageFields& fields) {
    ShowText(Edit5, fields.Edit5);
    ShowText(Edit10, fields.Edit10);
    ShowText(Edit11, fields.Edit11);
    ShowText(Edit6, fields.Edit6);
    if (!(fields.Label22 == status_)) {
        status_ = fields.Label22;
        controls_->SetText(Label22, Wide(status_.text));
    }
}

void TForm1::ChangeCombinePage(const std::function<void(fendrel::pages::CombinePageFields&)>& change) {
    fendrel::pages::CombinePageFields fields = CombineFields();
    change(fields);
    ShowCombineFields(fields);
}

// The recovery share field at the default, its arrows within the limits.
void TForm1::ShowRecoveryShareField() {
    ::SendMessageW(Control(UpDown1), UDM_SETRANGE32, fendrel::pages::kRecoveryShareLeast,
                   fendrel::pages::kRecoveryShareMost);
    ::SendMessageW(Control(UpDown1), UDM_SETPOS32, 0, fendrel::pages::kRecoveryShareDefault);
    controls_->SetText(SpinEdit1, Wide(fendrel::pages::RecoveryShareText(fendrel::pages::kRecoveryShareDefault)));
}

// An arrow steps from the share in the field as typed, or from the arrows' own position while
// the field holds no share, and writes the new share with its suffix, within the limits.
void TForm1::StepRecoveryShare(const NMUPDOWN& step) {
    int share = step.iPos;
    try {
        share = fendrel::pages::ReadRecoveryShare({true, FieldText(SpinEdit1)});
    } catch (const fendrel::Error&) {
        // Not a share (yet): the arrows' position stands.
    }
    share =
        std::clamp(share + step.iDelta, fendrel::pages::kRecoveryShareLeast, fendrel::pages::kRecoveryShareMost);
    ::SendMessageW(Control(UpDown1), UDM_SETPOS32, 0, share);
    controls_->SetText(SpinEdit1, Wide(fendrel::pages::RecoveryShareText(share)));
}

// The share field goes back to its last share (the arrows' position) when left with one it
// cannot take (0, empty, 101): a balloon beside it says so, and what it takes.
void TForm1::KeepRecoveryShare() {
    const std::string typed = FieldText(SpinEdit1);
    try {
        const int share = fendrel::pages::ReadRecoveryShare({true, typed});
        ::SendMessageW(Control(UpDown1), UDM_SETPOS32, 0, share);
    } catch (const fendrel::Error&) {
        const int kept = static_cast<int>(::SendMessageW(Control(UpDown1), UDM_GETPOS32, 0, 0));
        controls_->SetText(SpinEdit1, Wide(fendrel::pages::RecoveryShareText(kept)));
        const std::wstring refusal = Wide(fendrel::pages::RecoveryShareRefusal(typed, kept));
        EDITBALLOONTIP balloon{sizeof balloon, L"", refusal.c_str(), TTI_INFO};
        Edit_ShowBalloonTip(Control(SpinEdit1), &balloon);
    }
}

// ---- Welcome page ----

void TForm1::Button6Click() {
    EndProgram();
}

void TForm1::Button14Click() {
    Form3->Show();
}

// ---- Split page ----

void TForm1::Button4Click() {
    ::SetWindowTextW(window_, Wide(fendrel::pages::kSplitCaption).c_str());
    ShowPage(Page::Split);
    ChangeSplitPage([this](fendrel::pages::SplitPageFields& fields) { splitPage_.Clear(fields); });
}

void TForm1::Button3Click() {
    fendrel::winui::ShowingErrors([this] { ChooseSource(); });
}

// A cancelled dialog changes nothing.
void TForm1::ChooseSource() {
    if (OpenDialog1.Execute(window_)) {
        UseSource(fendrel::winui::Utf8(OpenDialog1.FileName));
    }
}

void TForm1::UseSource(const std::string& path) {
    ChangeSplitPage([&](fendrel::pages::SplitPageFields& fields) { splitPage_.UseSource(path, fields); });
}

void TForm1::TakeTypedSource() {
    fendrel::winui::ShowingErrors([this] {
        ChangeSplitPage([this](fendrel::pages::SplitPageFields& fields) { splitPage_.TakeTypedSource(fields); });
    });
}

void TForm1::Edit4Click() {
    splitPage_.ClickInStepTwo();
    ShowSplitFields(SplitFields());
}

void TForm1::GroupBox2Click() {
    splitPage_.ClickInStepTwo();
    ShowSplitFields(SplitFields());
}

void TForm1::Button16Click() {
    Form4->Show();
    splitPage_.OpenStandardSizes();
    ShowSplitFields(SplitFields());
}

void TForm1::Button7Click() {
    Form2->Show();
}

void TForm1::CheckBox1Click() {
    ChangeSplitPage([this](fendrel::pages::SplitPageFields& fields) { splitPage_.CheckRecoveryData(fields); });
}

void TForm1::Button15Click() {
    fendrel::winui::ShowingErrors([this] {
        controls_->SetText(Edit7, Wide(fendrel::pages::PieceNameTemplate(FieldText(Edit4), FieldText(Edit8))));
    });
}

void TForm1::Button1Click() {
    fendrel::winui::ShowingErrors([this] { Split(); });
}

// Pieces of an earlier set are replaced only after a Yes.
void TForm1::Split() {
    const BusyCursor busy(busy_);
    fendrel::pages::SplitPlan plan;
    ChangeSplitPage([&](fendrel::pages::SplitPageFields& fields) { plan = splitPage_.PrepareSplit(fields); });
    Button15Click();
    if (plan.replaceQuestion && !fendrel::winui::AskYesNo(Wide(*plan.replaceQuestion))) {
        return;
    }
    fendrel::SplitResult made{};
    const bool finished = RunJob(
        Panel1, Button2, ProgressBar1, fendrel::pages::JobKind::Split,
        [&](fendrel::TProgressBar& progress) { made = fendrel::pages::SplitPageModel::RunSplit(plan, progress); });
    if (!finished) {
        return;
    }
    Button8Click();
    ShowIdleBar(ProgressBar1);
    const fendrel::pages::ResultBox box = fendrel::pages::SplitPageModel::Finished(plan, made);
    fendrel::winui::ShowResult(window_, Wide(box.text), Wide(box.folder));
}

// Runs a page's job with the page locked but for its Cancel; false when it was cancelled.
// A failed job leaves its bar at 0, and a cancelled one says so on it.
bool TForm1::RunJob(Id page, Id resetButton, Id bar, fendrel::pages::JobKind kind,
                    const std::function<void(fendrel::TProgressBar&)>& job) {
    bool finished = true;
    try {
        const PageLock lock(Control(page), Control(resetButton),
                            controls_->WithAllWithin(controls_->Plan(bar).within));
        job_.Run(Control(bar), kind, job);
    } catch (const fendrel::Cancelled&) {
        finished = false;
    } catch (...) {
        ShowIdleBar(bar);
        throw;
    }
    if (!finished) {
        ::SendMessageW(Control(bar), PBM_SETPOS, 0, 0);
        fendrel::winui::SetBarText(Control(bar), Wide(fendrel::pages::kCancelled));
    }
    if (endAfterJob_) {
        EndProgram();
        return false;
    }
    return finished;
}

void TForm1::ShowIdleBar(Id bar) {
    ::SendMessageW(Control(bar), PBM_SETPOS, 0, 0);
    fendrel::winui::SetBarText(Control(bar), L"");
}

void TForm1::Button2Click() {
    if (job_.IsRunning()) {
        job_.Cancel();
        return;
    }
    ChangeSplitPage([this](fendrel::pages::SplitPageFields& fields) { splitPage_.Clear(fields); });
    ShowIdleBar(ProgressBar1);
}

void TForm1::Button8Click() {
    ShowWelcomePage();
}

void TForm1::Button24Click() {
    Form3->Show();
}

// ---- Combine page ----

void TForm1::Button5Click() {
    ::SetWindowTextW(window_, Wide(fendrel::pages::kCombineCaption).c_str());
    ShowPage(Page::Combine);
    ChangeCombinePage([this](fendrel::pages::CombinePageFields& fields) { combinePage_.Enter(fields); });
    ShowIdleBar(ProgressBar2);
}

// A cancelled dialog changes nothing.
void TForm1::Button9Click() {
    if (OpenDialog2.Execute(window_)) {
        UseFirstPiece(fendrel::winui::Utf8(OpenDialog2.FileName));
    }
}

void TForm1::UseFirstPiece(const std::string& path) {
    ChangeCombinePage(
        [&](fendrel::pages::CombinePageFields& fields) { combinePage_.UseFirstPiece(path, fields); });
}

void TForm1::TakeTypedFirstPiece() {
    ChangeCombinePage(
        [this](fendrel::pages::CombinePageFields& fields) { combinePage_.TakeTypedFirstPiece(fields); });
}

void TForm1::Button10Click() {
    const fendrel::pages::OutputProposal proposal = combinePage_.ProposeOutput(CombineFields());
    SaveDialog1.FileName = Wide(proposal.fileName);
    SaveDialog1.DefaultExt = Wide(proposal.defaultExt);
    if (!SaveDialog1.Execute(window_)) {
        return;
    }
    ChangeCombinePage([this](fendrel::pages::CombinePageFields& fields) {
        combinePage_.TakeOutput(fendrel::winui::Utf8(SaveDialog1.FileName), fields);
    });
}

void TForm1::Button12Click() {
    fendrel::winui::ShowingErrors([this] { Combine(); });
}

namespace {

// The combine page's busy state, ended on every way out of the join.
class CombineBusyState {
public:
    CombineBusyState(fendrel::winui::ControlSet& controls, bool& busy) : controls_(controls), cursor_(busy) {
        controls_.SetVisible(TForm1::Label20, true);
        controls_.SetVisible(TForm1::Label22, false);
        controls_.SetVisible(TForm1::Label21, false);
    }
    ~CombineBusyState() {
        controls_.SetVisible(TForm1::Label22, true);
        controls_.SetVisible(TForm1::Label21, true);
        controls_.SetVisible(TForm1::Label20, false);
    }
    CombineBusyState(const CombineBusyState&) = delete;
    CombineBusyState& operator=(const CombineBusyState&) = delete;

private:
    fendrel::winui::ControlSet& controls_;
    BusyCursor cursor_;
};

} // namespace

// An existing output is replaced only after a Yes.
void TForm1::Combine() {
    fendrel::pages::JoinPlan plan;
    ChangeCombinePage([&](fendrel::pages::CombinePageFields& fields) { plan = combinePage_.PrepareJoin(fields); });
    if (plan.replaceQuestion && !fendrel::winui::AskYesNo(Wide(*plan.replaceQuestion))) {
        return;
    }
    std::int64_t joined = 0;
    bool finished = false;
    {
        const CombineBusyState busy(*controls_, busy_);
        finished = RunJob(Panel5, Button13, ProgressBar2, fendrel::pages::JobKind::Join,
                          [&](fendrel::TProgressBar& progress) {
                              joined = fendrel::pages::CombinePageModel::RunJoin(plan, progress);
                          });
    }
    if (!finished) {
        return;
    }
    Button11Click();
    const fendrel::pages::ResultBox box =
        fendrel::pages::CombinePageModel::Finished(plan, joined, job_.PiecesRebuilt());
    fendrel::winui::ShowResult(window_, Wide(box.text), Wide(box.folder));
}

void TForm1::Button13Click() {
    if (job_.IsRunning()) {
        job_.Cancel();
        return;
    }
    ChangeCombinePage([this](fendrel::pages::CombinePageFields& fields) { combinePage_.Clear(fields); });
}

void TForm1::Button11Click() {
    ShowWelcomePage();
}

void TForm1::Button19Click() {
    Form3->Show();
}
