/*
 * Lists the preset sizes in three columns and keeps the chosen row in choice_, whose text is also
 * copied into the hidden Label4. A change of selection runs from OnNotify to ListView1Click and on
 * to choice_. Button1 or a double-click then asks choice_ to confirm: with a value the window
 * hides and sizeChosen is told, while Button1 without one brings up a message and the window
 * stays. Cancel, Escape and closing hide the window and leave choice_ as it is.
 */
#include "winui/Unit4.h"

#include "pages/Texts.h"
#include "winui/Boxes.h"
#include "winui/Form.h"

#include <commctrl.h>

#include <array>
#include <vector>

TForm4* Form4 = nullptr;

namespace {

using fendrel::winui::ControlPlan;
using fendrel::winui::Kind;
using fendrel::winui::Tahoma;

constexpr int kNameColumnWidth = 50;
constexpr SIZE kClientSize{375, 290};

// In tab order: the list, OK, Cancel.
const std::array kLayout{
    ControlPlan{"Label2", TForm4::Label2, 0, Kind::Label, L"", 12, 10, 171, 18, Tahoma(15, true)},
    ControlPlan{"Label1", TForm4::Label1, 0, Kind::Label, L"", 9, 40, 66, 13, Tahoma(11)},
    ControlPlan{"ListView1", TForm4::ListView1, 0, Kind::ListView, L"", 4, 55, 362, 191, Tahoma(11)},
    ControlPlan{"Label4", TForm4::Label4, 0, Kind::Label, L"", 7, 208, 25, 13, Tahoma(11), fendrel::winui::Hidden},
    ControlPlan{"Button1", TForm4::Button1, 0, Kind::DefaultButton, L"", 202, 253, 75, 25, Tahoma(11)},
    ControlPlan{"Button2", TForm4::Button2, 0, Kind::Button, L"", 284, 254, 75, 25, Tahoma(11)},
};

// The pointing hand over the list's rows.
LRESULT CALLBACK ListProcedure(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    // Only the client area gets the hand; scroll bars and borders keep their usual cursor. TRUE
    // stops the handling, so nothing sets the cursor back.
    if (message == WM_SETCURSOR && LOWORD(lParam) == HTCLIENT) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
    }
    return ::DefSubclassProc(list, message, wParam, lParam);
}

} // namespace

TForm4::TForm4(HWND mainWindow) : mainWindow_(mainWindow) {
    constexpr const wchar_t* kClassName = L"TForm4";
    fendrel::winui::RegisterFormClass(kClassName, fendrel::winui::FormProcedure<TForm4>);
    // A fixed dialog frame whose title bar has a close button, which hides it as Cancel does.
    fendrel::winui::CreateForm(kClassName, fendrel::winui::Wide(fendrel::pages::kSizesCaption).c_str(),
                               WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN,
                               WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, 0, 0, kClientSize.cx, kClientSize.cy,
                               this, mainWindow);
    controls_ = std::make_unique<fendrel::winui::ControlSet>(window_, kLayout);
    controls_->ApplyTexts(fendrel::pages::SizesWindowTexts());
    controls_->SetText(Label4, fendrel::winui::Wide(choice_.Captured()));
    controls_->AddToolTips(fendrel::pages::SizesWindowTips());
    FillList();
}

TForm4::~TForm4() {
    ::DestroyWindow(window_);
}

void TForm4::FillList() {
    const HWND list = Control(ListView1);
    ListView_SetExtendedListViewStyle(list, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_FLATSB);
    ::SetWindowSubclass(list, ListProcedure, 0, 0);
    int column = 0;
    for (const std::string_view title : fendrel::pages::kSizeColumnTitles) {
        std::wstring text = fendrel::winui::Wide(title);
        LVCOLUMNW header{};
        header.mask = LVCF_TEXT;
        header.pszText = text.data();
        ListView_InsertColumn(list, column++, &header);
    }
    int row = 0;
    for (const fendrel::pages::SizeRow& size : fendrel::pages::StandardSizeRows()) {
        std::wstring texts[] = {fendrel::winui::Wide(size.name), fendrel::winui::Wide(size.description),
                                fendrel::winui::Wide(size.value)};
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        // ListView1Click passes the row number on to choice_, so rows must stay in the order of
        // StandardSizeRows, unsorted and with none left out.
        item.iItem = row;
        item.pszText = texts[0].data();
        // This fills column 0 and creates the row; the two other columns can be set only once it
        // exists.
        ListView_InsertItem(list, &item);
        ListView_SetItemText(list, row, 1, texts[1].data());
        ListView_SetItemText(list, row, 2, texts[2].data());
        ++row;
    }
    // Done after the rows are in, so that the client width already leaves out a vertical scroll
    // bar if they need one.
    FitColumns();
}

