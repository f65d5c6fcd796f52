#pragma once

#include <memory>

class TForm1;
class TForm2;
class TForm3;
class TForm4;

// The program's four windows, created in the order Form1 to Form4 behind the global
// references of those names, hidden, and destroyed in reverse order with this object.
class Forms {
public:
    Forms();
    ~Forms();
    Forms(const Forms&) = delete;
    Forms& operator=(const Forms&) = delete;

private:
    std::unique_ptr<TForm1> form1_;
    std::unique_ptr<TForm2> form2_;
    std::unique_ptr<TForm3> form3_;
    std::unique_ptr<TForm4> form4_;
};
