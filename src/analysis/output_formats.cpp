/*
 * Ties each output format's name, file suffix and dialog filter to the functions that write a
 * count, a diff or a history in it. The small writers wrap a result in the shape its format needs
 * and pass on the options that format uses; kFormats lists them. A caller picks an entry by name,
 * by dialog filter or by the path's suffix, then hands it to the saveOutput overload for its kind
 * of result. That opens the file, runs the entry's writer and commits.
 */
#include "analysis/output_formats.h"

#include <algorithm>
#include <vector>

#include "analysis/csv.h"
#include "analysis/diff_report.h"
#include "analysis/history_table.h"
#include "analysis/json.h"
#include "analysis/markdown.h"
#include "analysis/text_table.h"
#include "platform/ascii.h"
#if KWELT_XLSX
#include "analysis/xlsx.h"
#endif

namespace kwelt {

namespace {

// Each writer of a table shape serves counts and diffs alike; only JSON
// spells the two differently.
bool writeCountCsv(platform::OutputFile& out, const ResultTable& table,
                   const OutputOptions& options) {
    const Report report(table, options.report);
    return writeCsv(out, ReportShape(report), options.encoding);
}
// Of the report options a diff takes only the view and the folder depth.
DiffReport diffReport(const DiffTable& table, const OutputOptions& options) {
    return DiffReport(table, options.report.view, options.report.folderDepth);
}
bool writeDiffCsv(platform::OutputFile& out, const DiffTable& table, const OutputOptions& options) {
    return writeCsv(out, diffReport(table, options).csvBlocks(), options.encoding);
}
// A count's summary view is its report whole: what it was made with above
// the totals. Its other views are tables to read on (and the CSV is always
// the table alone).
std::optional<CellTable> countFacts(const OutputOptions& options) {
    if (options.report.view != View::summary || !options.facts) return std::nullopt;
    return factsBlock(kResultSheetName, *options.facts);
}
bool writeCountTable(platform::OutputFile& out, const ResultTable& table,
                     const OutputOptions& options) {
    const Report report(table, options.report);
    const ReportShape shape(report);
    const std::optional<CellTable> facts = countFacts(options);
    if (!facts) return writeTextTable(out, shape, options.width);
    // The array holds bare pointers to the local facts and shape, so both must stay in scope until
    // the write returns. The order is the order on the page: facts first, then the rows.
    const TableShape* blocks[] = {&*facts, &shape};
    return writeTextTable(out, blocks, options.width);
}
bool writeDiffTable(platform::OutputFile& out, const DiffTable& table,
                    const OutputOptions& options) {
    const DiffReport report = diffReport(table, options);
    if (options.byClass) return writeTextTable(out, report.blocks(), options.width);
    // Declared outside the call so that it lives until writeTextTable has returned.
    std::optional<ColumnsShape> narrow;
    return writeTextTable(out, report.narrowBlocks(narrow), options.width);
}
bool writeDiffJsonFormat(platform::OutputFile& out, const DiffTable& table,
                         const OutputOptions& options) {
    return writeDiffJson(out, diffReport(table, options));
}
bool writeHistoryCsv(platform::OutputFile& out, const HistoryResult& history,
                     const OutputOptions& options) {
    return writeCsv(out, HistoryShape(history), options.encoding);
}
bool writeHistoryTable(platform::OutputFile& out, const HistoryResult& history,
                       const OutputOptions& options) {
    return writeTextTable(out, HistoryShape(history), options.width);
}
bool writeHistoryJsonFormat(platform::OutputFile& out, const HistoryResult& history,
                            const OutputOptions&) {
    return writeHistoryJson(out, history);
}
bool writeCountMarkdown(platform::OutputFile& out, const ResultTable& table,
                        const OutputOptions& options) {
    const Report report(table, options.report);
    const ReportShape shape(report);
    const std::optional<CellTable> facts = countFacts(options);
    if (!facts) return writeMarkdown(out, shape);
    const TableShape* blocks[] = {&*facts, &shape};
    return writeMarkdown(out, blocks);
}
bool writeDiffMarkdown(platform::OutputFile& out, const DiffTable& table,
                       const OutputOptions& options) {
    return writeMarkdown(out, diffReport(table, options).blocks());
}
bool writeHistoryMarkdown(platform::OutputFile& out, const HistoryResult& history,
                          const OutputOptions&) {
    return writeMarkdown(out, HistoryShape(history));
}
#if KWELT_XLSX
bool writeHistoryXlsx(platform::OutputFile& out, const HistoryResult& history,
                      const OutputOptions&) {
    const HistoryShape shape(history);
    // The sheet points at the local shape, and the span below at the local sheet, so the workbook
    // has to be written before this function returns.
    const TableSheet sheet{shape.sheetName(), {&shape}, historyChart(history)};
    return writeXlsx(out, std::span<const TableSheet>(&sheet, 1));
}
// The rows the options' view gives (all files, a summary, folders, a
// comparison), as the CSV writes them; numbers stay numbers.
bool writeCountXlsx(platform::OutputFile& out, const ResultTable& table,
                    const OutputOptions& options) {
    const Report report(table, options.report);
    const ReportShape shape(report);
    const std::optional<CellTable> facts = countFacts(options);
    if (!facts) return writeXlsx(out, shape);
    const TableSheet sheet{shape.sheetName(), {&*facts, &shape}};
    return writeXlsx(out, std::span<const TableSheet>(&sheet, 1));
}
// Whatever the view, the three sheets: the summary, the folders, the files.
bool writeDiffXlsx(platform::OutputFile& out, const DiffTable& table,
                   const OutputOptions& options) {
    return writeXlsx(out, diffReport(table, options).sheets());
}
#endif

// The csv entry must stay first: saveChoices takes kFormats[0] as the CSV format. Otherwise the
// order is that of outputFormatNames and of the dialog's later choices. An empty dialogFilter, as
// for table and json, keeps a format out of the dialog while its name and suffix still find it.
// The lookups return pointers into this array, which lasts as long as the program, so callers have
// nothing to free.
constexpr OutputFormat kFormats[] = {
    {.name = "csv",
     .dialogFilter = "CSVファイル(*.csv)",
     .suffix = "csv",
     .write = writeCountCsv,
     .writeDiff = writeDiffCsv,
     .writeHistory = writeHistoryCsv},
    {.name = "table",
     .dialogFilter = "",
     .suffix = "txt",
     .write = writeCountTable,
     .writeDiff = writeDiffTable,
     .writeHistory = writeHistoryTable},
    {.name = "json",
     .dialogFilter = "",
     .suffix = "json",
     .write = writeJson,
     .writeDiff = writeDiffJsonFormat,
     .writeHistory = writeHistoryJsonFormat},
#if KWELT_XLSX  // not in a build without libxlsxwriter
    {.name = "xlsx",
     .dialogFilter = "Excelブック (*.xlsx)",
     .suffix = "xlsx",
     .write = writeCountXlsx,
     .writeDiff = writeDiffXlsx,
     .writeHistory = writeHistoryXlsx,
     .binary = true,
     .ready = xlsxWriterReady},
#endif
    {.name = "markdown",
     .dialogFilter = "Markdown (*.md)",
     .suffix = "md",
     .write = writeCountMarkdown,
     .writeDiff = writeDiffMarkdown,
     .writeHistory = writeHistoryMarkdown},
};

// Checked while compiling: an entry without a name or suffix stops the build. An empty suffix
// would also match a path such as "report.", whose text after the dot is empty. An empty
// dialogFilter is allowed, since it has a meaning of its own.
constexpr bool everyEntryComplete() {
    for (const OutputFormat& f : kFormats)
        if (f.name.empty() || f.suffix.empty()) return false;
    return true;
}
static_assert(everyEntryComplete(),
              "every format names itself and writes counts, diffs and histories");

}  // namespace

std::span<const OutputFormat> outputFormats() { return kFormats; }

// The match is exact, case included: "csv" is found, "CSV" gives null.
const OutputFormat* findOutputFormat(std::string_view name) {
    for (const OutputFormat& f : kFormats)
        if (f.name == name) return &f;
    return nullptr;
}

std::string outputFormatNames() {
    std::string names;
    const std::size_t n = std::size(kFormats);
    for (std::size_t i = 0; i < n; ++i) {
        // The last name is joined by "or", the others by commas: "csv, table, json, xlsx or
        // markdown", or "csv, table, json or markdown" in a build without xlsx.
        if (i > 0) names += i + 1 == n ? " or " : ", ";
        names += kFormats[i].name;
    }
    return names;
}

std::vector<SaveChoice> saveChoices() {
    const OutputFormat* csv = &kFormats[0];
    OutputOptions forExcel;
    forExcel.encoding = TextEncoding::cp932;
    // The order matters. saveChoiceFor falls back on the first entry, and saveChoiceForName takes
    // the first one of a format, so plain CSV with default options has to stand before the
    // Shift_JIS variant.
    std::vector<SaveChoice> choices = {
        {csv->dialogFilter, csv, {}},
        {"全てのファイル(*.*)", csv, {}},
        {"CSVファイル Excel用 Shift_JIS (*.csv)", csv, forExcel},
    };
    // A new format with a filter shows up here by itself; csv is skipped because its three choices
    // are already in the list.
    for (const OutputFormat& f : kFormats)
        if (&f != csv && !f.dialogFilter.empty()) choices.push_back({f.dialogFilter, &f, {}});
    return choices;
}

const OutputFormat* formatNamedBy(std::string_view path) {
    // The folder part is cut off first, so that the dot in "out.csv/report" is not taken for a
    // suffix. Only the last dot of the name counts and case is ignored: "a.txt.MD" gives markdown.
    // A name such as ".csv" gives null.
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) return nullptr;  // none, or a hidden name
    const std::string_view suffix = name.substr(dot + 1);
    for (const OutputFormat& f : kFormats)
        if (platform::equalIgnoringAsciiCase(f.suffix, suffix)) return &f;
    return nullptr;
}