// The two other columns share what the first leaves, equally, beside the scroll bar.
void TForm4::FitColumns() {
    const HWND list = Control(ListView1);
    RECT area;
    ::GetClientRect(list, &area);
    const int nameWidth = controls_->Scaled(kNameColumnWidth);
    // At a client width of 341 and a name column of 50, this is 291 / 2 = 145, and the last column
    // takes the remaining 146. The three add up to the full width, odd pixel included.
    const int shared = (area.right - nameWidth) / 2;
    ListView_SetColumnWidth(list, 0, nameWidth);
    ListView_SetColumnWidth(list, 1, shared);
    ListView_SetColumnWidth(list, 2, area.right - nameWidth - shared);
}

void TForm4::Show() {
    fendrel::winui::ShowModeless(window_, mainWindow_, placed_);
}

void TForm4::ListView1Click() {
    // The search starts before the first row; a result of -1 means that no row is selected and
    // goes to choice_ as an empty value.
    const int selected = ListView_GetNextItem(Control(ListView1), -1, LVNI_SELECTED);
    choice_.Select(selected < 0 ? std::nullopt : std::optional<std::size_t>(selected));
    controls_->SetText(Label4, fendrel::winui::Wide(choice_.Captured()));
}

void TForm4::Button1Click() {
    const std::optional<std::string> chosen = choice_.Confirm();
    if (!chosen) {
        fendrel::winui::ShowMessage(fendrel::winui::Wide(fendrel::pages::kMustSelect));
        return;
    }
    ::ShowWindow(window_, SW_HIDE);
    // The window is hidden by now, so whatever sizeChosen does happens without it in front. An
    // unset function is skipped.
    if (sizeChosen) {
        sizeChosen(fendrel::winui::Wide(*chosen));
    }
}

void TForm4::Button2Click() {
    ::ShowWindow(window_, SW_HIDE);
}

LRESULT TForm4::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    window_ = window;
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case Button1:
            Button1Click();
            return 0;
        case Button2:
        case IDCANCEL: // Escape hides the window, as Cancel does
            Button2Click();
            return 0;
        default:
            return 0;
        }
    case DM_GETDEFID:
        return MAKELRESULT(Button1, DC_HASDEFID);
    case WM_NOTIFY:
        return OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_CLOSE:
        Button2Click();
        return 0;
    case WM_DPICHANGED:
        fendrel::winui::FollowDpiChange(window_, *controls_, kClientSize, wParam, lParam);
        // Column widths are pixels that do not follow the list's own size, so they are worked out
        // again after the change.
        FitColumns();
        return 0;
    default:
        return ::DefWindowProcW(window_, message, wParam, lParam);
    }
}

LRESULT TForm4::OnNotify(const NMHDR& notification) {
    if (notification.idFrom != ListView1) {
        return 0;
    }
    if (notification.code == LVN_ITEMCHANGED) {
        // Any move of the selection, by a click or by the keyboard, chooses the row it reached.
        const auto& change = reinterpret_cast<const NMLISTVIEW&>(notification);
        // Goes on only if the selected bit flipped: gaining the focus alone is ignored, while
        // losing the selection counts too. Moving between rows can thus call ListView1Click twice,
        // once for each row.
        if ((change.uChanged & LVIF_STATE) != 0 && ((change.uOldState ^ change.uNewState) & LVIS_SELECTED) != 0) {
            ListView1Click();
        }
    } else if (notification.code == NM_DBLCLK && choice_.Confirm()) {
        // A double-click has selected its row with its first press: it confirms that row.
        Button1Click();
    }
    return 0;
}
