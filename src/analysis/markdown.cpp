/*
 * Turns table shapes into pipe tables one row at a time: each cell passes through markdownCell,
 * and a finished row is written before the next is built. Row 0 serves as the header, so the
 * delimiter row goes out in the same write. The first failed write ends the run with false.
 */
#include "analysis/markdown.h"

#include <string>

#include "analysis/text_escape.h"

namespace kwelt {

std::string markdownCell(std::string_view text) {
    // This escaping has to come first: run after the switch, it would double the backslashes added
    // there and leave a_b as a\\_b, its underscore no longer escaped.
    const std::string shown = escapeText(text);
    std::string cell;
    cell.reserve(shown.size());
    for (char c : shown) {
        switch (c) {
            case '|':
            case '*':
            case '_':
            case '`':
            case '[':
            case ']':
            case '<':
            case '>':
            case '&':
            case '~': cell += '\\'; break;
            default: break;
        }
        cell += c;
    }
    return cell;
}

bool writeMarkdown(platform::OutputFile& out, const TableShape& table) {
    const std::size_t columns = table.columnCount();
    std::string line;
    for (std::size_t r = 0; r < table.rowCount(); ++r) {
        line = "|";
        for (std::size_t c = 0; c < columns; ++c) {
            const std::string cell = markdownCell(table.cellText(r, c));
            line += ' ';
            line += cell;
            line += cell.empty() ? "|" : " |";
        }
        line += '\n';
        if (r == 0) {
            line += '|';
            for (std::size_t c = 0; c < columns; ++c)
                line += table.leftAligned(c) ? "---|" : "--:|";
            line += '\n';
        }
        if (!out.write(line)) return false;
    }
    return true;
}

bool writeMarkdown(platform::OutputFile& out, std::span<const TableShape* const> tables) {
    for (std::size_t i = 0; i < tables.size(); ++i) {
        // Without the empty line the next table's rows would be read as more rows of the one
        // before.
        if (i > 0 && !out.write("\n")) return false;
        if (!writeMarkdown(out, *tables[i])) return false;
    }
    return true;
}

}  // namespace kwelt
