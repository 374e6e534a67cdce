#include "analysis/output_formats.h"

#include <algorithm>
#include <array>

#include "analysis/csv.h"
#if KWELT_XLSX
#include "analysis/xlsx.h"
#endif
#include "platform/utf8.h"

namespace kwelt {

namespace {

bool isWide(char32_t cp) {
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
           (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
           (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1FAFF) ||
           (cp >= 0x20000 && cp <= 0x3FFFD);
}

void pad(std::string& out, std::size_t n) { out.append(n, ' '); }

bool writeTable(platform::OutputFile& out, const ResultTable& table, const OutputOptions&) {
    const std::size_t rows = table.rowCount();
    std::array<std::size_t, kResultColumns> width{};
    for (std::size_t r = 0; r < rows; ++r) {
        for (Column c : kAllColumns)
            width[static_cast<int>(c)] =
                std::max(width[static_cast<int>(c)], displayWidth(table.cellText(r, c)));
    }
    std::string line;
    for (std::size_t r = 0; r < rows; ++r) {
        line.clear();
        for (Column c : kAllColumns) {
            std::string text = table.cellText(r, c);
            std::size_t gap = width[static_cast<int>(c)] - displayWidth(text);
            if (c != Column::no) line += "  ";
            if (c == Column::fileName) {
                line += text;
                pad(line, gap);
            } else {
                pad(line, gap);  // numbers, and their headers, align right
                line += text;
            }
        }
        line += '\n';
        // Rules under the header and above the totals row.
        if (r == 0 || r + 2 == rows) {
            std::size_t total = 2 * (kResultColumns - 1);
            for (std::size_t w : width) total += w;
            line.append(total, '-');
            line += '\n';
        }
        if (!out.write(line)) return false;
    }
    return true;
}

void appendCountsJson(std::string& out, const LineCounts& c) {
    out += "\"total\": " + numberText(c.totalLines);
    out += ", \"effective\": " + numberText(c.effectiveLines);
    out += ", \"comment\": " + numberText(c.commentLines);
    out += ", \"macro\": " + numberText(c.macroLines);
    out += ", \"blank\": " + numberText(c.blankLines);
}

bool writeJson(platform::OutputFile& out, const ResultTable& table, const OutputOptions&) {
    const RunResult& run = table.run();
    std::string line = "{\n  \"files\": [";
    const std::size_t n = table.fileCount();
    for (std::size_t row = 1; row <= n; ++row) {
        const std::size_t i = table.fileIndex(row);
        line += row == 1 ? "\n" : ",\n";
        line += "    {\"no\": " + numberText(static_cast<std::int64_t>(i + 1));
        line += ", \"path\": " + jsonString(run.paths[i]) + ", ";
        appendCountsJson(line, run.counts[i]);
        line += "}";
        if (line.size() > 60000) {
            if (!out.write(line)) return false;
            line.clear();
        }
    }
    line += n == 0 ? "],\n" : "\n  ],\n";
    line += "  \"totals\": {";
    appendCountsJson(line, run.sums);
    line += "}\n}\n";
    return out.write(line);
}

constexpr OutputFormat kFormats[] = {
    {"csv", "CSVファイル(*.csv)", "csv", writeCsv},
    {"table", "", "txt", writeTable},
    {"json", "", "json", writeJson},
#if KWELT_XLSX  // not in a build without libxlsxwriter (Windows)
    {"xlsx", "Excelブック (*.xlsx)", "xlsx", writeXlsx, true},
#endif
};

}  // namespace

std::span<const OutputFormat> outputFormats() { return kFormats; }

const OutputFormat* findOutputFormat(std::string_view name) {
    for (const OutputFormat& f : kFormats)
        if (f.name == name) return &f;
    return nullptr;
}

std::string outputFormatNames() {
    std::string names;
    const std::size_t n = std::size(kFormats);
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) names += i + 1 == n ? " or " : ", ";
        names += kFormats[i].name;
    }
    return names;
}

std::vector<SaveChoice> saveChoices() {
    const OutputFormat* csv = &kFormats[0];
    std::vector<SaveChoice> choices = {
        {csv->dialogFilter, csv, {}},
        {"全てのファイル(*.*)", csv, {}},
        {"CSVファイル Excel用 Shift_JIS (*.csv)", csv, {TextEncoding::cp932}},
    };
    for (const OutputFormat& f : kFormats)
        if (&f != csv && !f.dialogFilter.empty()) choices.push_back({f.dialogFilter, &f, {}});
    return choices;
}

bool saveOutput(const std::string& path, const OutputFormat& format, const ResultTable& table,
                const OutputOptions& options, std::string* error) {
    platform::OutputFile out;
    bool ok = out.open(path) && format.write(out, table, options) && out.commit();
    if (!ok && error != nullptr) *error = out.error();
    return ok;
}

std::size_t displayWidth(const std::string& systemText) {
    const std::string text = systemTextToUtf8(systemText);
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        std::size_t len = platform::utf8DecodeStrict(text, i, cp);
        if (len == 0) {
            ++width;  // shown as one replacement character
            ++i;
            continue;
        }
        width += isWide(cp) ? 2 : 1;
        i += len;
    }
    return width;
}

std::string validUtf8(const std::string& systemText) {
    const std::string bytes = systemTextToUtf8(systemText);
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        std::size_t len = platform::utf8DecodeStrict(bytes, i, cp);
        if (len == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD
            ++i;
            continue;
        }
        out.append(bytes, i, len);
        i += len;
    }
    return out;
}

std::string jsonString(const std::string& systemText) {
    // JSON is UTF-8 whatever the system's encoding.
    const std::string bytes = systemTextToUtf8(systemText);
    std::string out = "\"";
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        std::size_t len = platform::utf8DecodeStrict(bytes, i, cp);
        if (len == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        if (cp == '"') {
            out += "\\\"";
        } else if (cp == '\\') {
            out += "\\\\";
        } else if (cp < 0x20) {
            static const char* hex = "0123456789abcdef";
            out += "\\u00";
            out += hex[cp >> 4];
            out += hex[cp & 15];
        } else {
            out.append(bytes, i, len);
        }
        i += len;
    }
    out += '"';
    return out;
}

}  // namespace kwelt
