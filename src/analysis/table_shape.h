// The one table shape every format writes and the window's grids show: a
// header row, the entries, and a totals row last, each cell a text (and, for
// counts, a number). The count's views (ReportShape) and the diff table
// (DiffShape) are tables of this shape, so CSV, the aligned table and the
// workbook are each written once, for both.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kwelt {

class TableShape {
public:
    static constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);

    virtual ~TableShape() = default;

    // The name of a workbook's sheet holding the table.
    virtual std::string_view sheetName() const = 0;
    virtual std::size_t columnCount() const = 0;
    // Row 0 is the header, the last row the totals.
    virtual std::size_t rowCount() const = 0;
    virtual std::string cellText(std::size_t row, std::size_t column) const = 0;
    // The number a cell of an entry or the totals row holds, for formats that
    // keep numbers as numbers; nothing for texts, empty cells and headers.
    virtual std::optional<std::int64_t> cellNumber(std::size_t row, std::size_t column) const = 0;
    // A cell that holds a moment, as local calendar time in seconds since
    // 1970 (the zone's offset added), for formats that keep dates as dates;
    // its text stays what cellText gives. Nothing for every other cell.
    virtual std::optional<std::int64_t> cellLocalTime(std::size_t, std::size_t) const {
        return std::nullopt;
    }
    // Texts (paths, states) read from the left, numbers from the right.
    virtual bool leftAligned(std::size_t column) const = 0;
    // The column a table narrowed to a width shortens (the path); kNoColumn.
    virtual std::size_t shortenedColumn() const = 0;
    // Whether the last row is a totals row (a block of a summary has none).
    virtual bool hasTotalsRow() const { return true; }
};

// A line chart drawn from a sheet's one table: one line per value column
// over the entries (the totals row left out), the category column along the
// bottom. A workbook shows it on a chart sheet of its own after the data.
struct SheetChart {
    std::string sheetName;  // the chart sheet's
    std::string title;
    std::string categoryAxis, valueAxis;
    std::size_t categoryColumn = 0;
    std::vector<std::size_t> valueColumns;
};

// A sheet of a workbook: its name and its tables (blocks), one under another,
// and a chart of its table, if any.
struct TableSheet {
    std::string_view name;
    std::vector<const TableShape*> blocks;
    std::optional<SheetChart> chart = std::nullopt;
};

// A small table of ready cells: a block of a report's summary.
class CellTable : public TableShape {
public:
    struct Cell {
        std::string text;
        std::optional<std::int64_t> number;
    };
    using Row = std::vector<Cell>;

    CellTable(std::string_view sheet, std::vector<Row> rows, bool totals)
        : sheet_(sheet), rows_(std::move(rows)), totals_(totals) {}

    std::string_view sheetName() const override { return sheet_; }
    std::size_t columnCount() const override {
        std::size_t n = 0;
        for (const Row& r : rows_) n = std::max(n, r.size());
        return n;
    }
    std::size_t rowCount() const override { return rows_.size(); }
    std::string cellText(std::size_t row, std::size_t column) const override {
        return column < rows_[row].size() ? rows_[row][column].text : std::string();
    }
    std::optional<std::int64_t> cellNumber(std::size_t row, std::size_t column) const override {
        return column < rows_[row].size() ? rows_[row][column].number : std::nullopt;
    }
    // The first column names the row; the rest are values.
    bool leftAligned(std::size_t column) const override { return column == 0 || !numeric(column); }
    std::size_t shortenedColumn() const override { return kNoColumn; }
    bool hasTotalsRow() const override { return totals_; }

private:
    bool numeric(std::size_t column) const {
        for (std::size_t r = 1; r < rows_.size(); ++r)
            if (column < rows_[r].size() && rows_[r][column].number) return true;
        return false;
    }
    std::string sheet_;
    std::vector<Row> rows_;
    bool totals_;
};

}  // namespace kwelt
