#pragma once
// The standard sizes window: the preset piece sizes; OK tells the value of the row selected, by
// a click or by the keyboard (sizeChosen).

#include "pages/SizesWindow.h"
#include "winui/Controls.h"

#include <functional>
#include <memory>
#include <string>

class TForm4 {
public:
    // Control ids, named as the layout names them; from 100, clear of the dialog ids (IDOK, IDCANCEL).
    enum Id : int { Label2 = 100, Label1, ListView1, Label4, Button1, Button2 };

    // Owned by `mainWindow`, so that it stays in front of it.
    explicit TForm4(HWND mainWindow);
    ~TForm4();
    TForm4(const TForm4&) = delete;
    TForm4& operator=(const TForm4&) = delete;

    HWND Handle() const { return window_; }

    // The window's procedure (through FormProcedure): one switch on the message.
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND Control(Id id) const { return (*controls_)[id]; }

    // Made visible and brought to the front; centred on the main window the first time.
    void Show();

    void ListView1Click();
    void Button1Click();
    void Button2Click();

    // Told the captured value on OK.
    std::function<void(const std::wstring&)> sizeChosen;

private:
    void FillList();
    void FitColumns();
    LRESULT OnNotify(const NMHDR& notification);

    HWND window_ = nullptr;
    HWND mainWindow_;
    std::unique_ptr<fendrel::winui::ControlSet> controls_;
    fendrel::pages::SizeChoice choice_;
    bool placed_ = false;
};

extern TForm4* Form4;
