#pragma once
// The Windows program's start-up: COM and the common controls for the user-interface thread,
// and the four windows, created in the order Form1 to Form4 behind the global references of
// those names, hidden, wired together, and destroyed in reverse order with this object.

#include "winui/Win32.h"

#include <memory>

class TForm1;
class TForm2;
class TForm3;
class TForm4;

class WinForms {
public:
    WinForms();
    ~WinForms();
    WinForms(const WinForms&) = delete;
    WinForms& operator=(const WinForms&) = delete;

private:
    fendrel::winui::ComApartment com_;
    std::unique_ptr<TForm1> form1_;
    std::unique_ptr<TForm2> form2_;
    std::unique_ptr<TForm3> form3_;
    std::unique_ptr<TForm4> form4_;
};
