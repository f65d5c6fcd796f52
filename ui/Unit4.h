#pragma once
// The standard sizes window: fifteen preset piece sizes; OK tells the size of the row
// clicked last (sizeChosen).

#include <QDialog>
#include <memory>

namespace Ui {
class TForm4;
}

class TForm4 : public QDialog {
    Q_OBJECT

public:
    // Centred on `mainWindow` the first time it is shown.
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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::TForm4> ui;
    const QWidget* mainWindow_;
    bool placed_ = false;
};

extern TForm4* Form4;
