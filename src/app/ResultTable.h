// The result table as a model over one run's outcome: the paths and counts are
// held once, as the run produced them, and each cell's text is made by the
// core's result table only when the view asks for it, so a run over 100,000
// files costs no item objects.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "analysis/result_table.h"
#include "analysis/run.h"
#include "app/StringGrid.h"

namespace kwelt {

class ResultTableModel : public GridModel {
    Q_OBJECT
public:
    explicit ResultTableModel(QObject* parent = nullptr);
    ~ResultTableModel() override;

    int colCount() const override { return kResultColumns; }
    // Header row included: 2 when empty (the header and one blank row), n + 2
    // after a run over n files.
    int gridRowCount() const override;
    // The text of a cell, row 0 being the header; bytes as the run holds them.
    std::string cell(int col, int row) const;
    std::string cellText(int col, int row) const override { return cell(col, row); }
    // The five counts of the file and totals rows.
    std::optional<std::int64_t> cellCount(int col, int row) const override;
    // A path's full text is its tooltip, since the cell may shorten it.
    QVariant data(const QModelIndex& index, int role) const override;

    // Shows a run's outcome, replacing the whole table, in run order.
    void setResult(RunResult result);
    // Back to the empty table: the header and one blank row.
    void clear();
    // The table shown, or null when it is empty.
    const ResultTable* table() const;
    // The path of the file on grid row `row`; nothing for the header, the
    // totals row and rows of an empty table.
    std::optional<std::string> filePath(int row) const;

    // Orders the file rows by a column (the core's rules: "No." ascending is
    // the run order, ties keep it, the totals row stays last). Selections and
    // the current cell follow their rows.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    struct Shown;
    std::unique_ptr<Shown> shown_;
};

}  // namespace kwelt
