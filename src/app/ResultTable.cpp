#include "app/ResultTable.h"


namespace kwelt {

ResultTableModel::ResultTableModel(QObject* parent) : GridModel(parent) {}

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

}  // namespace kwelt
