/*
 * Builds a window's controls from a table of plans, then looks after their text, fonts, places and
 * enabled state by id. A plan's `within` gives the id of the plan that holds it, zero meaning the
 * window itself. Walking that chain yields a control's parent window, its position and whether it
 * may be enabled. Plans hold sizes for 96 dpi that are scaled at each use, so SetDpi can lay
 * everything out again from the same table. Panels hand their children's notifications to their
 * own parent, so these reach the window through any depth of panels.
 */
#include "winui/Controls.h"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>
#include <stdexcept>

namespace fendrel::winui {
namespace {

constexpr int kDesignedDpi = 96;
// Long tips wrap at this width (at 96 dpi) instead of running across the screen.
constexpr int kToolTipWidth = 400;

LRESULT CALLBACK PanelProcedure(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // Controls notify their direct parent, which is the panel. Passing the message up, and its
    // result back down, lets the window handle the command or choose the colours as if the control
    // lay on it directly.
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
    case kPanelClicked:
        return ::SendMessageW(::GetParent(panel), message, wParam, lParam);
    // The panel asks its parent for a background brush as a static control would, so both can
    // share a colour. Without a brush it takes the system's button face.
    case WM_ERASEBKGND: {
        const auto dc = reinterpret_cast<HDC>(wParam);
        const auto brush = reinterpret_cast<HBRUSH>(
            ::SendMessageW(::GetParent(panel), WM_CTLCOLORSTATIC, wParam, reinterpret_cast<LPARAM>(panel)));
        RECT area;
        ::GetClientRect(panel, &area);
        ::FillRect(dc, &area, brush != nullptr ? brush : ::GetSysColorBrush(COLOR_BTNFACE));
        // Non-zero says that the background has been erased.
        return 1;
    }
    // A click counts when the button is released. wParam names the panel clicked and stays the
    // same as outer panels pass the message on; lParam stays relative to that panel.
    case WM_LBUTTONUP:
        return ::SendMessageW(::GetParent(panel), kPanelClicked, reinterpret_cast<WPARAM>(panel), lParam);
    default:
        return ::DefWindowProcW(panel, message, wParam, lParam);
    }
}

// A read-only memo takes no keys of the dialog's: Tab and Shift+Tab move on, Enter presses the
// default button, Escape reaches the window, where a multi-line field would keep them all.
LRESULT CALLBACK ReadOnlyMemoProcedure(HWND memo, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                       DWORD_PTR) {
    // The subclass is removed with the window's last message, which still goes on to the original
    // procedure below.
    if (message == WM_NCDESTROY) {
        ::RemoveWindowSubclass(memo, ReadOnlyMemoProcedure, 0);
    }
    const LRESULT result = ::DefSubclassProc(memo, message, wParam, lParam);
    if (message == WM_GETDLGCODE) {
        // Only these bits are cleared from the field's own answer. Its wish for the arrow keys
        // remains, so the text can still be scrolled from the keyboard.
        return result & ~(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTMESSAGE);
    }
    return result;
}

// What CreateWindowExW needs for a kind of control. `tabStop` is kept apart from the style because
// a plan can refuse it with NoTabStop.
struct Look {
    const wchar_t* className;
    DWORD style;
    DWORD extendedStyle;
    bool tabStop;
};

Look LookOf(Kind kind) {
    switch (kind) {
    case Kind::Panel:
        // WS_EX_CONTROLPARENT lets Tab move into the panel's children; without it dialog
        // navigation would not enter the panel.
        return {PanelClass(), WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT, false};
    case Kind::Label:
        // One line that never wraps: a word that wrapped would vanish below the label's height.
        return {L"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, false};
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
        // UDS_AUTOBUDDY attaches the arrows to the control just before them in the window order,
        // so the field's plan must come directly before this one in the table.
        return {UPDOWN_CLASSW, UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0, false};
    case Kind::LineBevel:
        return {L"STATIC", SS_ETCHEDHORZ, 0, false};
    case Kind::FrameBevel:
        return {L"STATIC", SS_ETCHEDFRAME, 0, false};
    case Kind::Picture:
        // An owner-drawn static draws nothing itself: WM_DRAWITEM goes to its parent, and a panel
        // forwards it to the window.
        return {L"STATIC", SS_OWNERDRAW, 0, false};
    case Kind::ListView:
        return {WC_LISTVIEWW, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER, WS_EX_STATICEDGE,
                true};
    case Kind::TreeView:
        return {WC_TREEVIEWW, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                WS_EX_CLIENTEDGE, true};
    }
    // Reached only by a value outside the cases above.
    throw std::logic_error("unknown kind of control");
}

} // namespace

const wchar_t* PanelClass() {
    // The static's initialiser runs once, so the class is registered at the first use and later
    // calls return only the name.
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

ControlSet::ControlSet(HWND window, std::span<const ControlPlan> table)
    : window_(window), table_(table), dpi_(DpiOf(window)) {
    // The index must be complete before any control is created, since Create looks up the holders
    // of a plan through it.
    for (std::size_t row = 0; row < table_.size(); ++row) {
        index_[table_[row].id] = row;
        ownEnabled_[table_[row].id] = (table_[row].flags & Disabled) == 0;
    }
    // Controls are created in table order, so a panel must come before everything that lies on it:
    // HostOf needs the panel's window to exist.
    for (const ControlPlan& plan : table_) {
        Create(plan);
    }
    // Starts from the outermost plans and lets ApplyEnabled work inwards. This waits for a loop of
    // its own because it needs every control to exist.
    for (const ControlPlan& plan : table_) {
        if (plan.within == 0) {
            ApplyEnabled(plan.id, true);
        }
    }
}

HWND ControlSet::operator[](int id) const {
    return controls_.at(id);
}

const ControlPlan& ControlSet::Plan(int id) const {
    return table_[index_.at(id)];
}

// MulDiv rounds to the nearest whole pixel: 25 at 144 dpi is 37.5 and becomes 38.
int ControlSet::Scaled(int designed) const {
    return ::MulDiv(designed, dpi_, kDesignedDpi);
}

// Controls in a group box lie on the panel that holds the box, so that their notifications
// reach the window; the box is drawn behind them.
HWND ControlSet::HostOf(const ControlPlan& plan) const {
    // Goes outwards to the nearest panel and passes over holders of other kinds, such as group
    // boxes.
    for (int within = plan.within; within != 0; within = Plan(within).within) {
        if (Plan(within).kind == Kind::Panel) {
            return controls_.at(within);
        }
    }
    return window_;
}

POINT ControlSet::PlaceOf(const ControlPlan& plan) const {
    POINT place{plan.left, plan.top};
    // A plan's position is relative to its holder, but the parent window is the nearest panel, so
    // the offsets of the group boxes between are added. A control at (10, 20) in a box at (100,
    // 50) lands at (110, 70) on the panel. The panel's own offset is left out, as child windows
    // are placed relative to it.
    for (int within = plan.within; within != 0 && Plan(within).kind != Kind::Panel; within = Plan(within).within) {
        place.x += Plan(within).left;
        place.y += Plan(within).top;
    }
    return place;
}

void ControlSet::Create(const ControlPlan& plan) {
    const Look look = LookOf(plan.kind);
    DWORD style = WS_CHILD | look.style;
    if ((plan.flags & Hidden) == 0) {
        style |= WS_VISIBLE;
    }
    if (look.tabStop && (plan.flags & NoTabStop) == 0) {
        style |= WS_TABSTOP;
    }
    // The offsets are added at 96 dpi and scaled afterwards, so rounding happens once and not at
    // every level.
    const POINT place = PlaceOf(plan);
    const HWND control = ::CreateWindowExW(look.extendedStyle, look.className, plan.text, style, Scaled(place.x),
                                           Scaled(place.y), Scaled(plan.width), Scaled(plan.height), HostOf(plan),
                                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(plan.id)),
                                           ::GetModuleHandleW(nullptr), nullptr);
    if (control == nullptr) {
        throw std::runtime_error("a control of the window could not be created");
    }
    // Stored before the steps below, because FitLabel looks the control up here.
    controls_[plan.id] = control;
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(Font(plan.font)), FALSE);
    // Positions sent to the bar are therefore percentages.
    if (plan.kind == Kind::ProgressBar) {
        ::SendMessageW(control, PBM_SETRANGE32, 0, 100);
    }
    if (plan.kind == Kind::Memo) {
        ::SetWindowSubclass(control, ReadOnlyMemoProcedure, 0, 0);
    }
    if (plan.kind == Kind::Label) {
        FitLabel(plan);
    }
}

