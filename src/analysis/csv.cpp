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

namespace {
// A conversion goes cell by cell, so that a cell the encoding cannot hold is
// named. Quoting can look at the converted bytes: in UTF-8 and in CP932 no
// byte of a character of more than one byte is a control byte, a space, a
// quote or a comma.
bool writeCsvConverted(platform::OutputFile& out, const TableShape& report, TextEncoding encoding) {
    std::string text;
    std::string line;
    std::string converted;
    const std::size_t columns = report.columnCount();
    for (std::size_t row = 0; row < report.rowCount(); ++row) {
        line.clear();
        for (std::size_t column = 0; column < columns; ++column) {
            if (column > 0) line.push_back(',');
            const std::string cell = report.cellText(row, column);
            if (!encodeText(cell, encoding, converted)) {
                const std::string_view name = encoding == TextEncoding::cp932 ? "CP932" : "UTF-8";
                return out.failWith("cannot write '" + cell + "' in " + std::string(name) +
                                    ": it holds characters that " + std::string(name) +
                                    " has no code for");
            }
            appendCsvField(line, converted);
        }
        line.push_back('\n');
        text += line;
    }
    return out.write(text);
}
}  // namespace

bool writeCsv(platform::OutputFile& out, const TableShape& table, TextEncoding encoding) {
    if (encoding == TextEncoding::utf8Bom && !out.write("\xEF\xBB\xBF")) return false;
    // The system's own encoding is the cells' bytes as they are.
    if (!writesAsIs(encoding)) return writeCsvConverted(out, table, encoding);
    const std::size_t columns = table.columnCount();
    std::string line;
    for (std::size_t row = 0; row < table.rowCount(); ++row) {
        for (std::size_t column = 0; column < columns; ++column) {
            if (column > 0) line.push_back(',');
            appendCsvField(line, table.cellText(row, column));
        }
        line.push_back('\n');
        // Written in pieces of some size: a system call per row costs more
        // than the row on a tree of small files.
        if (line.size() > 60000) {
            if (!out.write(line)) return false;
            line.clear();
        }
    }
    return out.write(line);
}

bool writeCsv(platform::OutputFile& out, std::span<const TableShape* const> tables,
              TextEncoding encoding) {
    for (std::size_t i = 0; i < tables.size(); ++i) {
        if (i > 0 && !out.write("\n")) return false;
        // One byte order mark, at the start of the file.
        const TextEncoding e =
            i > 0 && encoding == TextEncoding::utf8Bom ? TextEncoding::utf8 : encoding;
        if (!writeCsv(out, *tables[i], e)) return false;
    }
    return true;
}

}  // namespace kwelt
