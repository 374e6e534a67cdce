/*
 * Builds the text in one string: table row 0 goes out first as the header, then the chosen rows,
 * each cell deciding for itself whether it needs quotes.
 */
#include "analysis/tsv.h"

namespace kwelt {

namespace {

void appendCell(std::string& out, const std::string& text) {
    if (text.find_first_of("\t\r\n\"") == std::string::npos) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void appendRow(std::string& out, const ResultTable& table, std::size_t row) {
    for (int c = 0; c < kResultColumns; ++c) {
        if (c > 0) out += '\t';
        appendCell(out, table.cellText(row, kAllColumns[c]));
    }
    out += '\n';
}

}  // namespace

std::string tsvText(const ResultTable& table, const std::vector<std::size_t>& rows) {
    std::string out;
    appendRow(out, table, 0);
    // Row 0 is already out as the header: in a table of 5 rows, {0, 2, 2, 9} adds row 2 twice and
    // nothing else.
    for (std::size_t row : rows)
        if (row >= 1 && row < table.rowCount()) appendRow(out, table, row);
    return out;
}

}  // namespace kwelt
