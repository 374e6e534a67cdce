// The CSV writer: any cells, written as the export writes them (fields by
// appendCsvField, commas between, LF after each row), read back by a strict
// reader, give the same cells.
//
// The input: a first byte for the number of columns (1 to 8), then cells, each
// a length byte and that many bytes, filling the rows in order.
#include <optional>
#include <string>
#include <vector>

#include "analysis/csv.h"
#include "fuzz_check.h"

namespace {

using Table = std::vector<std::vector<std::string>>;

// RFC 4180 with LF line ends, strictly: a quoted field ends at a lone quote
// and is followed by a comma or the line end; a bare field holds no quote and
// no CR; every row, the last one too, ends in LF. nullopt for anything else.
std::optional<Table> readStrictly(const std::string& text) {
    Table rows;
    std::vector<std::string> row;
    std::size_t i = 0;
    while (i < text.size()) {
        std::string field;
        if (text[i] == '"') {
            ++i;
            for (;;) {
                if (i >= text.size()) return std::nullopt;  // never closed
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
            if (i >= text.size() || (text[i] != ',' && text[i] != '\n')) return std::nullopt;
        } else {
            while (i < text.size() && text[i] != ',' && text[i] != '\n') {
                if (text[i] == '"' || text[i] == '\r') return std::nullopt;
                field += text[i++];
            }
            if (i >= text.size()) return std::nullopt;  // the last row has no LF
        }
        row.push_back(std::move(field));
        if (text[i++] == '\n') {
            rows.push_back(std::move(row));
            row.clear();
        }
    }
    return rows;
}

std::string shownTable(const Table& table) {
    std::string out;
    for (const auto& row : table) {
        for (const auto& cell : row) out += "<" + kwelt::fuzz::shown(cell) + ">";
        out += "\n";
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t columns = 1 + data[0] % 8;
    Table cells;
    std::vector<std::string> row;
    for (std::size_t i = 1; i < size;) {
        const std::size_t length = std::min<std::size_t>(data[i], size - i - 1);
        row.emplace_back(reinterpret_cast<const char*>(data + i + 1), length);
        i += 1 + length;
        if (row.size() == columns) {
            cells.push_back(std::move(row));
            row.clear();
        }
    }
    if (!row.empty()) {
        row.resize(columns);
        cells.push_back(std::move(row));
    }

    std::string text;
    for (const auto& r : cells) {
        for (std::size_t c = 0; c < r.size(); ++c) {
            if (c > 0) text += ',';
            kwelt::appendCsvField(text, r[c]);
        }
        text += '\n';
    }

    const std::optional<Table> back = readStrictly(text);
    FUZZ_CHECK(back.has_value(), "not strict CSV:\n" << kwelt::fuzz::shown(text));
    FUZZ_CHECK(*back == cells, "written:\n"
                                   << shownTable(cells) << "read back:\n"
                                   << shownTable(*back) << "text:\n"
                                   << kwelt::fuzz::shown(text));
    return 0;
}
