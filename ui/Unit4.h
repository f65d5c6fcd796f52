#pragma once
// The standard sizes window: the preset piece sizes; OK tells the size of the row selected,
// by a click or by the keyboard (sizeChosen).

#include "pages/SizesWindow.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TForm4;
}

class TForm4 : public QDialog {
    Q_OBJECT

public:
    // Centred on `mainWindow` the first time it is shown; owned by `parent`, which it stays in front of.
    explicit TForm4(const QWidget* mainWindow, QWidget* parent = nullptr);
    ~TForm4() override;

    void ListView1Click();
    void Button1Click();
    void Button2Click();

signals:
    void sizeChosen(const QString& bytes);

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    std::unique_ptr<Ui::TForm4> ui;
    fendrel::pages::SizeChoice choice_;
    const QWidget* mainWindow_;
    bool placed_ = false;
};

extern TForm4* Form4;
