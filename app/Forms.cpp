#include "app/Forms.h"

#include "ui/Dialogs.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"

Forms::Forms() {
    form1_ = std::make_unique<TForm1>();
    Form1 = form1_.get();
    // The folder chooser and the sizes window serve the main window: owned by it, they stay in
    // front of it when it is clicked.
    form2_ = std::make_unique<TForm2>(Form1);
    Form2 = form2_.get();
    form3_ = std::make_unique<TForm3>(Form1);
    Form3 = form3_.get();
    form4_ = std::make_unique<TForm4>(Form1, Form1);
    Form4 = form4_.get();
    fendrel::ui::SetBoxOwner(Form1);
    QObject::connect(Form2, &TForm2::folderChosen, Form1, &TForm1::TakeFolder);
    QObject::connect(Form4, &TForm4::sizeChosen, Form1, &TForm1::TakePieceSize);
}

Forms::~Forms() {
    form4_.reset();
    Form4 = nullptr;
    form3_.reset();
    Form3 = nullptr;
    form2_.reset();
    Form2 = nullptr;
    form1_.reset();
    Form1 = nullptr;
}
