#include "app/ResultTable.h"

namespace kwelt {

// The table refers to the run, so both live and move together.
struct ResultTableModel::Shown {
    explicit Shown(RunResult r) : run(std::move(r)), table(run) {}
    RunResult run;
    ResultTable table;
};

ResultTableModel::ResultTableModel(QObject* parent) : GridModel(parent) {}
ResultTableModel::~ResultTableModel() = default;

int ResultTableModel::gridRowCount() const {
    return shown_ ? static_cast<int>(shown_->table.rowCount()) : 2;
}

std::string ResultTableModel::cell(int col, int row) const {
    if (col < 0 || col >= kResultColumns || row < 0) return {};
    const Column column = static_cast<Column>(col);
    if (row == 0) return std::string(columnHeader(column));
    if (!shown_) return {};
    return shown_->table.cellText(static_cast<std::size_t>(row), column);
}

void ResultTableModel::setResult(RunResult result) {
    beginResetModel();
    shown_ = std::make_unique<Shown>(std::move(result));
    endResetModel();
}

void ResultTableModel::clear() {
    beginResetModel();
    shown_.reset();
    endResetModel();
}

const ResultTable* ResultTableModel::table() const { return shown_ ? &shown_->table : nullptr; }

}  // namespace kwelt
