#pragma once
// The About box: black, stays on top, hidden again by OK.

#include <QDialog>
#include <memory>

namespace Ui {
class TForm3;
}

class TForm3 : public QDialog {
    Q_OBJECT

public:
    // Centred on `mainWindow` the first time it is shown.
    explicit TForm3(const QWidget* mainWindow, QWidget* parent = nullptr);
    ~TForm3() override;

    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    std::unique_ptr<Ui::TForm3> ui;
    const QWidget* mainWindow_;
    bool placed_ = false;
};

extern TForm3* Form3;
