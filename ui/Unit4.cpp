#include "ui/Unit4.h"

#include "pages/SizesWindow.h"
#include "pages/Texts.h"
#include "ui/Dialogs.h"
#include "ui/PageText.h"
#include "ui_Unit4.h"

#include <QHeaderView>
#include <QMouseEvent>

TForm4* Form4 = nullptr;

namespace {

constexpr int kNameColumnWidth = 50;
constexpr int kValueColumn = 2;

} // namespace

TForm4::TForm4(const QWidget* mainWindow, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TForm4>()), mainWindow_(mainWindow) {
    ui->setupUi(this);
    setFixedSize(size());
    ui->Label4->hide();
    ui->Label4->setText(fendrel::ui::FromUtf8(fendrel::pages::kNoSizeCaptured));
    for (const fendrel::pages::SizeRow& row : fendrel::pages::StandardSizeRows()) {
        using fendrel::ui::FromUtf8;
        ui->ListView1->addTopLevelItem(
            new QTreeWidgetItem({FromUtf8(row.name), FromUtf8(row.description), FromUtf8(row.value)}));
    }
    // The two other columns share what the first leaves, equally, scroll bar or not.
    QHeaderView* header = ui->ListView1->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    ui->ListView1->setColumnWidth(0, kNameColumnWidth);
    // The grid lines; a style sheet for items takes the selection's colours away unless it
    // gives them back, in pairs.
    ui->ListView1->setStyleSheet(QStringLiteral(
        "QTreeWidget::item { border-right: 1px solid #d4d4d4; border-bottom: 1px solid #d4d4d4; }"
        "QTreeWidget::item:selected { background-color: palette(highlight); color: palette(highlighted-text); }"));
    ui->ListView1->viewport()->installEventFilter(this);
    for (const fendrel::pages::ControlTip& tip : fendrel::pages::SizesWindowTips()) {
        findChild<QWidget*>(fendrel::ui::FromUtf8(tip.control))->setToolTip(fendrel::ui::FromUtf8(tip.tip));
    }
    // A double-click takes the row as a click does, then confirms it.
    connect(ui->ListView1, &QTreeWidget::itemDoubleClicked, this, [this] {
        ListView1Click();
        Button1Click();
    });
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
        fendrel::ui::ShowMessage(fendrel::ui::FromUtf8(fendrel::pages::kMustSelect));
        return;
    }
    hide();
    emit sizeChosen(ui->Label4->text());
}

void TForm4::Button2Click() {
    hide();
}

void TForm4::showEvent(QShowEvent* event) {
    fendrel::ui::CentreOnFirstShow(this, mainWindow_, placed_);
    QDialog::showEvent(event);
}

// Escape and the title bar's close button hide the window, as Cancel does.
void TForm4::reject() {
    Button2Click();
}
