/*
 * Serves one run's outcome as a grid whose row 0 is the header, while Qt's model rows begin at the
 * first file, so a grid row is the model row plus one. setResult() and clear() swap the whole
 * outcome inside a model reset; sort() only reorders the core table and moves the persistent
 * indexes along. A null shown_ is the empty table.
 */
#include "app/ResultTable.h"

#include <vector>

#include "app/qt_bytes.h"

namespace kwelt {

// The table refers to the run, so both live and move together.
struct ResultTableModel::Shown {
    // run is declared before table because members are built in that order and table is built over
    // run.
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

std::optional<std::int64_t> ResultTableModel::cellCount(int col, int row) const {
    const auto column = static_cast<Column>(col);
    if (!shown_ || row < 0 || col < 0 || col >= kResultColumns || !isCountColumn(column))
        return std::nullopt;
    return shown_->table.cellNumber(static_cast<std::size_t>(row), column);
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const {
    if (role == Qt::ToolTipRole) {
        if (index.column() != static_cast<int>(Column::fileName)) return {};
        const std::optional<std::string> path = filePath(index.row() + 1);
        return path ? QVariant(displayText(*path)) : QVariant();
    }
    return GridModel::data(index, role);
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

std::optional<std::string> ResultTableModel::filePath(int row) const {
    // fileCount() as the upper bound leaves out the totals: after 3 files, rows 1 to 3 have a path
    // and row 4 has none.
    if (!shown_ || row < 1 || static_cast<std::size_t>(row) > shown_->table.fileCount())
        return std::nullopt;
    return shown_->run.paths[shown_->table.fileIndex(static_cast<std::size_t>(row))];
}

void ResultTableModel::sort(int column, Qt::SortOrder order) {
    if (!shown_ || column < 0 || column >= kResultColumns) return;
    ResultTable& table = shown_->table;
    const std::size_t n = table.fileCount();
    // Sent before the persistent indexes are listed, since selection models save their selections
    // as such indexes on this signal.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Each persistent index remembers the file it stands on (n: the totals row).
    const QModelIndexList before = persistentIndexList();
    std::vector<std::size_t> files;
    files.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& index : before) {
        const auto row = static_cast<std::size_t>(index.row()) + 1;
        files.push_back(row <= n ? table.fileIndex(row) : n);
    }
    table.sortBy(static_cast<Column>(column), order == Qt::DescendingOrder);
    // The inverse of the new order, from a file's place in the run to its model row. If 3 files
    // now stand as 2, 0, 1, rowOf is 1, 2, 0, and the extra entry rowOf[3] = 3 keeps the totals
    // last.
    std::vector<int> rowOf(n + 1);
    for (std::size_t row = 1; row <= n; ++row)
        rowOf[table.fileIndex(row)] = static_cast<int>(row - 1);
    rowOf[n] = static_cast<int>(n);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after.push_back(index(rowOf[files[static_cast<std::size_t>(i)]], before[i].column()));
    // Must come before layoutChanged, on which the views read their indexes again.
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace kwelt