// The suffix typed by the user wins over the filter, but only when it names a different format.
// "a.csv" under the Shift_JIS filter keeps that choice and its encoding, "a.md" under a CSV filter
// becomes the Markdown choice, and a name with no known suffix leaves the filter's choice as it
// is.
SaveChoice saveChoiceForName(std::string_view path, std::string_view filter) {
    const SaveChoice chosen = saveChoiceFor(filter);
    const OutputFormat* named = formatNamedBy(path);
    if (named == nullptr || named == chosen.format) return chosen;
    for (const SaveChoice& c : saveChoices())
        if (c.format == named) return c;
    // Reached by formats the dialog does not list: "a.json" gets the json format with default
    // options and an empty filter.
    return {"", named, {}};
}

// The filter is compared whole, as saveChoices spells it; any other text gives the plain CSV
// choice.
SaveChoice saveChoiceFor(std::string_view filter) {
    const std::vector<SaveChoice> choices = saveChoices();
    for (const SaveChoice& c : choices)
        if (c.filter == filter) return c;
    return choices.front();
}

// Each step runs only if the one before it succeeded, so a failed or stopped write is never
// committed. The stop flag is handed over before the file is opened. The error text is copied
// while `out` still exists, and only on failure: after a success *error keeps its old value.
// `error` may be null.
bool saveOutput(const std::string& path, const OutputFormat& format, const ResultTable& table,
                const OutputOptions& options, std::string* error, const std::atomic<bool>* stop) {
    platform::OutputFile out;
    out.stopWhen(stop);
    bool ok = out.open(path) && format.write(out, table, options) && out.commit();
    if (!ok && error != nullptr) *error = out.error();
    return ok;
}

bool saveOutput(const std::string& path, const OutputFormat& format, const DiffTable& table,
                const OutputOptions& options, std::string* error, const std::atomic<bool>* stop) {
    platform::OutputFile out;
    out.stopWhen(stop);
    bool ok = out.open(path) && format.writeDiff(out, table, options) && out.commit();
    if (!ok && error != nullptr) *error = out.error();
    return ok;
}

// The options go to every history writer, but only two read them: csv takes the encoding, table
// the width.
bool saveOutput(const std::string& path, const OutputFormat& format, const HistoryResult& history,
                const OutputOptions& options, std::string* error, const std::atomic<bool>* stop) {
    platform::OutputFile out;
    out.stopWhen(stop);
    bool ok = out.open(path) && format.writeHistory(out, history, options) && out.commit();
    if (!ok && error != nullptr) *error = out.error();
    return ok;
}

}  // namespace kwelt