void ControlSet::SetDpi(int dpi) {
    // Set first, because the fonts, places and tip width below are all scaled by it.
    dpi_ = dpi;
    // The fonts of the old density are deleted on the way out, once no control uses them.
    const std::map<FontSpec, UniqueFont> before = std::move(fonts_);
    // A map that was moved from need not be empty. Fonts are looked up by their plan, which does
    // not change with the density, so an entry left here would be used again at the old size.
    fonts_.clear();
    for (const ControlPlan& plan : table_) {
        ::SendMessageW(controls_.at(plan.id), WM_SETFONT, reinterpret_cast<WPARAM>(Font(plan.font)), FALSE);
        // Follows the new font, since a label's size is measured with it.
        Place(plan);
    }
    // Arrows sit at their field's edge again.
    for (const ControlPlan& plan : table_) {
        // A second loop, so that the fields already have their new places and widths. Setting the
        // same buddy again makes the arrows align to the field and take their width from it.
        if (plan.kind == Kind::UpDown) {
            const HWND arrows = controls_.at(plan.id);
            ::SendMessageW(arrows, UDM_SETBUDDY, ::SendMessageW(arrows, UDM_GETBUDDY, 0, 0), 0);
        }
    }
    // The tip window exists only once AddToolTips has been called.
    if (toolTips_ != nullptr) {
        ::SendMessageW(toolTips_, TTM_SETMAXTIPWIDTH, 0, Scaled(kToolTipWidth));
    }
}

