// The history table: what kwelt-count --history writes and the window's
// 推移 page shows. Row 0 is the header, one row per period, and a "合計" row
// last with the sums of what was added, changed and deleted. Columns: "期間"
// (the period's label), "コミット" (the full id of the commit ending it),
// "日付" (its committer date, local time with the offset, as every report
// shows a time: report_facts.h), "ファイル数" and the five counts
// at that commit ("全行数", ... "空行数"), then "追加…", "変更…" and "削除…"
// by class since the previous row, as the diff table names them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/history.h"
#include "analysis/table_shape.h"
#include "platform/output_file.h"

namespace kwelt {

inline constexpr int kHistoryColumns = 4 + 5 + 3 * 5;
inline constexpr int kHistoryLabelColumn = 0;
inline constexpr int kHistoryCommitColumn = 1;
inline constexpr int kHistoryDateColumn = 2;
inline constexpr int kHistoryFilesColumn = 3;
inline constexpr int kHistoryFirstCountColumn = 4;   // 全行数 at the commit
inline constexpr int kHistoryFirstChangeColumn = 9;  // 追加全行数

inline constexpr std::string_view kHistorySheetName = "推移";

std::string historyColumnHeader(int column);

// The number a count column (3..23) shows for a row.
std::int64_t historyCountOf(const HistoryRow& row, int column);

class HistoryShape : public TableShape {
public:
    // `result` must outlive the shape.
    explicit HistoryShape(const HistoryResult& result) : result_(result) {}

    std::string_view sheetName() const override { return kHistorySheetName; }
    std::size_t columnCount() const override { return kHistoryColumns; }
    std::size_t rowCount() const override { return result_.rows.size() + 2; }
    std::string cellText(std::size_t row, std::size_t column) const override;
    std::optional<std::int64_t> cellNumber(std::size_t row, std::size_t column) const override;
    std::optional<std::int64_t> cellLocalTime(std::size_t row, std::size_t column) const override;
    bool leftAligned(std::size_t column) const override { return column <= kHistoryDateColumn; }
    std::size_t shortenedColumn() const override { return kHistoryLabelColumn; }

private:
    const HistoryResult& result_;
};

// The workbook's chart of a history: the five counts at each period's end.
SheetChart historyChart(const HistoryResult& result);

// The json format of a history: {"range", "by", "shallow_end" (only for a
// shallow history: {"commit", "date"} of its oldest commit),
// "submodules_left_out" (only when there are: their paths), "report"
// (report_facts.h), "rows": [{"period",
// "commit", "date" (ISO 8601), "commits", "files", "totals", "added",
// "changed", "deleted"}], "totals": {"added", "changed", "deleted"}}, each
// count group an object of the five classes.
bool writeHistoryJson(platform::OutputFile& out, const HistoryResult& result);

}  // namespace kwelt
