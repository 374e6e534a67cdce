#include "analysis/text_table.h"

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/display_text.h"
#include "analysis/text_escape.h"

namespace kwelt {

namespace {

void pad(std::string& out, std::size_t n) { out.append(n, ' '); }

// A label column narrower than this helps nobody; lines grow past the width
// rather than cut a path down to nothing.
constexpr std::size_t kMinLabelWidth = 12;

}  // namespace

bool writeTextTable(platform::OutputFile& out, const TableShape& table, std::size_t maxWidth) {
    const std::size_t columns = table.columnCount();
    const std::size_t rows = table.rowCount();
    std::vector<std::size_t> width(columns, 0);
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < columns; ++c)
            width[c] = std::max(width[c], displayWidth(escapeText(table.cellText(r, c))));
    }
    std::size_t total = 2 * (columns - 1);
    for (std::size_t w : width) total += w;
    const std::size_t label = table.shortenedColumn();
    if (maxWidth > 0 && total > maxWidth && label < columns) {
        const std::size_t others = total - width[label];
        const std::size_t floor = std::min(width[label], kMinLabelWidth);
        const std::size_t room = maxWidth > others ? maxWidth - others : 0;
        const std::size_t narrowed = std::max(floor, room);
        total -= width[label] - narrowed;
        width[label] = narrowed;
    }
    std::string line;
    for (std::size_t r = 0; r < rows; ++r) {
        line.clear();
        for (std::size_t c = 0; c < columns; ++c) {
            // A name's control bytes would break the table's lines or drive
            // the terminal: they are shown escaped (CSV and JSON quote them).
            std::string text = escapeText(table.cellText(r, c));
            std::size_t shown = displayWidth(text);
            if (shown > width[c]) {
                text = shortenMiddle(text, width[c]);
                shown = displayWidth(text);
            }
            const std::size_t gap = width[c] - shown;
            if (c > 0) line += "  ";
            if (table.leftAligned(c)) {
                line += text;
                pad(line, gap);
            } else {
                pad(line, gap);  // numbers, and their headers, align right
                line += text;
            }
        }
        // A text column last would pad the line out with spaces.
        while (!line.empty() && line.back() == ' ') line.pop_back();
        line += '\n';
        // Rules under the header and above the totals row.
        if (r == 0 || (table.hasTotalsRow() && r + 2 == rows)) {
            line.append(total, '-');
            line += '\n';
        }
        if (!out.write(line)) return false;
    }
    return true;
}

bool writeTextTable(platform::OutputFile& out, std::span<const TableShape* const> tables,
                    std::size_t width) {
    for (std::size_t i = 0; i < tables.size(); ++i) {
        if (i > 0 && !out.write("\n")) return false;
        if (!writeTextTable(out, *tables[i], width)) return false;
    }
    return true;
}

}  // namespace kwelt
