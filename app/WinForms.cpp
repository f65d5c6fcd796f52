/*
 * Builds the program's windows and links them through global pointers. A folder chosen in Form2
 * and a size chosen in Form4 reach Form1 through callbacks that look the global up when they run.
 * Form1 has to come first, because the other windows and the message boxes take its handle as
 * owner.
 */
#include "app/WinForms.h"

#include "winui/Boxes.h"
#include "winui/Unit1.h"
#include "winui/Unit2.h"
#include "winui/Unit3.h"
#include "winui/Unit4.h"

#include <commctrl.h>

namespace {

void InitialiseCommonControls() {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC =
        ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES | ICC_UPDOWN_CLASS;
    ::InitCommonControlsEx(&controls);
}

} // namespace

WinForms::WinForms() {
    InitialiseCommonControls();
    form1_ = std::make_unique<TForm1>();
    Form1 = form1_.get();
    // The folder chooser and the sizes window serve the main window: owned by it, they stay in
    // front of it when it is clicked.
    form2_ = std::make_unique<TForm2>(Form1->Handle());
    Form2 = form2_.get();
    form3_ = std::make_unique<TForm3>(Form1->Handle());
    Form3 = form3_.get();
    form4_ = std::make_unique<TForm4>(Form1->Handle());
    Form4 = form4_.get();
    fendrel::winui::SetBoxOwner(Form1->Handle());
    Form2->folderChosen = [](const std::wstring& path) { Form1->TakeFolder(path); };
    Form4->sizeChosen = [](const std::wstring& bytes) { Form1->TakePieceSize(bytes); };
}

WinForms::~WinForms() {
    // Cleared while Form1 still exists, so that no later box is given the handle of a destroyed
    // window.
    fendrel::winui::SetBoxOwner(nullptr);
    form4_.reset();
    Form4 = nullptr;
    form3_.reset();
    Form3 = nullptr;
    form2_.reset();
    Form2 = nullptr;
    form1_.reset();
    Form1 = nullptr;
}
