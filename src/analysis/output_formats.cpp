#include "analysis/output_formats.h"

#include <algorithm>
#include <vector>

#include "analysis/csv.h"
#include "analysis/text_escape.h"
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

// The label (path) and change columns read from the left, numbers from the right.
bool leftAligned(ReportField field) {
    return field == ReportField::label || field == ReportField::change;
}

// A label column narrower than this helps nobody; lines grow past the width
// rather than cut a path down to nothing.
constexpr std::size_t kMinLabelWidth = 12;

bool writeTable(platform::OutputFile& out, const ResultTable& table, const OutputOptions& options) {
    const Report report(table, options.report);
    const std::span<const ReportColumn> columns = report.columns();
    const std::size_t rows = report.rowCount();
    std::vector<std::size_t> width(columns.size(), 0);
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < columns.size(); ++c)
            width[c] = std::max(width[c], displayWidth(escapeText(report.cellText(r, c))));
    }
    std::size_t total = 2 * (columns.size() - 1);
    for (std::size_t w : width) total += w;
    std::size_t label = columns.size();
    for (std::size_t c = 0; c < columns.size(); ++c)
        if (columns[c].field == ReportField::label) label = c;
    if (options.width > 0 && total > options.width && label < columns.size()) {
        const std::size_t others = total - width[label];
        const std::size_t floor = std::min(width[label], kMinLabelWidth);
        const std::size_t room = options.width > others ? options.width - others : 0;
        const std::size_t narrowed = std::max(floor, room);
        total -= width[label] - narrowed;
        width[label] = narrowed;
    }
    std::string line;
    for (std::size_t r = 0; r < rows; ++r) {
        line.clear();
        for (std::size_t c = 0; c < columns.size(); ++c) {
            // A name's control bytes would break the table's lines or drive
            // the terminal: they are shown escaped (CSV and JSON quote them).
            std::string text = escapeText(report.cellText(r, c));
            std::size_t shown = displayWidth(text);
            if (shown > width[c]) {
                text = shortenMiddle(text, width[c]);
                shown = displayWidth(text);
            }
            const std::size_t gap = width[c] - shown;
            if (c > 0) line += "  ";
            if (leftAligned(columns[c].field)) {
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
            line.append(total, '-');
            line += '\n';
        }
        if (!out.write(line)) return false;
    }
    return true;
}

// ---- JSON (its shape is documented in docs/json-schema.md) --------------------

void appendCountsJson(std::string& out, const LineCounts& c) {
    out += "\"total\": " + numberText(c.totalLines);
    out += ", \"effective\": " + numberText(c.effectiveLines);
    out += ", \"comment\": " + numberText(c.commentLines);
    out += ", \"macro\": " + numberText(c.macroLines);
    out += ", \"blank\": " + numberText(c.blankLines);
}

void appendTotalsJson(std::string& out, std::size_t files, const LineCounts& c) {
    out += "{\"files\": " + numberText(static_cast<std::int64_t>(files)) + ", ";
    appendCountsJson(out, c);
    out += "}";
}

void appendCountsObject(std::string& out, const LineCounts* c) {
    if (c == nullptr) {
        out += "null";
        return;
    }
    out += "{";
    appendCountsJson(out, *c);
    out += "}";
}

// Why a file's row is what it is; "ok", "folder" and "special" are no failure.
const char* statusName(platform::OpenStatus status) {
    switch (status) {
        case platform::OpenStatus::ok: return "ok";
        case platform::OpenStatus::isFolder: return "folder";
        case platform::OpenStatus::notRegular: return "special";
        case platform::OpenStatus::noName: return "no-name";
        case platform::OpenStatus::notFound: return "not-found";
        case platform::OpenStatus::accessDenied: return "access-denied";
        case platform::OpenStatus::readError: return "read-error";
        case platform::OpenStatus::otherError: return "error";
    }
    return "error";
}

const char* viewName(View view) {
    switch (view) {
        case View::files: return "files";
        case View::byFolder: return "folders";
        case View::summary: return "summary";
        case View::compare: return "compare";
    }
    return "files";
}

// One object per shown row, in the report's order.
void appendEntryJson(std::string& line, const Report& report, std::size_t entry) {
    switch (report.view()) {
        case View::files:
            line += "{\"no\": " + numberText(*report.number(entry));
            line += ", \"path\": " + jsonString(report.path(entry));
            line += ", \"status\": \"" + std::string(statusName(report.status(entry))) + "\", ";
            appendCountsJson(line, report.counts(entry));
            line += "}";
            break;
        case View::byFolder:
            line += "{\"path\": " + jsonString(report.path(entry));
            line += ", \"files\": " + numberText(static_cast<std::int64_t>(report.files(entry)));
            line += ", ";
            appendCountsJson(line, report.counts(entry));
            line += "}";
            break;
        case View::compare: {
            const std::optional<std::int64_t> no = report.number(entry);
            line += "{\"no\": " + (no ? numberText(*no) : std::string("null"));
            line += ", \"path\": " + jsonString(report.path(entry));
            line += ", \"change\": \"" + std::string(changeName(report.change(entry))) + "\"";
            line += ", \"before\": ";
            appendCountsObject(line, report.before(entry));
            line += ", \"after\": ";
            appendCountsObject(line, report.after(entry));
            line += ", \"difference\": ";
            appendCountsObject(line, &report.counts(entry));
            line += "}";
            break;
        }
        case View::summary: break;
    }
}

