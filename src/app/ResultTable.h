// The result table as a model over one run's outcome: the paths and counts are
// held once, as the run produced them, and each cell's text is made only when
// the view asks for it, so a run over 100,000 files costs no item objects.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "analysis/run.h"
#include "app/StringGrid.h"

namespace kwelt {

class ResultTableModel : public GridModel {
    Q_OBJECT
public:
    explicit ResultTableModel(QObject* parent = nullptr);

    int colCount() const override { return kResultColumns; }
    // Header row included: 2 when empty (the header and one blank row), n + 2
    // after a run over n files.
    int gridRowCount() const override;
    // The text of a cell, row 0 being the header; bytes as the run holds them.
    std::string cell(int col, int row) const;
    std::string cellText(int col, int row) const override { return cell(col, row); }
    // Only the header row is written from outside; the rest comes from runs.
    void setCell(int col, int row, std::string_view text);

    // Shows a run's outcome, replacing the whole table.
    void setResult(RunResult result);
    // Back to the empty table: the header and one blank row.
    void clear();
    // The outcome shown, or null when the table is empty.
    const RunResult* result() const { return result_.get(); }

private:
    std::string headers_[kResultColumns];
    std::unique_ptr<RunResult> result_;
};

}  // namespace kwelt
