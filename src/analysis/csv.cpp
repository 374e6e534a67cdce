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

namespace {
// CP932 is converted cell by cell, so that a cell it cannot hold is named.
// Quoting can look at the converted bytes: a CP932 trail byte is never a
// control byte, a space, a quote or a comma.
bool writeCsvCp932(platform::OutputFile& out, const Report& report) {
    std::string text;
    std::string line;
    std::string converted;
    const std::size_t columns = report.columns().size();
    for (std::size_t row = 0; row < report.rowCount(); ++row) {
        line.clear();
        for (std::size_t column = 0; column < columns; ++column) {
            if (column > 0) line.push_back(',');
            const std::string cell = report.cellText(row, column);
            if (!utf8ToCp932(cell, converted))
                return out.failWith("cannot write '" + cell + "' in CP932: it holds characters "
                                    "that CP932 has no code for");
            appendCsvField(line, converted);
        }
        line.push_back('\n');
        text += line;
    }
    return out.write(text);
}
}  // namespace

bool writeCsv(platform::OutputFile& out, const ResultTable& table, const OutputOptions& options) {
    const Report report(table, options.report);
    if (options.encoding == TextEncoding::cp932) return writeCsvCp932(out, report);
    if (options.encoding == TextEncoding::utf8Bom && !out.write("\xEF\xBB\xBF")) return false;
    const std::size_t columns = report.columns().size();
    std::string line;
    for (std::size_t row = 0; row < report.rowCount(); ++row) {
        line.clear();
        for (std::size_t column = 0; column < columns; ++column) {
            if (column > 0) line.push_back(',');
            appendCsvField(line, report.cellText(row, column));
        }
        line.push_back('\n');
        if (!out.write(line)) return false;
    }
    return true;
}

}  // namespace kwelt
