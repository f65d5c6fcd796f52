#pragma once
// The About box: the product's name, version, pictures and legal notice; OK hides it.

#include "winui/Controls.h"

#include <memory>

class TForm3 {
public:
    // Control ids, named as the layout names them; from 100, clear of the dialog ids (IDOK, IDCANCEL).
    enum Id : int {
        Label1 = 100,
        Image2,
        Bevel1,
        Label2,
        Label3,
        Label4,
        Bevel2,
        Image1,
        Memo1,
        Bevel3,
        Label5,
        Label6,
        Label9,
        Bevel4,
        Panel1,
        Label7,
        Label8,
        Button1
    };

    explicit TForm3(HWND mainWindow);
    ~TForm3();
    TForm3(const TForm3&) = delete;
    TForm3& operator=(const TForm3&) = delete;

    HWND Handle() const { return window_; }

    // The window's procedure (through FormProcedure): one switch on the message.
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND Control(Id id) const { return (*controls_)[id]; }

    // Made visible and brought to the front; centred on the main window the first time.
    void Show();

    void Button1Click();

private:
    LRESULT Colours(HDC dc, int id);
    void DrawPicture(const DRAWITEMSTRUCT& item);

    HWND window_ = nullptr;
    HWND mainWindow_;
    std::unique_ptr<fendrel::winui::ControlSet> controls_;
    fendrel::winui::UniqueBrush black_;
    fendrel::winui::UniqueBrush white_;
    fendrel::winui::UniqueBitmap banner_;
    bool placed_ = false;
};

extern TForm3* Form3;
