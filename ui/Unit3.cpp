/*
 * Fills a fixed-size, stay-on-top box with two pictures and a button; closing it only hides it, so
 * the same object and its placed_ flag serve the next show.
 */
#include "ui/Unit3.h"

#include "ui/Artwork.h"
#include "ui/Dialogs.h"
#include "ui_Unit3.h"

TForm3* Form3 = nullptr;

TForm3::TForm3(const QWidget* mainWindow, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint),
      ui(std::make_unique<Ui::TForm3>()), mainWindow_(mainWindow) {
    ui->setupUi(this);
    // Must follow setupUi, which gives the box the designed size that size() reads here.
    setFixedSize(size());
    ui->Image1->setPixmap(fendrel::ui::BannerPicture());
    ui->Image2->setPixmap(fendrel::ui::ApplicationIcon().pixmap(48, 48));
    connect(ui->Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
}

// Defined here because the unique_ptr needs the complete Ui::TForm3 to delete it.
TForm3::~TForm3() = default;

void TForm3::Button1Click() {
    hide();
}

void TForm3::showEvent(QShowEvent* event) {
    fendrel::ui::CentreOnFirstShow(this, mainWindow_, placed_);
    QDialog::showEvent(event);
}

// Escape and the title bar's close button hide the box, as OK does.
void TForm3::reject() {
    Button1Click();
}
