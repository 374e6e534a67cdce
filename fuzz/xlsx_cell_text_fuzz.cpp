// Cell text in a workbook: any bytes in a cell (a path, so never a NUL and
// at most 4,096 bytes) are written, and read back from the sheet's XML, with
// its escapes undone, as the cell's text with bytes that are not UTF-8 shown
// as U+FFFD; nothing else is lost or added, control bytes, "_x0041_" and
// U+FFFE included.
//
// The input: the cells, each ended by a NUL, one per row of a one-column
// table between a header and a totals row.
#include <zlib.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "analysis/display_text.h"
#include "analysis/table_shape.h"
#include "analysis/xlsx.h"
#include "fuzz_check.h"
#include "platform/output_file.h"
#include "support/files.h"

namespace {

// A one-column table for the writer: row 0 is "header", the input's cells follow in order, and the
// last row is "total". Three cells give five rows, 0 to 4, with cell 0 in row 1.
class Cells final : public kwelt::TableShape {
public:
    explicit Cells(std::vector<std::string> cells) : cells_(std::move(cells)) {}
    std::string_view sheetName() const override { return "cells"; }
    std::size_t columnCount() const override { return 1; }
    std::size_t rowCount() const override { return cells_.size() + 2; }
    std::string cellText(std::size_t row, std::size_t) const override {
        if (row == 0) return "header";
        // With no cells there are still two rows, so the header and the totals row never coincide.
        if (row == rowCount() - 1) return "total";
        return cells_[row - 1];
    }
    // No cell offers a number, so even a cell of digits is presented to the writer as text.
    std::optional<std::int64_t> cellNumber(std::size_t, std::size_t) const override {
        return std::nullopt;
    }
    bool leftAligned(std::size_t) const override { return true; }
    std::size_t shortenedColumn() const override { return 0; }

private:
    std::vector<std::string> cells_;
};

// Reads a little-endian number from its highest byte down: 34 12 gives 0x12, then 0x1234. The
// caller must make sure that `bytes`, at most 4, lie within `s`.
std::uint32_t le(const std::string& s, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

// One member of a zip archive, inflated; nullopt when it is not there.
std::optional<std::string> zipMember(const std::string& zip, const std::string& name) {
    // The directory's end record stands last in an archive, so the search runs backwards. Its
    // fixed part is 22 bytes, which must be there before the entry count at +10 and the
    // directory's offset at +16 are read.
    const std::size_t end = zip.rfind("PK\x05\x06");
    if (end == std::string::npos || end + 22 > zip.size()) return std::nullopt;
    std::size_t at = le(zip, end + 16, 4);
    // Both limits are needed: the count ends the walk, and the 46 bytes of an entry's fixed part
    // must be present before its fields are read.
    for (std::uint32_t n = le(zip, end + 10, 2); n > 0 && at + 46 <= zip.size(); --n) {
        const std::uint32_t method = le(zip, at + 10, 2);
        // Sizes come from the directory because a local header may hold zeros when the sizes
        // follow the data.
        const std::uint32_t packed = le(zip, at + 20, 4), size = le(zip, at + 24, 4);
        const std::uint32_t nameLength = le(zip, at + 28, 2);
        // Name, extra field and comment follow the fixed part: a 24-byte name with neither of the
        // others puts the next entry 70 bytes on.
        const std::size_t next = at + 46 + nameLength + le(zip, at + 30, 2) + le(zip, at + 32, 2);
        const std::size_t local = le(zip, at + 42, 4);
        if (zip.compare(at + 46, nameLength, name) != 0 || local + 30 > zip.size()) {
            at = next;
            continue;
        }
        // The local header has its own name and extra lengths, which can differ from the
        // directory's, so the data's start is worked out from these.
        const std::size_t from = local + 30 + le(zip, local + 26, 2) + le(zip, local + 28, 2);
        if (from + packed > zip.size()) return std::nullopt;
        // Method 0 is stored as it is; any other method is taken for deflate.
        if (method == 0) return zip.substr(from, packed);
        std::string out(size, '\0');
        z_stream z{};
        // Negative window bits mean raw deflate, as zip holds it, without zlib's header and check
        // sum.
        if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.data() + from));
        z.avail_in = packed;
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = size;
        // One call must finish the stream in a buffer of exactly the declared size; a cut stream
        // or one that needs more room does not reach Z_STREAM_END and gives nullopt.
        const int status = inflate(&z, Z_FINISH);
        inflateEnd(&z);
        if (status != Z_STREAM_END) return std::nullopt;
        return out;
    }
    return std::nullopt;
}

// Writes one to three bytes, so `c` must be below 0x10000, which four hex digits cannot exceed.
// U+FFFE becomes EF BF BE.
void appendUtf8(std::uint32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Needs four characters from `at`, which the caller checks. "0041" gives 65; on a refusal `value`
// may hold a partial result.
bool hex4(const std::string& s, std::size_t at, std::uint32_t& value) {
    value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = s[i];
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : -1;
        if (d < 0) return false;
        value = value * 16 + static_cast<std::uint32_t>(d);
    }
    return true;
}

