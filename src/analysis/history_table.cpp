/*
 * Presents a history result in three forms: table cells, a chart description and JSON.
 * HistoryShape answers for one cell at a time, and cellText asks cellNumber first, so a figure
 * shown as text and the same figure as a number come from one place. Both rest on historyCountOf,
 * which maps a column number to a field of the row, and the header text uses the same column
 * arithmetic. The JSON writer bypasses the columns and reads the rows directly, sending its text
 * out in pieces.
 */
#include "analysis/history_table.h"

#include "platform/local_time.h"

#include "analysis/diff_table.h"
#include "analysis/display_text.h"
#include "analysis/report_facts.h"
#include "analysis/result_table.h"
#include "analysis/saved_run.h"

namespace kwelt {

namespace {

// Indexed by column minus kHistoryFirstCountColumn, so the order here fixes both the headers and
// the values of columns 4 to 8. Column 6, for instance, is index 2, the comment lines.
constexpr Column kClasses[5] = {Column::total, Column::effective, Column::comment, Column::macro,
                                Column::blank};

// True for columns 3 to 23; the label, commit and date before them hold no count.
bool isCount(std::size_t column) {
    return column >= kHistoryFilesColumn && column < kHistoryColumns;
}

// Writes a complete object with its braces, unlike appendChanges below.
void appendCounts(std::string& out, const LineCounts& c) {
    out += "{\"total\": " + numberText(c.totalLines) +
           ", \"effective\": " + numberText(c.effectiveLines) +
           ", \"comment\": " + numberText(c.commentLines) +
           ", \"macro\": " + numberText(c.macroLines) + ", \"blank\": " + numberText(c.blankLines) +
           "}";
}

// Writes three members without enclosing braces, so that a row can hold them beside its own
// members; the caller supplies the braces. The unchanged lines in d.same are not written.
void appendChanges(std::string& out, const DiffCounts& d) {
    out += "\"added\": ";
    appendCounts(out, d.added);
    out += ", \"changed\": ";
    appendCounts(out, d.changed);
    out += ", \"deleted\": ";
    appendCounts(out, d.deleted);
}

}  // namespace

std::string historyColumnHeader(int column) {
    switch (column) {
        case kHistoryLabelColumn: return "期間";
        case kHistoryCommitColumn: return "コミット";
        case kHistoryDateColumn: return "日付";
        case kHistoryFilesColumn: return "ファイル数";
        default: break;
    }
    if (column < kHistoryFirstChangeColumn)
        return std::string(columnHeader(kClasses[column - kHistoryFirstCountColumn]));
    // The diff table's change columns start at 3 and these at 9, so column 9 asks for its column 3
    // and column 23 for its column 17. historyCountOf and cellNumber shift by the same amount and
    // must stay in step with this.
    if (column < kHistoryColumns)  // the diff table's 追加… 変更… 削除… columns
        return diffColumnHeader(3 + column - kHistoryFirstChangeColumn);
    return {};
}

// Gives 0 for a column that holds no count, so a caller that must tell "no number" from zero goes
// through cellNumber instead.
std::int64_t historyCountOf(const HistoryRow& row, int column) {
    if (column == kHistoryFilesColumn) return row.files;
    if (column >= kHistoryFirstCountColumn && column < kHistoryFirstChangeColumn)
        return countOf(row.totals, kClasses[column - kHistoryFirstCountColumn]);
    if (column >= kHistoryFirstChangeColumn && column < kHistoryColumns)
        return diffCountOf(row.changes, 3 + column - kHistoryFirstChangeColumn);
    return 0;
}

// The order of the tests matters: the header and the totals row are dealt with before the rows are
// indexed. With 3 periods, rows 1 to 3 are periods and row 4 is the totals row.
std::string HistoryShape::cellText(std::size_t row, std::size_t column) const {
    if (row == 0) return historyColumnHeader(static_cast<int>(column));
    // Also catches the totals row's sums, so below this only its label and its empty cells are
    // left.
    if (const std::optional<std::int64_t> n = cellNumber(row, column)) return numberText(*n);
    const std::size_t n = result_.rows.size();
    if (row > n) return column == kHistoryLabelColumn ? std::string(kTotalsLabel) : std::string();
    const HistoryRow& r = result_.rows[row - 1];
    switch (column) {
        case kHistoryLabelColumn: return r.label;
        case kHistoryCommitColumn: return r.commit;
        case kHistoryDateColumn: return localDateText(r.time);
        default: return {};
    }
}

// Only the date cells of period rows have a time; the header and the totals row give none.
std::optional<std::int64_t> HistoryShape::cellLocalTime(std::size_t row, std::size_t column) const {
    if (row == 0 || row > result_.rows.size() || column != kHistoryDateColumn) return std::nullopt;
    const std::int64_t time = result_.rows[row - 1].time;
    // Shifts the time by the offset in force at that moment, not today's, so dates on either side
    // of a clock change each show their own local time.
    return time + platform::localTime(time).utcOffset;
}

SheetChart historyChart(const HistoryResult& result) {
    SheetChart chart;
    chart.sheetName = "グラフ";
    chart.title = "推移";
    if (!result.range.empty()) chart.title += " " + result.range;
    chart.categoryAxis = "時期";
    chart.valueAxis = "行数";
    chart.categoryColumn = kHistoryLabelColumn;
    // Columns 4 to 8, one series per line class; the file count in column 3 is left out.
    for (int c = kHistoryFirstCountColumn; c < kHistoryFirstChangeColumn; ++c)
        chart.valueColumns.push_back(static_cast<std::size_t>(c));
    return chart;
}

// An empty result tells the caller that the cell is text or blank, which a 0 could not.
std::optional<std::int64_t> HistoryShape::cellNumber(std::size_t row, std::size_t column) const {
    if (row == 0 || !isCount(column)) return std::nullopt;
    const std::size_t n = result_.rows.size();
    if (row <= n) return historyCountOf(result_.rows[row - 1], static_cast<int>(column));
    // The totals row sums the changes; totals at a commit do not add up.
    if (column < kHistoryFirstChangeColumn) return std::nullopt;
    return diffCountOf(result_.sums, 3 + static_cast<int>(column) - kHistoryFirstChangeColumn);
}

// False as soon as a write fails, which can leave the beginning of the document already written.
bool writeHistoryJson(platform::OutputFile& out, const HistoryResult& result) {
    std::string line = "{\n  \"schema\": " + std::to_string(kJsonSchema) +
                       ",\n  \"range\": " + jsonString(result.range) + ",\n  \"by\": \"" +
                       std::string(historyPeriodName(result.by)) + "\",\n";
    // A shallow history's start, where the rows begin.
    if (!result.shallowEnd.empty())
        line += "  \"shallow_end\": {\"commit\": \"" + result.shallowEnd + "\", \"date\": \"" +
                historyIsoDate(result.shallowEndTime) + "\"},\n";
    if (!result.submodules.empty()) {
        line += "  \"submodules_left_out\": [";
        for (std::size_t i = 0; i < result.submodules.size(); ++i)
            line += (i == 0 ? "" : ", ") + jsonString(result.submodules[i]);
        line += "],\n";
    }
    if (result.facts) line += "  \"report\": " + factsJson(*result.facts) + ",\n";
    line += "  \"rows\": [";
    for (std::size_t i = 0; i < result.rows.size(); ++i) {
        const HistoryRow& r = result.rows[i];
        line += i == 0 ? "\n" : ",\n";
        line += "    {\"period\": " + jsonString(r.label) + ", \"commit\": \"" + r.commit +
                "\", \"date\": \"" + localIsoDateText(r.time) +
                "\", \"commits\": " + numberText(static_cast<std::int64_t>(r.commits)) +
                ", \"files\": " + numberText(r.files) + ", \"totals\": ";
        appendCounts(line, r.totals);
        line += ", ";
        appendChanges(line, r.changes);
        line += "}";
        // Tested only after a whole row, so the text may pass the limit by one row's length. The
        // separator belongs to the start of the next row, so a flush here cannot lose or double a
        // comma. Clearing keeps memory bounded and the same rows from being written twice.
        if (line.size() > 60000) {
            if (!out.write(line)) return false;
            line.clear();
        }
    }
    // Without rows the bracket closes on the same line, giving "[]".
    line += result.rows.empty() ? "],\n" : "\n  ],\n";
    line += "  \"totals\": {";
    appendChanges(line, result.sums);
    line += "}\n}\n";
    return out.write(line);
}

}  // namespace kwelt
