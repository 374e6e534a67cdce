#include "analysis/diff_table.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "analysis/csv.h"
#include "analysis/result_table.h"
#include "analysis/xlsx.h"

namespace kwelt {

namespace {

// The four kinds of lines in column order, each with its five classes.
constexpr std::string_view kKinds[4] = {"追加", "変更", "削除", "同一"};
constexpr Column kClasses[5] = {Column::total, Column::effective, Column::comment, Column::macro,
                                Column::blank};
constexpr std::string_view kJsonKinds[4] = {"added", "changed", "deleted", "same"};

const LineCounts& kindOf(const DiffCounts& c, int kind) {
    switch (kind) {
        case 0: return c.added;
        case 1: return c.changed;
        case 2: return c.deleted;
        default: return c.same;
    }
}

bool isCount(int column) { return column >= 3 && column < kDiffColumns; }

constexpr std::string_view kClassNames[5] = {"total", "effective", "comment", "macro", "blank"};

}  // namespace

bool isDiffCountColumn(int column) { return isCount(column); }

std::optional<int> diffColumnByName(std::string_view name) {
    if (name == "no") return kDiffNoColumn;
    if (name == "path") return kDiffNameColumn;
    if (name == "status") return kDiffStatusColumn;
    const std::size_t dash = name.find('-');
    const std::string_view kind = name.substr(0, dash);
    int c = 0;
    if (dash != std::string_view::npos) {
        const std::string_view cls = name.substr(dash + 1);
        c = static_cast<int>(std::find(std::begin(kClassNames), std::end(kClassNames), cls) -
                             std::begin(kClassNames));
        if (c == 5) return {};
    }
    for (int k = 0; k < 4; ++k)
        if (kind == kJsonKinds[k]) return 3 + 5 * k + c;
    return {};
}

std::string diffColumnHeader(int column) {
    if (column == kDiffNoColumn) return "No.";
    if (column == kDiffNameColumn) return "ファイル名";
    if (column == kDiffStatusColumn) return "状態";
    if (!isCount(column)) return {};
    const int k = (column - 3) / 5, c = (column - 3) % 5;
    return std::string(kKinds[k]) + std::string(columnHeader(kClasses[c]));
}

std::string_view diffStatusText(DiffStatus status) {
    switch (status) {
        case DiffStatus::added: return "追加";
        case DiffStatus::deleted: return "削除";
        case DiffStatus::changed: return "変更";
        case DiffStatus::unchanged: return "同一";
    }
    return {};
}

std::string_view diffStatusName(DiffStatus status) {
    switch (status) {
        case DiffStatus::added: return "added";
        case DiffStatus::deleted: return "deleted";
        case DiffStatus::changed: return "changed";
        case DiffStatus::unchanged: return "unchanged";
    }
    return {};
}

std::int64_t diffCountOf(const DiffCounts& counts, int column) {
    if (!isCount(column)) return 0;
    return countOf(kindOf(counts, (column - 3) / 5), kClasses[(column - 3) % 5]);
}

std::optional<std::int64_t> DiffTable::cellNumber(std::size_t row, int column) const {
    const std::size_t n = fileCount();
    if (row == 0 || row > n + 1) return {};
    if (row == n + 1) {
        if (isCount(column)) return diffCountOf(result_->sums, column);
        return {};
    }
    const std::size_t i = fileIndex(row);
    if (column == kDiffNoColumn) return static_cast<std::int64_t>(i + 1);
    if (isCount(column)) return diffCountOf(result_->rows[i].counts, column);
    return {};
}

std::string DiffTable::cellText(std::size_t row, int column) const {
    const std::size_t n = fileCount();
    if (row == 0) return diffColumnHeader(column);
    if (row > n + 1) return {};
    if (column == kDiffNameColumn)
        return row <= n ? std::string(result_->path(result_->rows[fileIndex(row)]))
                        : std::string(kTotalsLabel);
    if (column == kDiffStatusColumn)
        return row <= n ? std::string(diffStatusText(result_->rows[fileIndex(row)].status))
                        : std::string();
    std::optional<std::int64_t> number = cellNumber(row, column);
    return number ? numberText(*number) : std::string();
}

void DiffTable::sortByHeader(int column) {
    if (column < 0 || column >= kDiffColumns) return;
    sortBy(column, column == sortColumn_ ? !sortDescending_ : isCount(column));
}

void DiffTable::sortBy(int column, bool descending) {
    sortColumn_ = column;
    sortDescending_ = descending;
    if (column == kDiffNoColumn && !descending) {
        order_.clear();
        return;
    }
    const DiffResult& r = *result_;
    order_.resize(r.rows.size());
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    auto less = [&](std::size_t a, std::size_t b) {
        if (column == kDiffNoColumn) return a < b;
        if (column == kDiffNameColumn) return r.path(r.rows[a]) < r.path(r.rows[b]);
        if (column == kDiffStatusColumn)
            return diffStatusText(r.rows[a].status) < diffStatusText(r.rows[b].status);
        return diffCountOf(r.rows[a].counts, column) < diffCountOf(r.rows[b].counts, column);
    };
    if (descending)
        std::stable_sort(order_.begin(), order_.end(),
                         [&](std::size_t a, std::size_t b) { return less(b, a); });
    else
        std::stable_sort(order_.begin(), order_.end(), less);
}

namespace {

void appendDiffCsvRow(std::string& out, const DiffTable& table, std::size_t row) {
    for (int c = 0; c < kDiffColumns; ++c) {
        if (c > 0) out += ',';
        appendCsvField(out, table.cellText(row, c));
    }
    out += '\n';
}

bool writeDiffCsv(platform::OutputFile& out, const DiffTable& table, const OutputOptions& options) {
    if (options.encoding == TextEncoding::cp932)
        return out.failWith("the diff table is written in UTF-8 only");
    std::string text;
    if (options.encoding == TextEncoding::utf8Bom) text = "\xEF\xBB\xBF";
    for (std::size_t r = 0; r < table.rowCount(); ++r) {
        appendDiffCsvRow(text, table, r);
        if (text.size() > 60000) {
            if (!out.write(text)) return false;
            text.clear();
        }
    }
    return out.write(text);
}

void pad(std::string& out, std::size_t n) { out.append(n, ' '); }

bool writeDiffTable(platform::OutputFile& out, const DiffTable& table, const OutputOptions&) {
    const std::size_t rows = table.rowCount();
    std::array<std::size_t, kDiffColumns> width{};
    for (std::size_t r = 0; r < rows; ++r)
        for (int c = 0; c < kDiffColumns; ++c)
            width[c] = std::max(width[c], displayWidth(table.cellText(r, c)));
    std::string line;
    for (std::size_t r = 0; r < rows; ++r) {
        line.clear();
        for (int c = 0; c < kDiffColumns; ++c) {
            std::string text = table.cellText(r, c);
            const std::size_t gap = width[c] - displayWidth(text);
            if (c > 0) line += "  ";
            if (c == kDiffNameColumn || c == kDiffStatusColumn) {
                line += text;
                pad(line, gap);
            } else {
                pad(line, gap);
                line += text;
            }
        }
        line += '\n';
        if (r == 0 || r + 2 == rows) {
            std::size_t total = 2 * (kDiffColumns - 1);
            for (std::size_t w : width) total += w;
            line.append(total, '-');
            line += '\n';
        }
        if (!out.write(line)) return false;
    }
    return true;
}

void appendLineCountsJson(std::string& out, const LineCounts& c) {
    out += "{\"total\": " + numberText(c.totalLines);
    out += ", \"effective\": " + numberText(c.effectiveLines);
    out += ", \"comment\": " + numberText(c.commentLines);
    out += ", \"macro\": " + numberText(c.macroLines);
    out += ", \"blank\": " + numberText(c.blankLines) + "}";
}

void appendDiffCountsJson(std::string& out, const DiffCounts& c) {
    for (int k = 0; k < 4; ++k) {
        if (k > 0) out += ", ";
        out += "\"" + std::string(kJsonKinds[k]) + "\": ";
        appendLineCountsJson(out, kindOf(c, k));
    }
}

bool writeDiffJson(platform::OutputFile& out, const DiffTable& table, const OutputOptions&) {
    const DiffResult& r = table.result();
    std::string line =
        "{\n  \"old\": " + jsonString(r.oldRoot) + ",\n  \"new\": " + jsonString(r.newRoot) + ",\n";
    // The totals alone (--summary) have no "files" at all, as a count's summary.
    if (!table.totalsOnly()) line += "  \"files\": [";
    const std::size_t n = table.fileCount();
    for (std::size_t row = 1; row <= n; ++row) {
        const std::size_t i = table.fileIndex(row);
        const DiffRow& d = r.rows[i];
        line += row == 1 ? "\n" : ",\n";
        line += "    {\"no\": " + numberText(static_cast<std::int64_t>(i + 1));
        line += ", \"path\": " + jsonString(std::string(r.path(d)));
        line += ", \"status\": \"" + std::string(diffStatusName(d.status)) + "\", ";
        appendDiffCountsJson(line, d.counts);
        line += "}";
        if (line.size() > 60000) {
            if (!out.write(line)) return false;
            line.clear();
        }
    }
    if (!table.totalsOnly()) line += n == 0 ? "],\n" : "\n  ],\n";
    line += "  \"totals\": {";
    appendDiffCountsJson(line, r.sums);
    line += "}\n}\n";
    return out.write(line);
}

constexpr DiffFormat kDiffFormats[] = {
    {"csv", writeDiffCsv},
    {"table", writeDiffTable},
    {"json", writeDiffJson},
#if KWELT_XLSX  // not in a build without libxlsxwriter (Windows)
    {"xlsx", writeDiffXlsx},
#endif
};

}  // namespace

const DiffFormat* findDiffFormat(std::string_view name) {
    for (const DiffFormat& f : kDiffFormats)
        if (f.name == name) return &f;
    return nullptr;
}

std::string diffCsvText(const DiffTable& table) {
    std::string text;
    for (std::size_t r = 0; r < table.rowCount(); ++r) appendDiffCsvRow(text, table, r);
    return text;
}

}  // namespace kwelt
