/*
 * Shows one modeless box that is made once and afterwards only hidden and shown again. The
 * constructor creates the brushes and the banner, then the window, then its controls. From there
 * HandleMessage does the painting: it fills the background black, lets Colours pick a control's
 * colours by its id, and passes the two owner-drawn pictures to DrawPicture. Under a high-contrast
 * theme the fixed colours give way to the system's.
 */
#include "winui/Unit3.h"

#include "pages/Texts.h"
#include "winui/Form.h"
#include "winui/Pictures.h"

#include <array>

TForm3* Form3 = nullptr;

namespace {

using fendrel::winui::ControlPlan;
using fendrel::winui::Kind;
using fendrel::winui::Tahoma;

constexpr COLORREF kLime = RGB(0, 255, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
// Panel1 fills the bottom of this area: its top at 228 and its height of 38 make 266, so a new
// height means moving the panel too.
constexpr SIZE kClientSize{357, 266};

const std::array kLayout{
    ControlPlan{"Label1", TForm3::Label1, 0, Kind::Label, L"", 8, 10, 0, 0, Tahoma(16, true)},
    ControlPlan{"Image2", TForm3::Image2, 0, Kind::Picture, L"", 298, 15, 43, 39},
    ControlPlan{"Bevel1", TForm3::Bevel1, 0, Kind::LineBevel, L"", 8, 33, 274, 2},
    ControlPlan{"Label2", TForm3::Label2, 0, Kind::Label, L"", 10, 40, 0, 0, Tahoma(11)},
    ControlPlan{"Label3", TForm3::Label3, 0, Kind::Label, L"", 9, 56, 0, 0, Tahoma(11)},
    ControlPlan{"Label4", TForm3::Label4, 0, Kind::Label, L"", 140, 56, 0, 0, Tahoma(11)},
    ControlPlan{"Bevel2", TForm3::Bevel2, 0, Kind::FrameBevel, L"", 1, 76, 118, 117},
    ControlPlan{"Image1", TForm3::Image1, 0, Kind::Picture, L"", 6, 88, 107, 91},
    ControlPlan{"Memo1", TForm3::Memo1, 0, Kind::Memo, L"", 120, 75, 234, 118, Tahoma(11),
                fendrel::winui::NoTabStop},
    ControlPlan{"Bevel3", TForm3::Bevel3, 0, Kind::LineBevel, L"", 1, 198, 349, 2},
    ControlPlan{"Label5", TForm3::Label5, 0, Kind::Label, L"", 3, 205, 0, 0, Tahoma(11)},
    ControlPlan{"Label6", TForm3::Label6, 0, Kind::Label, L"", 55, 205, 0, 0, Tahoma(11)},
    ControlPlan{"Label9", TForm3::Label9, 0, Kind::Label, L"", 241, 206, 0, 0, Tahoma(11)},
    ControlPlan{"Bevel4", TForm3::Bevel4, 0, Kind::LineBevel, L"", 0, 226, 358, 2},
    ControlPlan{"Panel1", TForm3::Panel1, 0, Kind::Panel, L"", 0, 228, 357, 38},
    ControlPlan{"Label7", TForm3::Label7, TForm3::Panel1, Kind::Label, L"", 5, 12, 0, 0, Tahoma(11, true)},
    ControlPlan{"Label8", TForm3::Label8, TForm3::Panel1, Kind::Label, L"", 52, 12, 0, 0, Tahoma(11, true)},
    ControlPlan{"Button1", TForm3::Button1, TForm3::Panel1, Kind::Button, L"", 260, 5, 75, 25, Tahoma(11, true)},
};

} // namespace

// The brushes and the banner are made before CreateForm runs, because messages that paint with
// them can arrive as soon as the window exists. No owner is given to CreateForm; mainWindow is
// kept for Show.
TForm3::TForm3(HWND mainWindow)
    : mainWindow_(mainWindow), black_(::CreateSolidBrush(RGB(0, 0, 0))),
      white_(::CreateSolidBrush(RGB(255, 255, 255))), banner_(fendrel::winui::LoadBanner()) {
    constexpr const wchar_t* kClassName = L"TForm3";
    fendrel::winui::RegisterFormClass(kClassName, fendrel::winui::FormProcedure<TForm3>);
    // A fixed dialog frame whose title bar has a close button (it hides the box as OK does),
    // above every other window.
    fendrel::winui::CreateForm(kClassName, fendrel::winui::Wide(fendrel::pages::kAboutCaption).c_str(),
                               WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN,
                               WS_EX_DLGMODALFRAME | WS_EX_TOPMOST | WS_EX_CONTROLPARENT, 0, 0, kClientSize.cx,
                               kClientSize.cy, this);
    controls_ = std::make_unique<fendrel::winui::ControlSet>(window_, kLayout);
    controls_->ApplyTexts(fendrel::pages::AboutBoxTexts());
}

TForm3::~TForm3() {
    ::DestroyWindow(window_);
}

void TForm3::Show() {
    fendrel::winui::ShowModeless(window_, mainWindow_, placed_);
}

void TForm3::Button1Click() {
    ::ShowWindow(window_, SW_HIDE);
}

LRESULT TForm3::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    window_ = window;
    switch (message) {
    case WM_COMMAND:
        // OK, Escape and Enter all hide the box.
        if (LOWORD(wParam) == Button1 || LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) {
            Button1Click();
        }
        return 0;
    case WM_CLOSE:
        Button1Click();
        return 0;
    case WM_DPICHANGED:
        fendrel::winui::FollowDpiChange(window_, *controls_, kClientSize, wParam, lParam);
        return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
        // The window answers for its controls: lParam is the control, whose id selects the
        // colours, and the brush returned paints its background. A read-only or disabled edit
        // sends WM_CTLCOLORSTATIC, so the message alone does not tell the kind of control.
        return Colours(reinterpret_cast<HDC>(wParam), ::GetDlgCtrlID(reinterpret_cast<HWND>(lParam)));
    case WM_ERASEBKGND: {
        if (fendrel::winui::HighContrast()) {
            break;
        }
        RECT area;
        ::GetClientRect(window_, &area);
        ::FillRect(reinterpret_cast<HDC>(wParam), &area, black_.get());
        // Nonzero tells Windows that the background is done; with 0 it would still count as to be
        // erased.
        return 1;
    }
    case WM_DRAWITEM:
        DrawPicture(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    default:
        break;
    }
    return ::DefWindowProcW(window_, message, wParam, lParam);
}

// Lime on black, the contact's caption red, the version panel white: every colour set here
// comes with its background; under a high-contrast theme the system's pair stays.
LRESULT TForm3::Colours(HDC dc, int id) {
    if (fendrel::winui::HighContrast()) {
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    }
    // Controls on the white panel are named one by one, so a control added to it must be added
    // here. Label7 gets black on white, Label5 red on black, Memo1 lime on black.
    const bool onPanel = id == Panel1 || id == Label7 || id == Label8 || id == Button1;
    ::SetBkColor(dc, onPanel ? RGB(255, 255, 255) : RGB(0, 0, 0));
    ::SetTextColor(dc, onPanel ? RGB(0, 0, 0) : id == Label5 ? kRed : kLime);
    // The brush has to match the background colour set above, or the text would stand in boxes of
    // another colour. The form keeps ownership of it.
    return reinterpret_cast<LRESULT>(onPanel ? white_.get() : black_.get());
}

void TForm3::DrawPicture(const DRAWITEMSTRUCT& item) {
    if (item.CtlID == Image1) {
        fendrel::winui::DrawStretched(item.hDC, item.rcItem, banner_.get());
    } else if (item.CtlID == Image2) {
        // The icon is a square as high as the picture and centred across it: in a 43 by 39
        // rectangle the size is 39 and the left edge moves in by (43 - 39) / 2 = 2.
        const int size = item.rcItem.bottom - item.rcItem.top;
        ::DrawIconEx(item.hDC, item.rcItem.left + (item.rcItem.right - item.rcItem.left - size) / 2,
                     item.rcItem.top, fendrel::winui::ApplicationIcon(48), size, size, 0, nullptr, DI_NORMAL);
    }
}
