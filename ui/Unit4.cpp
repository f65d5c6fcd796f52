#include "Unit4.h"

#include "Dialogs.h"
#include "StandardSizes.h"
#include "Unit1.h"
#include "ui_Unit4.h"

#include <QLineEdit>
#include <QMouseEvent>

TForm4* Form4 = nullptr;

namespace {

constexpr int kNameColumnWidth = 50;
constexpr int kValueColumn = 2;

} // namespace

TForm4::TForm4(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui(std::make_unique<Ui::TForm4>()) {
    ui->setupUi(this);
    setFixedSize(size());
    ui->Label4->hide();
    for (const fendrel::StandardSize& size : fendrel::StandardSizes()) {
        ui->ListView1->addTopLevelItem(
            new QTreeWidgetItem({QString::fromUtf8(size.name.data(), qsizetype(size.name.size())),
                                 QString::fromUtf8(size.description.data(), qsizetype(size.description.size())),
                                 QString::number(size.bytes)}));
    }
    // The two other columns share what the first leaves, equally.
    const int shared = (ui->ListView1->width() - 2 * ui->ListView1->frameWidth() - kNameColumnWidth) / 2;
    ui->ListView1->setColumnWidth(0, kNameColumnWidth);
    ui->ListView1->setColumnWidth(1, shared);
    ui->ListView1->setColumnWidth(2, shared);
    ui->ListView1->setStyleSheet(QStringLiteral(
        "QTreeWidget::item { border-right: 1px solid #d4d4d4; border-bottom: 1px solid #d4d4d4; }"));
    ui->ListView1->viewport()->installEventFilter(this);
    connect(ui->Button1, &QPushButton::clicked, this, &TForm4::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TForm4::Button2Click);
}

TForm4::~TForm4() = default;

bool TForm4::eventFilter(QObject* watched, QEvent* event) {
    // The press has already selected the row under the pointer, if there was one.
    if (watched == ui->ListView1->viewport() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        ListView1Click();
    }
    return QDialog::eventFilter(watched, event);
}

void TForm4::ListView1Click() {
    const QList<QTreeWidgetItem*> selected = ui->ListView1->selectedItems();
    if (!selected.isEmpty()) {
        ui->Label4->setText(selected.first()->text(kValueColumn));
    }
}

void TForm4::Button1Click() {
    if (ui->ListView1->selectedItems().size() != 1) {
        fendrel::ui::ShowMessage(QStringLiteral("You must select anything!!!"));
        return;
    }
    QLineEdit* pieceSize = Form1->Edit2();
    pieceSize->setText(ui->Label4->text());
    hide();
    // When the split page is not shown the size still lands; there is just nothing to focus.
    if (pieceSize->isVisible() && pieceSize->isEnabled()) {
        Form1->activateWindow();
        pieceSize->setFocus();
    }
}

void TForm4::Button2Click() {
    hide();
}

void TForm4::showEvent(QShowEvent* event) {
    fendrel::ui::CentreOnFirstShow(this, Form1, placed_);
    QDialog::showEvent(event);
}

// Escape does nothing; the window has no Cancel key.
void TForm4::reject() {}