bool writeJson(platform::OutputFile& out, const ResultTable& table, const OutputOptions& options) {
    const Report report(table, options.report);
    const View view = report.view();
    std::string line = "{\n  \"schema\": " + std::to_string(kJsonSchema) + ",\n  \"view\": \"" +
                       viewName(view) + "\",\n";
    if (view != View::summary) {
        line += view == View::files      ? "  \"files\": ["
                : view == View::byFolder ? "  \"folders\": ["
                                         : "  \"changes\": [";
        const std::size_t n = report.shownRows();
        for (std::size_t row = 1; row <= n; ++row) {
            line += row == 1 ? "\n    " : ",\n    ";
            appendEntryJson(line, report, report.entryOf(row));
            if (line.size() > 60000) {
                if (!out.write(line)) return false;
                line.clear();
            }
        }
        line += n == 0 ? "],\n" : "\n  ],\n";
    }
    if (view == View::compare) {
        const Report::Tally t = report.tally();
        line += "  \"files\": {\"added\": " + std::to_string(t.added) +
                ", \"removed\": " + std::to_string(t.removed) +
                ", \"changed\": " + std::to_string(t.changed) +
                ", \"unchanged\": " + std::to_string(t.unchanged) + "},\n";
        line += "  \"totals\": {\n    \"before\": ";
        appendTotalsJson(line, report.baseFiles(), report.baseTotals());
        line += ",\n    \"after\": ";
        appendTotalsJson(line, report.totalFiles(), table.run().sums);
        line += ",\n    \"difference\": ";
        appendCountsObject(line, &report.totals());
        line += "\n  }\n}\n";
    } else {
        line += "  \"totals\": ";
        appendTotalsJson(line, report.totalFiles(), report.totals());
        line += "\n}\n";
    }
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
    OutputOptions forExcel;
    forExcel.encoding = TextEncoding::cp932;
    std::vector<SaveChoice> choices = {
        {csv->dialogFilter, csv, {}},
        {"全てのファイル(*.*)", csv, {}},
        {"CSVファイル Excel用 Shift_JIS (*.csv)", csv, forExcel},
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

std::size_t displayWidth(std::string_view systemText) {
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
        width += (isWide(cp) ? std::size_t{2} : std::size_t{1});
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

namespace {

// The characters of `text` as (offset, length, columns), bytes that are no
// UTF-8 taken one by one as the terminal shows them.
struct Glyph {
    std::size_t offset, length, columns;
};
std::vector<Glyph> glyphsOf(std::string_view text) {
    std::vector<Glyph> glyphs;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t len = platform::utf8DecodeStrict(text, i, cp);
        const std::size_t n = len == 0 ? 1 : len;
        glyphs.push_back({i, n, len == 0 ? 1 : (isWide(cp) ? std::size_t{2} : std::size_t{1})});
        i += n;
    }
    return glyphs;
}

}  // namespace

std::string shortenMiddle(std::string_view text, std::size_t width) {
    if (displayWidth(text) <= width) return std::string(text);
    static constexpr std::string_view kCut = "...";
    if (width <= kCut.size()) return std::string(kCut.substr(0, width));
    const std::size_t room = width - kCut.size();
    const std::vector<Glyph> glyphs = glyphsOf(text);
    // The tail: the file name with its "/" while it fits, else the end of it.
    const std::size_t slash = text.rfind('/');
    std::size_t tailStart = text.size();
    std::size_t tailColumns = 0;
    for (std::size_t g = glyphs.size(); g-- > 0;) {
        if (tailColumns + glyphs[g].columns > room) break;
        tailColumns += glyphs[g].columns;
        tailStart = glyphs[g].offset;
        if (slash != std::string_view::npos && glyphs[g].offset == slash) break;
    }
    // The head: as much of the front as the rest of the room holds.
    std::size_t headEnd = 0;
    std::size_t headColumns = 0;
    for (const Glyph& g : glyphs) {
        if (g.offset >= tailStart || headColumns + g.columns > room - tailColumns) break;
        headColumns += g.columns;
        headEnd = g.offset + g.length;
    }
    std::string out(text.substr(0, headEnd));
    out += kCut;
    out += text.substr(tailStart);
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
