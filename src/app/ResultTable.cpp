#include "app/ResultTable.h"

#include <QApplication>
#include <QPalette>

#include "app/BrowseControls.h"

namespace kwelt {

ResultTableModel::ResultTableModel(QObject* parent) : QAbstractTableModel(parent) {}

int ResultTableModel::gridRowCount() const {
    return result_ ? static_cast<int>(resultRowCount(*result_)) : 2;
}

std::string ResultTableModel::cell(int col, int row) const {
    if (col < 0 || col >= kResultColumns) return {};
    if (row == 0) return headers_[col];
    if (!result_ || row < 0) return {};
    return resultCellText(*result_, static_cast<std::size_t>(row), col);
}

void ResultTableModel::setCell(int col, int row, std::string_view text) {
    if (row != 0 || col < 0 || col >= kResultColumns) return;
    headers_[col] = text;
    emit headerDataChanged(Qt::Horizontal, col, col);
}

void ResultTableModel::setResult(RunResult result) {
    beginResetModel();
    result_ = std::make_unique<RunResult>(std::move(result));
    endResetModel();
}

void ResultTableModel::clear() {
    beginResetModel();
    result_.reset();
    endResetModel();
}

int ResultTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : gridRowCount() - 1;
}

int ResultTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kResultColumns;
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole) return displayText(cell(index.column(), index.row() + 1));
    if (role == Qt::BackgroundRole && index.column() == 0)
        return QApplication::palette().brush(QPalette::Button);
    return {};
}

QVariant ResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return displayText(cell(section, 0));
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return QAbstractTableModel::headerData(section, orientation, role);
}

}  // namespace kwelt