void ControlSet::Place(const ControlPlan& plan) {
    const POINT place = PlaceOf(plan);
    ::SetWindowPos(controls_.at(plan.id), nullptr, Scaled(place.x), Scaled(place.y), Scaled(plan.width),
                   Scaled(plan.height), SWP_NOZORDER | SWP_NOACTIVATE);
    if (plan.kind == Kind::Label) {
        FitLabel(plan);
    }
}

void ControlSet::FitLabel(const ControlPlan& plan) {
    const HWND label = controls_.at(plan.id);
    // Read from the window and not from the plan, since SetText may have changed it.
    const std::wstring text = WindowText(label);
    const HDC dc = ::GetDC(label);
    // A fresh device context does not carry the label's font, so it is selected for measuring and
    // the former one is put back before release.
    const HGDIOBJ before = ::SelectObject(dc, Font(plan.font));
    // Measured as the label draws it.
    RECT drawn{};
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &drawn,
                DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    const SIZE extent{drawn.right - drawn.left, drawn.bottom - drawn.top};
    // At 96 dpi, text 120 wide with an average character of 6 gives a label planned at 100 a width
    // of 126, while text 40 wide leaves it at 100. The font's height keeps room for one line even
    // when the text is empty.
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    ::SelectObject(dc, before);
    ::ReleaseDC(label, dc);
    // At least the designed size; wider where the system's face of the font is wider. One
    // average character more: under wine a label measured to the pixel lost its last glyph
    // (the colon of "...you want to split:"), as the face drew wider than it measured.
    ::SetWindowPos(label, nullptr, 0, 0, std::max<LONG>(extent.cx + metrics.tmAveCharWidth, Scaled(plan.width)),
                   std::max({extent.cy, metrics.tmHeight, static_cast<LONG>(Scaled(plan.height))}),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ControlSet::SetText(int id, std::wstring_view text) {
    const HWND control = controls_.at(id);
    winui::SetWindowText(control, text);
    const ControlPlan& plan = Plan(id);
    // Labels are sized again for the new text; other kinds keep their place and size.
    if (plan.kind == Kind::Label) {
        ::InvalidateRect(control, nullptr, TRUE);
        FitLabel(plan);
    }
}

// Lists the control first, then everything within it at any depth. Controls in a group box are its
// siblings as windows, so the system does not treat them as part of the box and a group has to be
// gathered from the table.
std::vector<HWND> ControlSet::WithAllWithin(int id) const {
    std::vector<HWND> found{controls_.at(id)};
    for (const ControlPlan& plan : table_) {
        if (plan.within == id) {
            const std::vector<HWND> inner = WithAllWithin(plan.id);
            found.insert(found.end(), inner.begin(), inner.end());
        }
    }
    return found;
}

void ControlSet::SetEnabled(int id, bool enabled) {
    // The control's own wish is remembered even while a holder is disabled, and takes effect once
    // all its holders are enabled.
    ownEnabled_[id] = enabled;
    bool withinEnabled = true;
    for (int within = Plan(id).within; within != 0; within = Plan(within).within) {
        withinEnabled = withinEnabled && ownEnabled_.at(within);
    }
    ApplyEnabled(id, withinEnabled);
}

void ControlSet::ApplyEnabled(int id, bool withinEnabled) {
    // With its box off, a field whose own state is on is disabled, and it comes back when the box
    // is turned on. A field that is itself off stays off either way.
    const bool enabled = withinEnabled && ownEnabled_.at(id);
    ::EnableWindow(controls_.at(id), enabled ? TRUE : FALSE);
    // The result is passed inwards, so one call updates the whole group. This ends only if no
    // chain of `within` leads back to itself.
    for (const ControlPlan& plan : table_) {
        if (plan.within == id) {
            ApplyEnabled(plan.id, enabled);
        }
    }
}

// Acts on this one window. Controls on a panel disappear with it, but those in a group box must be
// hidden separately. SW_SHOWNA shows without activating.
void ControlSet::SetVisible(int id, bool visible) {
    ::ShowWindow(controls_.at(id), visible ? SW_SHOWNA : SW_HIDE);
}

// Returns the first plan of that name, or null when there is none; the callers below skip such
// names.
const ControlPlan* ControlSet::Named(std::string_view name) const {
    const auto plan = std::find_if(table_.begin(), table_.end(),
                                   [&](const ControlPlan& control) { return name == control.name; });
    return plan == table_.end() ? nullptr : &*plan;
}

void ControlSet::ApplyTexts(std::span<const pages::ControlText> texts) {
    for (const pages::ControlText& text : texts) {
        if (const ControlPlan* plan = Named(text.control)) {
            SetText(plan->id, Wide(text.text));
        }
    }
}

void ControlSet::AddToolTips(std::span<const pages::ControlTip> tips) {
    // The first call makes the one tip window and later calls add to it. It is owned by the window
    // and destroyed with it.
    if (toolTips_ == nullptr) {
        toolTips_ = ::CreateWindowExW(
            WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        ::SendMessageW(toolTips_, TTM_SETMAXTIPWIDTH, 0, Scaled(kToolTipWidth));
    }
    for (const pages::ControlTip& tip : tips) {
        const ControlPlan* plan = Named(tip.control);
        if (plan == nullptr) {
            continue;
        }
        // A local copy, because the structure takes a pointer to writable text. The tip window
        // keeps its own copy, so this one may go at the end of the round.
        std::wstring text = Wide(tip.tip);
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        // The id is the control's window handle, and the tip window watches that control's mouse
        // messages itself, so the message loop need not relay them.
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = window_;
        tool.uId = reinterpret_cast<UINT_PTR>(controls_.at(plan->id));
        tool.lpszText = text.data();
        ::SendMessageW(toolTips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

HFONT ControlSet::Font(const FontSpec& plan) {
    // Creates an empty entry at the first request and fills it below; later requests share the
    // font. The map owns it, so callers must not delete the handle.
    UniqueFont& font = fonts_[plan];
    if (!font) {
        LOGFONTW description{};
        // A negative height asks for the height of the characters without the internal leading. A
        // plan of 11 at 144 dpi gives 16.5, rounded to 17, and so -17.
        description.lfHeight = -Scaled(plan.height);
        description.lfWeight = plan.bold ? FW_BOLD : FW_NORMAL;
        description.lfItalic = plan.italic ? TRUE : FALSE;
        description.lfCharSet = std::wcscmp(plan.face, L"Tahoma") == 0 ? EASTEUROPE_CHARSET : DEFAULT_CHARSET;
        description.lfQuality = DEFAULT_QUALITY;
        // wcsncpy adds no closing zero to a name that fills the limit. The structure starts zeroed
        // and its last character is left alone, so the name always ends.
        std::wcsncpy(description.lfFaceName, plan.face, LF_FACESIZE - 1);
        font.reset(::CreateFontIndirectW(&description));
    }
    return font.get();
}

} // namespace fendrel::winui
