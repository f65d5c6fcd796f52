#pragma once
// The standard sizes window: fifteen preset piece sizes; OK writes the size of the row
// clicked last into the split page's size field.

#include <QDialog>
#include <memory>

namespace Ui {
class TForm4;
}

class TForm4 : public QDialog {
public:
    explicit TForm4(QWidget* parent = nullptr);
    ~TForm4() override;

    void ListView1Click();
    void Button1Click();
    void Button2Click();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::TForm4> ui;
    bool placed_ = false;
};

extern TForm4* Form4;