// The text of an inline string as Excel reads it: XML's entities, then the
// sheet's own "_xHHHH_" escapes.
std::string cellValue(const std::string& xml) {
    std::string text;
    for (std::size_t i = 0; i < xml.size();) {
        if (xml[i] != '&') {
            text += xml[i++];
            continue;
        }
        const std::size_t semi = xml.find(';', i);
        // For "&lt;" this is "lt". A numeric entity keeps its "#": "#x41" is read as hex from
        // index 2, "#65" as decimal from index 1.
        const std::string entity = xml.substr(i + 1, semi - i - 1);
        if (entity == "amp")
            text += '&';
        else if (entity == "lt")
            text += '<';
        else if (entity == "gt")
            text += '>';
        else if (entity == "quot")
            text += '"';
        else if (entity == "apos")
            text += '\'';
        else if (!entity.empty() && entity[0] == '#')
            appendUtf8(
                static_cast<std::uint32_t>(std::stoul(entity.substr(entity[1] == 'x' ? 2 : 1),
                                                      nullptr, entity[1] == 'x' ? 16 : 10)),
                text);
        i = semi + 1;
    }
    // A second pass, since escapes must be looked for in the text with its entities already
    // undone.
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t c = 0;
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_' &&
            hex4(text, i + 2, c)) {
            appendUtf8(c, out);
            // Skipping the whole escape keeps its result from starting another: "_x005F_x0041_"
            // gives "_", then "x0041_" is copied plainly, which makes "_x0041_".
            i += 7;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// The texts of column A's cells of rows 2 on, by row number.
std::vector<std::pair<std::size_t, std::string>> sheetCells(const std::string& xml) {
    // Row 1 is collected too when it has text; the caller drops it.
    std::vector<std::pair<std::size_t, std::string>> cells;
    for (std::size_t at = xml.find("<c r=\"A"); at != std::string::npos;
         at = xml.find("<c r=\"A", at + 1)) {
        // The number starts after the seven characters searched for, and stoul stops at the
        // closing quote.
        const std::size_t row = std::stoul(xml.substr(at + 7, 8));
        const std::size_t close = xml.find("</c>", at);
        const std::size_t t = xml.find("<t", at);
        // A "<t" beyond this cell's "</c>" belongs to a later cell, so this one has no text.
        if (t == std::string::npos || t > close) continue;
        const std::size_t open = xml.find('>', t) + 1;
        const std::size_t end = xml.find("</t>", open);
        cells.emplace_back(row, cellValue(xml.substr(open, end - open)));
    }
    return cells;
}

// Made once per process, so each input writes over the same workbook instead of leaving a folder
// behind.
std::string scratchFolder() {
    static const std::string folder = [] {
        char name[] = "/tmp/kwelt-xlsx-fuzz-XXXXXX";
        const char* made = ::mkdtemp(name);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> cells;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty() && cells.size() < 64) {
        const std::size_t end = rest.find('\0');
        // Bytes after the last NUL are dropped: "ab", NUL, NUL, "cd" gives the cells "ab" and "".
        if (end == std::string_view::npos) break;
        cells.emplace_back(rest.substr(0, std::min<std::size_t>(end, 4096)));
        // Removes the whole cell even when only its first 4,096 bytes were kept, so the rest does
        // not become another cell.
        rest.remove_prefix(end + 1);
    }
    const Cells table(cells);
    const std::string path = scratchFolder() + "/cells.xlsx";
    {
        // The inner block ends the output file's life before the workbook is read back.
        kwelt::platform::OutputFile out;
        FUZZ_CHECK(out.open(path), "cannot open " << path << ": " << out.error());
        const bool written = kwelt::writeXlsx(out, table) && out.commit();
        FUZZ_CHECK(written, "not written: " << out.error());
        // The replay test's handler records a failure and returns, so the run has to be ended
        // here.
        if (!written) return 0;
    }
    const std::string zip = kwelt::test::readAll(path);
    const std::optional<std::string> sheet = zipMember(zip, "xl/worksheets/sheet1.xml");
    FUZZ_CHECK(sheet.has_value(), "no sheet in the workbook");
    if (!sheet) return 0;
    // Empty cells are left out, and sheet rows count from 1 with the header first: "a", "", "b"
    // are expected as rows 2 and 4.
    std::vector<std::pair<std::size_t, std::string>> expected;
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (!cells[i].empty()) expected.emplace_back(i + 2, kwelt::validUtf8(cells[i]));
    std::vector<std::pair<std::size_t, std::string>> got = sheetCells(*sheet);
    // Row 1 is the header and the last row the totals.
    std::erase_if(
        got, [&](const auto& cell) { return cell.first == 1 || cell.first == cells.size() + 2; });
    FUZZ_CHECK(got.size() == expected.size(),
               got.size() << " cells read back for " << expected.size() << " written");
    // The smaller size keeps both indexes in range when the counts differ and the check above has
    // returned.
    for (std::size_t k = 0; k < std::min(got.size(), expected.size()); ++k)
        FUZZ_CHECK(got[k] == expected[k], "row " << expected[k].first << ": wrote "
                                                 << kwelt::fuzz::shown(expected[k].second)
                                                 << ", read " << kwelt::fuzz::shown(got[k].second));
    return 0;
}
