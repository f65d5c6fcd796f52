#include "ui/Unit2.h"

#include "ui/ComputerTreeModel.h"
#include "ui/Dialogs.h"
#include "ui_Unit2.h"

#include <QAbstractFileIconProvider>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QUrl>

TForm2* Form2 = nullptr;

namespace {

const QPoint kDesignedPlace(314, 189);

bool IsRightButtonEvent(const QEvent* event) {
    const bool mouse = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
                       event->type() == QEvent::MouseButtonDblClick;
    return mouse && static_cast<const QMouseEvent*>(event)->button() == Qt::RightButton;
}

// Every entry of the tree is a folder: the folder icon, without a look inside the file (the
// usual provider reads files to guess their type, which hangs on /proc and the like). The
// model asks from a thread of its own, so the icon is made once, here, and only handed out.
class FolderIcons : public QAbstractFileIconProvider {
public:
    explicit FolderIcons(QIcon folder) : folder_(std::move(folder)) {}
    QIcon icon(IconType) const override { return folder_; }
    QIcon icon(const QFileInfo&) const override { return folder_; }

private:
    const QIcon folder_;
};

} // namespace

TForm2::TForm2(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TForm2>()), folders_(new QFileSystemModel(this)),
      tree_(new fendrel::ui::ComputerTreeModel(folders_, this)) {
    ui->setupUi(this);
    setFixedSize(size());
    fendrel::ui::PlaceOnItsScreen(this, kDesignedPlace);
    // Folders only, and no hidden ones; the model watches what it has listed for changes.
    folders_->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
    static FolderIcons folderIcons(style()->standardIcon(QStyle::SP_DirIcon)); // outlives every model
    folders_->setIconProvider(&folderIcons);
    folders_->setRootPath(QString());
    ui->ShellTreeView1->setModel(tree_);
    const QModelIndex computer = tree_->ComputerIndex();
    ui->ShellTreeView1->setCurrentIndex(computer);
    ui->ShellTreeView1->expand(computer);
    ui->ShellTreeView1->viewport()->installEventFilter(this);
    // Any move of the selection, by keyboard or type-ahead too, shows the folder it reached.
    connect(ui->ShellTreeView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TForm2::ShellTreeView1Click);
    connect(ui->Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
}

TForm2::~TForm2() = default;

QString TForm2::SelectedFolderPath() const {
    const QModelIndexList selected = ui->ShellTreeView1->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        return QString();
    }
    if (tree_->IsComputer(selected.first())) {
        return tree_->data(selected.first(), Qt::DisplayRole).toString();
    }
    return tree_->FilePath(selected.first());
}

void TForm2::ShellTreeView1Click() {
    ui->Edit1->setText(SelectedFolderPath());
}

bool TForm2::SelectedIsFolder() const {
    const QModelIndexList selected = ui->ShellTreeView1->selectionModel()->selectedRows();
    return !selected.isEmpty() && !tree_->IsComputer(selected.first());
}

// Only a folder of the file system reaches Step 3; on the computer node Step 3 stays as it was.
void TForm2::Button1Click() {
    if (SelectedIsFolder()) {
        emit folderChosen(ui->Edit1->text());
    }
    hide();
}

void TForm2::FormClose() {
    ui->Button1->click();
}

// Closing from the title bar confirms like OK: there is no way to cancel.
void TForm2::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

// Escape closes the window as its title bar does, through OK.
void TForm2::reject() {
    close();
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    if (watched != ui->ShellTreeView1->viewport()) {
        return QDialog::eventFilter(watched, event);
    }
    if (event->type() == QEvent::ContextMenu) {
        ShowFolderMenu(static_cast<QContextMenuEvent*>(event)->pos());
        return true;
    }
    // A right-click acts on the folder under the pointer without moving the selection.
    if (IsRightButtonEvent(event)) {
        return true;
    }
    // A press on empty space would clear the selection: it leaves it as it is.
    if (event->type() == QEvent::MouseButtonPress &&
        !ui->ShellTreeView1->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).isValid()) {
        return true;
    }
    // The press has already selected the folder under the pointer, if there was one.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        ShellTreeView1Click();
    }
    return false;
}

void TForm2::ShowFolderMenu(const QPoint& position) {
    const QModelIndex folder = ui->ShellTreeView1->indexAt(position);
    if (!folder.isValid() || tree_->IsComputer(folder)) {
        return;
    }
    const QString path = tree_->FilePath(folder);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("FolderMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(tr("Open in the file manager"),
                    [path] { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
    menu->addAction(tr("Copy path"), [path] { QGuiApplication::clipboard()->setText(path); });
    menu->popup(ui->ShellTreeView1->viewport()->mapToGlobal(position));
}
