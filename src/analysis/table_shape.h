// The one table shape every format writes and the window's grids show: a
// header row, the entries, and a totals row last, each cell a text (and, for
// counts, a number). The count's views (ReportShape) and the diff table
// (DiffShape) are tables of this shape, so CSV, the aligned table and the
// workbook are each written once, for both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
    // Texts (paths, states) read from the left, numbers from the right.
    virtual bool leftAligned(std::size_t column) const = 0;
    // The column a table narrowed to a width shortens (the path); kNoColumn.
    virtual std::size_t shortenedColumn() const = 0;
};

}  // namespace kwelt
