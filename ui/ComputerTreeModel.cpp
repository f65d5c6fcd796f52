#include "ui/ComputerTreeModel.h"

#include <QDir>
#include <QFileSystemModel>

namespace fendrel::ui {

ComputerTreeModel::ComputerTreeModel(QFileSystemModel* folders, QObject* parent)
    : QIdentityProxyModel(parent), folders_(folders) {
    setSourceModel(folders);
}

QModelIndex ComputerTreeModel::ComputerIndex() const {
    return createIndex(0, 0, const_cast<char*>(&computerMarker_));
}

bool ComputerTreeModel::IsComputer(const QModelIndex& index) const {
    return index.isValid() && index.model() == this && index.internalPointer() == &computerMarker_;
}

QString ComputerTreeModel::FilePath(const QModelIndex& index) const {
    if (!index.isValid() || IsComputer(index)) {
        return QString();
    }
    return QDir::toNativeSeparators(folders_->filePath(mapToSource(index)));
}

QModelIndex ComputerTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return row == 0 && column == 0 ? ComputerIndex() : QModelIndex();
    }
    return mapFromSource(folders_->index(row, column, mapToSource(parent)));
}

QModelIndex ComputerTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || IsComputer(child)) {
        return QModelIndex();
    }
    return mapFromSource(folders_->parent(mapToSource(child)));
}

QModelIndex ComputerTreeModel::sibling(int row, int column, const QModelIndex& index) const {
    return this->index(row, column, parent(index));
}

int ComputerTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return 1;
    }
    return parent.column() == 0 ? folders_->rowCount(mapToSource(parent)) : 0;
}

int ComputerTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

bool ComputerTreeModel::hasChildren(const QModelIndex& parent) const {
    return !parent.isValid() || IsComputer(parent) || folders_->hasChildren(mapToSource(parent));
}

QVariant ComputerTreeModel::data(const QModelIndex& index, int role) const {
    if (IsComputer(index)) {
        return folders_->myComputer(role);
    }
    return QIdentityProxyModel::data(index, role);
}

// Every item is its own buddy; the proxy's default would map the invalid index to the computer.
QModelIndex ComputerTreeModel::buddy(const QModelIndex& index) const {
    return index;
}

Qt::ItemFlags ComputerTreeModel::flags(const QModelIndex& index) const {
    if (IsComputer(index)) {
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }
    return QIdentityProxyModel::flags(index);
}

QModelIndex ComputerTreeModel::mapToSource(const QModelIndex& proxyIndex) const {
    if (!proxyIndex.isValid() || IsComputer(proxyIndex)) {
        return QModelIndex();
    }
    return QIdentityProxyModel::mapToSource(proxyIndex);
}

// The source's root is the computer node, so that rows the file system model adds at its top
// level arrive under the computer.
QModelIndex ComputerTreeModel::mapFromSource(const QModelIndex& sourceIndex) const {
    if (!sourceIndex.isValid()) {
        return ComputerIndex();
    }
    // The other columns (size, type, date) fold onto the name, so changes to them still arrive.
    return createIndex(sourceIndex.row(), 0, sourceIndex.internalPointer());
}

} // namespace fendrel::ui
