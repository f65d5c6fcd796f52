#pragma once

#include <QIdentityProxyModel>

class QFileSystemModel;

namespace fendrel::ui {

// The file system's folders under one top node for the computer itself, as a folder tree
// shows them: the computer's children are the drives (the file system roots), and below them
// everything is the file system model's own. The computer node stands for the source's root.
// Only the name column is shown: with one column, every index maps back to itself.
class ComputerTreeModel : public QIdentityProxyModel {
public:
    explicit ComputerTreeModel(QFileSystemModel* folders, QObject* parent = nullptr);

    QModelIndex ComputerIndex() const;
    bool IsComputer(const QModelIndex& index) const;

    // The full path of a folder's node, with native separators; empty for the computer.
    QString FilePath(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QModelIndex buddy(const QModelIndex& index) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;

private:
    QFileSystemModel* folders_;
    // The address that marks the computer node's indexes; no file system node has it.
    char computerMarker_ = 0;
};

} // namespace fendrel::ui
