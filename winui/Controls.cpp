#include "winui/Controls.h"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>
#include <stdexcept>

namespace fendrel::winui {
namespace {

constexpr int kDesignedDpi = 96;

int ScreenDpi() {
    const HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : kDesignedDpi;
}

LRESULT CALLBACK PanelProcedure(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
    case kPanelClicked:
        return ::SendMessageW(::GetParent(panel), message, wParam, lParam);
    case WM_ERASEBKGND: {
        const auto dc = reinterpret_cast<HDC>(wParam);
        const auto brush = reinterpret_cast<HBRUSH>(
            ::SendMessageW(::GetParent(panel), WM_CTLCOLORSTATIC, wParam, reinterpret_cast<LPARAM>(panel)));
        RECT area;
        ::GetClientRect(panel, &area);
        ::FillRect(dc, &area, brush != nullptr ? brush : ::GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case WM_LBUTTONUP:
        return ::SendMessageW(::GetParent(panel), kPanelClicked, reinterpret_cast<WPARAM>(panel), lParam);
    default:
        return ::DefWindowProcW(panel, message, wParam, lParam);
    }
}

struct Look {
    const wchar_t* className;
    DWORD style;
    DWORD extendedStyle;
    bool tabStop;
};

Look LookOf(Kind kind) {
    switch (kind) {
    case Kind::Panel:
        return {PanelClass(), WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT, false};
    case Kind::Label:
        return {L"STATIC", SS_LEFT | SS_NOPREFIX, 0, false};
    case Kind::Edit:
        return {L"EDIT", ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, true};
    case Kind::ReadOnlyEdit:
        return {L"EDIT", ES_AUTOHSCROLL | ES_READONLY, WS_EX_CLIENTEDGE, true};
    case Kind::Memo:
        return {L"EDIT", ES_MULTILINE | ES_READONLY, WS_EX_STATICEDGE, true};
    case Kind::Button:
        return {L"BUTTON", BS_PUSHBUTTON, 0, true};
    case Kind::DefaultButton:
        return {L"BUTTON", BS_DEFPUSHBUTTON, 0, true};
    case Kind::ColouredButton:
        return {L"BUTTON", BS_PUSHBUTTON, 0, true};
    case Kind::CheckBox:
        return {L"BUTTON", BS_AUTOCHECKBOX, 0, true};
    case Kind::GroupBox:
        return {L"BUTTON", BS_GROUPBOX, 0, false};
    case Kind::ProgressBar:
        return {PROGRESS_CLASSW, PBS_SMOOTH, 0, false};
    case Kind::UpDown:
        return {UPDOWN_CLASSW, UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0, false};
    case Kind::LineBevel:
        return {L"STATIC", SS_ETCHEDHORZ, 0, false};
    case Kind::FrameBevel:
        return {L"STATIC", SS_ETCHEDFRAME, 0, false};
    case Kind::Picture:
        return {L"STATIC", SS_OWNERDRAW, 0, false};
    case Kind::ListView:
        return {WC_LISTVIEWW, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER, WS_EX_STATICEDGE,
                true};
    case Kind::TreeView:
        return {WC_TREEVIEWW, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                WS_EX_CLIENTEDGE, true};
    }
    throw std::logic_error("unknown kind of control");
}

} // namespace

const wchar_t* PanelClass() {
    static const wchar_t* const name = [] {
        WNDCLASSEXW panelClass{};
        panelClass.cbSize = sizeof panelClass;
        panelClass.lpfnWndProc = PanelProcedure;
        panelClass.hInstance = ::GetModuleHandleW(nullptr);
        panelClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        panelClass.lpszClassName = L"FendrelPanel";
        ::RegisterClassExW(&panelClass);
        return L"FendrelPanel";
    }();
    return name;
}

ControlSet::ControlSet(HWND window, std::span<const ControlSpec> table)
    : window_(window), table_(table), dpi_(ScreenDpi()) {
    for (std::size_t row = 0; row < table_.size(); ++row) {
        index_[table_[row].id] = row;
        ownEnabled_[table_[row].id] = (table_[row].flags & Disabled) == 0;
    }
    for (const ControlSpec& spec : table_) {
        Create(spec);
    }
    for (const ControlSpec& spec : table_) {
        if (spec.within == 0) {
            ApplyEnabled(spec.id, true);
        }
    }
}

HWND ControlSet::operator[](int id) const {
    return controls_.at(id);
}

const ControlSpec& ControlSet::Spec(int id) const {
    return table_[index_.at(id)];
}

int ControlSet::Scaled(int designed) const {
    return ::MulDiv(designed, dpi_, kDesignedDpi);
}

// Controls in a group box lie on the panel that holds the box, so that their notifications
// reach the window; the box is drawn behind them.
HWND ControlSet::HostOf(const ControlSpec& spec) const {
    for (int within = spec.within; within != 0; within = Spec(within).within) {
        if (Spec(within).kind == Kind::Panel) {
            return controls_.at(within);
        }
    }
    return window_;
}

POINT ControlSet::PlaceOf(const ControlSpec& spec) const {
    POINT place{spec.left, spec.top};
    for (int within = spec.within; within != 0 && Spec(within).kind != Kind::Panel; within = Spec(within).within) {
        place.x += Spec(within).left;
        place.y += Spec(within).top;
    }
    return place;
}

void ControlSet::Create(const ControlSpec& spec) {
    const Look look = LookOf(spec.kind);
    DWORD style = WS_CHILD | look.style;
    if ((spec.flags & Hidden) == 0) {
        style |= WS_VISIBLE;
    }
    if (look.tabStop && (spec.flags & NoTabStop) == 0) {
        style |= WS_TABSTOP;
    }
    const POINT place = PlaceOf(spec);
    const HWND control = ::CreateWindowExW(look.extendedStyle, look.className, spec.text, style, Scaled(place.x),
                                           Scaled(place.y), Scaled(spec.width), Scaled(spec.height), HostOf(spec),
                                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(spec.id)),
                                           ::GetModuleHandleW(nullptr), nullptr);
    if (control == nullptr) {
        throw std::runtime_error("a control of the window could not be created");
    }
    controls_[spec.id] = control;
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(Font(spec.font)), FALSE);
    if (spec.kind == Kind::ProgressBar) {
        ::SendMessageW(control, PBM_SETRANGE32, 0, 100);
    }
    if (spec.kind == Kind::Label) {
        FitLabel(spec);
    }
}

