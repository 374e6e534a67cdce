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

void appendCsvRow(std::string& out, const RunResult& result, std::size_t row) {
    for (int column = 0; column < kResultColumns; ++column) {
        if (column > 0) out.push_back(',');
        appendCsvField(out, resultCellText(result, row, column));
    }
    out.push_back('\n');
}

std::string csvText(const RunResult& result) {
    std::string out;
    const std::size_t rows = resultRowCount(result);
    for (std::size_t row = 0; row < rows; ++row) appendCsvRow(out, result, row);
    return out;
}

bool writeCsv(platform::OutputFile& out, const RunResult& result) {
    std::string line;
    const std::size_t rows = resultRowCount(result);
    for (std::size_t row = 0; row < rows; ++row) {
        line.clear();
        appendCsvRow(line, result, row);
        if (!out.write(line)) return false;
    }
    return true;
}

bool saveCsv(const std::string& path, const RunResult& result, std::string* error) {
    platform::OutputFile out;
    bool ok = out.open(path) && writeCsv(out, result) && out.commit();
    if (!ok && error != nullptr) *error = out.error();
    return ok;
}

}  // namespace kwelt
