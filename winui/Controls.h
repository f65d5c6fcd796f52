#pragma once
// Controls made from one table of places, sizes, texts, fonts and styles per window, as the
// designer laid them out at 96 dots per inch, and the state a table keeps for them: which are
// enabled in their own right (a control is usable only when every group it lies in is), the
// fonts they use, and their size on a screen of another density.

#include "pages/Texts.h"
#include "winui/Win32.h"

#include <map>
#include <span>
#include <vector>

namespace fendrel::winui {

enum class Kind {
    Panel,        // a plain area holding controls, painted in its owner's colour
    Label,        // text that grows to its content
    Edit,         // one line the user types into
    ReadOnlyEdit, // one line shown, selectable, not editable
    Memo,         // several wrapped lines, read-only
    Button,
    DefaultButton,
    ColouredButton, // a push button whose text its owner colours (custom draw)
    CheckBox,       // a box the user checks and clears, its text beside it
    GroupBox,
    ProgressBar,
    UpDown,     // arrows at the right edge of the field created just before it, inside its place
    LineBevel,  // a line along the bottom edge of its place
    FrameBevel, // a frame round its place
    Picture,    // drawn by the owner (WM_DRAWITEM)
    ListView,
    TreeView,
};

// A font as the layouts name it: a face and a character height in pixels at 96 dots per inch.
struct FontSpec {
    const wchar_t* face = L"MS Sans Serif";
    int height = 11;
    bool bold = false;
    bool italic = false;

    auto operator<=>(const FontSpec&) const = default;
};

inline constexpr FontSpec kWindowFont{};
// "Tahoma" in the layouts always comes with the Central European character set.
constexpr FontSpec Tahoma(int height, bool bold = false, bool italic = false) {
    return {L"Tahoma", height, bold, italic};
}

enum Flags : unsigned {
    None = 0,
    Hidden = 1,
    Disabled = 2,
    NoTabStop = 4,
};

struct ControlPlan {
    const char* name; // the designer's name
    int id;
    int within; // the control or group it lies in (its place is relative to it); 0: the window
    Kind kind;
    const wchar_t* text;
    int left, top, width, height; // a label's size is at least this, and fits its text
    FontSpec font = kWindowFont;
    unsigned flags = None;
};

// The controls of one window, made from its table in the table's order, which is the tab order.
class ControlSet {
public:
    ControlSet(HWND window, std::span<const ControlPlan> table);

    HWND operator[](int id) const;
    const ControlPlan& Plan(int id) const;

    // The control and every control that lies within it, at any depth.
    std::vector<HWND> WithAllWithin(int id) const;

    // Enables or disables a control in its own right; controls inside it follow.
    void SetEnabled(int id, bool enabled);
    void SetVisible(int id, bool visible);

    // Replaces a control's text; a label fits itself to its new text.
    void SetText(int id, std::wstring_view text);

    // Each control's text from a table of texts by control name; a name the window lacks is left out.
    void ApplyTexts(std::span<const pages::ControlText> texts);

    // Tool tips for the controls they name; a tip for no control of the window is left out.
    void AddToolTips(std::span<const pages::ControlTip> tips);

    // The scale of the window's screen: pixels at this density for `designed` pixels at 96 dpi.
    int Scaled(int designed) const;

    // Lays every control out anew at `dpi`, with its fonts made for it: the window has moved to
    // a monitor of that density.
    void SetDpi(int dpi);

private:
    void Create(const ControlPlan& plan);
    void Place(const ControlPlan& plan);
    const ControlPlan* Named(std::string_view name) const;
    HWND HostOf(const ControlPlan& plan) const;
    POINT PlaceOf(const ControlPlan& plan) const;
    void FitLabel(const ControlPlan& plan);
    void ApplyEnabled(int id, bool withinEnabled);
    HFONT Font(const FontSpec& font);

    HWND window_;
    std::span<const ControlPlan> table_;
    int dpi_;
    std::map<int, HWND> controls_;
    std::map<int, std::size_t> index_;
    std::map<int, bool> ownEnabled_;
    std::map<FontSpec, UniqueFont> fonts_;
    HWND toolTips_ = nullptr;
};

// Registers the class of the plain areas (Kind::Panel) once: they paint themselves in the colour
// their owner answers to WM_CTLCOLORSTATIC, and pass every notification up to it.
const wchar_t* PanelClass();

// Sent up from a panel for a left click on its empty space; wParam is the panel, lParam the
// point in the panel's client coordinates.
inline constexpr UINT kPanelClicked = WM_APP + 40;

} // namespace fendrel::winui
