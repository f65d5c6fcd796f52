#include "ui/Unit4.h"

#include "pages/Texts.h"
#include "ui/Dialogs.h"
#include "ui/PageText.h"
#include "ui_Unit4.h"

#include <QHeaderView>

TForm4* Form4 = nullptr;

namespace {

constexpr int kNameColumnWidth = 50;

} // namespace

TForm4::TForm4(const QWidget* mainWindow, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TForm4>()), mainWindow_(mainWindow) {
    ui->setupUi(this);
    setFixedSize(size());
    ui->Label4->hide();
    ui->Label4->setText(fendrel::ui::FromUtf8(choice_.Captured()));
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
    for (const fendrel::pages::ControlTip& tip : fendrel::pages::SizesWindowTips()) {
        findChild<QWidget*>(fendrel::ui::FromUtf8(tip.control))->setToolTip(fendrel::ui::FromUtf8(tip.tip));
    }
    // Any move of the selection, by a click or by the keyboard, chooses the row it reached.
    connect(ui->ListView1, &QTreeWidget::itemSelectionChanged, this, &TForm4::ListView1Click);
    // A double-click has selected its row with its first press: it confirms that row.
    connect(ui->ListView1, &QTreeWidget::itemDoubleClicked, this, &TForm4::Button1Click);
    connect(ui->Button1, &QPushButton::clicked, this, &TForm4::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TForm4::Button2Click);
}

TForm4::~TForm4() = default;

void TForm4::ListView1Click() {
    const QList<QTreeWidgetItem*> selected = ui->ListView1->selectedItems();
    std::optional<std::size_t> row;
    if (!selected.isEmpty()) {
        row = static_cast<std::size_t>(ui->ListView1->indexOfTopLevelItem(selected.first()));
    }
    choice_.Select(row);
    ui->Label4->setText(fendrel::ui::FromUtf8(choice_.Captured()));
}

void TForm4::Button1Click() {
    const std::optional<std::string> chosen = choice_.Confirm();
    if (!chosen) {
        fendrel::ui::ShowMessage(fendrel::ui::FromUtf8(fendrel::pages::kMustSelect));
        return;
    }
    hide();
    emit sizeChosen(fendrel::ui::FromUtf8(*chosen));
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