void ControlSet::FitLabel(const ControlSpec& spec) {
    const HWND label = controls_.at(spec.id);
    const std::wstring text = WindowText(label);
    const HDC dc = ::GetDC(label);
    const HGDIOBJ before = ::SelectObject(dc, Font(spec.font));
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    ::SelectObject(dc, before);
    ::ReleaseDC(label, dc);
    // At least the designed size; wider where the system's face of the font is wider.
    ::SetWindowPos(label, nullptr, 0, 0, std::max<LONG>(extent.cx, Scaled(spec.width)),
                   std::max({extent.cy, metrics.tmHeight, static_cast<LONG>(Scaled(spec.height))}),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ControlSet::SetText(int id, std::wstring_view text) {
    const HWND control = controls_.at(id);
    winui::SetWindowText(control, text);
    const ControlSpec& spec = Spec(id);
    if (spec.kind == Kind::Label) {
        ::InvalidateRect(control, nullptr, TRUE);
        FitLabel(spec);
    }
}

void ControlSet::SetEnabled(int id, bool enabled) {
    ownEnabled_[id] = enabled;
    bool withinEnabled = true;
    for (int within = Spec(id).within; within != 0; within = Spec(within).within) {
        withinEnabled = withinEnabled && ownEnabled_.at(within);
    }
    ApplyEnabled(id, withinEnabled);
}

bool ControlSet::IsEnabledInOwnRight(int id) const {
    return ownEnabled_.at(id);
}

void ControlSet::ApplyEnabled(int id, bool withinEnabled) {
    const bool enabled = withinEnabled && ownEnabled_.at(id);
    ::EnableWindow(controls_.at(id), enabled ? TRUE : FALSE);
    for (const ControlSpec& spec : table_) {
        if (spec.within == id) {
            ApplyEnabled(spec.id, enabled);
        }
    }
}

void ControlSet::SetVisible(int id, bool visible) {
    ::ShowWindow(controls_.at(id), visible ? SW_SHOWNA : SW_HIDE);
}

void ControlSet::AddToolTips(std::span<const pages::ControlTip> tips) {
    if (toolTips_ == nullptr) {
        toolTips_ = ::CreateWindowExW(
            WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        // Long tips wrap instead of running across the screen.
        ::SendMessageW(toolTips_, TTM_SETMAXTIPWIDTH, 0, Scaled(400));
    }
    for (const pages::ControlTip& tip : tips) {
        const auto spec = std::find_if(table_.begin(), table_.end(),
                                       [&](const ControlSpec& control) { return tip.control == control.name; });
        if (spec == table_.end()) {
            continue;
        }
        std::wstring text = Wide(tip.tip);
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = window_;
        tool.uId = reinterpret_cast<UINT_PTR>(controls_.at(spec->id));
        tool.lpszText = text.data();
        ::SendMessageW(toolTips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

HFONT ControlSet::Font(const FontSpec& spec) {
    UniqueFont& font = fonts_[spec];
    if (!font) {
        LOGFONTW description{};
        description.lfHeight = -Scaled(spec.height);
        description.lfWeight = spec.bold ? FW_BOLD : FW_NORMAL;
        description.lfItalic = spec.italic ? TRUE : FALSE;
        description.lfCharSet = std::wcscmp(spec.face, L"Tahoma") == 0 ? EASTEUROPE_CHARSET : DEFAULT_CHARSET;
        description.lfQuality = DEFAULT_QUALITY;
        std::wcsncpy(description.lfFaceName, spec.face, LF_FACESIZE - 1);
        font.reset(::CreateFontIndirectW(&description));
    }
    return font.get();
}

} // namespace fendrel::winui
