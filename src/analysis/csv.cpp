#include "analysis/csv.h"

namespace kwelt {

namespace {
bool needsQuotes(std::string_view text) {
    for (unsigned char c : text) {
        if ((c >= 0x01 && c <= 0x20) || c == '"' || c == ',') return true;
    }
    return false;
}
}  // namespace

void appendCsvField(std::string& line, std::string_view text) {
    if (!needsQuotes(text)) {
        line.append(text);
        return;
    }
    line.push_back('"');
    for (char c : text) {
        if (c == '"') line.push_back('"');
        line.push_back(c);
    }
    line.push_back('"');
}

void appendCsvRow(std::string& out, const ResultTable& table, std::size_t row) {
    for (Column column : kAllColumns) {
        if (column != Column::no) out.push_back(',');
        appendCsvField(out, table.cellText(row, column));
    }
    out.push_back('\n');
}

std::string csvText(const ResultTable& table) {
    std::string out;
    for (std::size_t row = 0; row < table.rowCount(); ++row) appendCsvRow(out, table, row);
    return out;
}

bool writeCsv(platform::OutputFile& out, const ResultTable& table) {
    std::string line;
    for (std::size_t row = 0; row < table.rowCount(); ++row) {
        line.clear();
        appendCsvRow(line, table, row);
        if (!out.write(line)) return false;
    }
    return true;
}

}  // namespace kwelt
