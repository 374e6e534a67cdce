#include "analysis/xlsx.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/display_text.h"
#include "platform/scratch_file.h"
#include "platform/xlsx_library.h"

namespace kwelt {
namespace {
// The spools of the workbook being written on this thread.
thread_local platform::CheckedSpools* activeSpools = nullptr;
}  // namespace
}  // namespace kwelt

// libxlsxwriter makes every one of its temporary files through this function
// and then writes them with unchecked fprintf and fwrite: a full temporary
// folder gave a workbook cut short and no error. This definition takes the
// library's place (its shared object calls it through the symbol table, and
// the build exports it from the program so that the library, loaded later,
// finds it), so the files are ours and every write to them is checked;
// writeSheet() below sees whether it is in use (CheckedSpools::opened).
extern "C" FILE* lxw_tmpfile(char* /*tmpdir*/) {
    if (kwelt::activeSpools == nullptr) return std::tmpfile();
    return kwelt::activeSpools->open();
}

namespace kwelt {

namespace {

// A sheet's rows: the header, the files and the totals must all fit.
constexpr std::size_t kMaxSheetRows = LXW_ROW_MAX;
// Excel's widest column, in character widths.
constexpr double kMaxColumnWidth = 255;

struct WorkbookDeleter {
    const platform::XlsxLibrary* xl;
    void operator()(lxw_workbook* workbook) const { xl->lxw_workbook_free(workbook); }
};
using Workbook = std::unique_ptr<lxw_workbook, WorkbookDeleter>;

std::string cellName(const platform::XlsxLibrary& xl, std::size_t row, int column) {
    char name[LXW_MAX_CELL_NAME_LENGTH];
    xl.lxw_rowcol_to_cell(name, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column));
    return name;
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Valid UTF-8 text as a sheet must hold it, escaped where a reader would
// otherwise change it. Sheets take
// "_xHHHH_" as the escape of UTF-16 unit HHHH: libxlsxwriter uses it for
// control characters, so a literal "_x0041_" in a path must have its "_"
// escaped as "_x005F_", and U+FFFE and U+FFFF, which XML cannot hold at all,
// are written as their escapes too.
std::string sheetText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && isHex(text[i + 2]) &&
            isHex(text[i + 3]) && isHex(text[i + 4]) && isHex(text[i + 5]) && text[i + 6] == '_') {
            out += "_x005F_";
        } else if (text.compare(i, 3, "\xEF\xBF\xBE") == 0 ||
                   text.compare(i, 3, "\xEF\xBF\xBF") == 0) {
            out += text[i + 2] == '\xBE' ? "_xFFFE_" : "_xFFFF_";
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Lays out and writes one sheet: its blocks one under another, a blank row
// between them. A sheet of one table gets its header frozen and a filter.
// The header's two formats: bold, and bold read from the right above numbers.
struct HeaderFormats {
    lxw_format* left = nullptr;
    lxw_format* right = nullptr;
    lxw_format* number = nullptr;  // thousands separated: 195,688
    lxw_format* date = nullptr;    // a real date, shown as the CSV writes it
    // Dates of a report name their zone's offset ("2024/11/06 16:05:56
    // +09:00"), which a date cell cannot hold: the offset is the format's
    // literal text, a format per offset (summer time changes it within a
    // column).
    std::map<std::string, lxw_format*> zoned;

    // The format showing a date cell as `text` shows it.
    lxw_format* dateShowing(const platform::XlsxLibrary& xl, lxw_workbook* workbook,
                            std::string_view text) {
        // " +09:00" or " -05:30" at the end, as localDateText writes it.
        const bool offset = text.size() > 7 && text[text.size() - 7] == ' ' &&
                            (text[text.size() - 6] == '+' || text[text.size() - 6] == '-') &&
                            text[text.size() - 3] == ':';
        if (!offset) return date;
        const std::string zone(text.substr(text.size() - 6));
        if (const auto known = zoned.find(zone); known != zoned.end()) return known->second;
        lxw_format* f = xl.workbook_add_format(workbook);
        if (f == nullptr) return date;
        xl.format_set_num_format(f, ("yyyy/mm/dd hh:mm:ss \"" + zone + "\"").c_str());
        return zoned.emplace(zone, f).first->second;
    }
};

// Days from Excel's day 0 (1899-12-30) to 1970-01-01.
constexpr double kExcelEpochDays = 25569;

// A line chart of the sheet's table on a chart sheet after it.
bool addChart(const platform::XlsxLibrary& xl, platform::OutputFile& out, lxw_workbook* workbook,
              const TableSheet& source) {
    const SheetChart& drawn = *source.chart;
    const TableShape& table = *source.blocks.front();
    if (table.rowCount() < 3) return true;  // no entry to draw
    const auto last = static_cast<lxw_row_t>(table.rowCount() - 2);
    const std::string sheetName(source.name);
    lxw_chartsheet* chartsheet = xl.workbook_add_chartsheet(workbook, drawn.sheetName.c_str());
    lxw_chart* chart = xl.workbook_add_chart(workbook, LXW_CHART_LINE);
    if (chartsheet == nullptr || chart == nullptr)
        return out.failWith("cannot add the chart to the workbook: no memory");
    const auto category = static_cast<lxw_col_t>(drawn.categoryColumn);
    for (std::size_t column : drawn.valueColumns) {
        lxw_chart_series* series = xl.chart_add_series(chart, nullptr, nullptr);
        if (series == nullptr)
            return out.failWith("cannot add the chart to the workbook: no memory");
        const auto c = static_cast<lxw_col_t>(column);
        xl.chart_series_set_categories(series, sheetName.c_str(), 1, category, last, category);
        xl.chart_series_set_values(series, sheetName.c_str(), 1, c, last, c);
        xl.chart_series_set_name(series, sheetText(validUtf8(table.cellText(0, column))).c_str());
    }
    xl.chart_title_set_name(chart, sheetText(validUtf8(drawn.title)).c_str());
    xl.chart_axis_set_name(chart->x_axis, drawn.categoryAxis.c_str());
    xl.chart_axis_set_name(chart->y_axis, drawn.valueAxis.c_str());
    xl.chart_axis_set_num_format(chart->y_axis, "#,##0");
    xl.chart_legend_set_position(chart, LXW_CHART_LEGEND_BOTTOM);
    const lxw_error error = xl.chartsheet_set_chart(chartsheet, chart);
    if (error != LXW_NO_ERROR)
        return out.failWith(std::string("cannot add the chart to the workbook: ") +
                            xl.lxw_strerror(error));
    return true;
}

bool writeSheet(const platform::XlsxLibrary& xl, platform::OutputFile& out, lxw_workbook* workbook,
                HeaderFormats& bold, const TableSheet& source,
                const platform::CheckedSpools& spools) {
    std::size_t rows = 0;
    int columns = 0;
    for (const TableShape* block : source.blocks) {
        rows += block->rowCount() + (rows > 0 ? 1 : 0);
        columns = std::max(columns, static_cast<int>(block->columnCount()));
    }
    if (rows > kMaxSheetRows)
        return out.failWith("cannot write " + std::to_string(rows - 2) +
                            " files as a workbook: a sheet holds at most " +
                            std::to_string(kMaxSheetRows - 2) + " files");
    lxw_worksheet* sheet = xl.workbook_add_worksheet(workbook, std::string(source.name).c_str());
    if (sheet == nullptr)
        return out.failWith("cannot start a workbook: no memory or no temporary file");
    // In constant-memory mode every sheet spools its rows through a temporary
    // file. None made here means the library's own lxw_tmpfile made it, whose
    // writes nobody checks: refused rather than risk a workbook cut short.
    if (spools.opened() == 0)
        return out.failWith(
            "cannot write the workbook: libxlsxwriter does not make its temporary files "
            "through this program (lxw_tmpfile is not exported)");
    const bool table = source.blocks.size() == 1 && source.blocks.front()->hasTotalsRow();
    // In constant-memory mode each row goes to disk once written, and nothing
    // may refer back to it later: the columns, the frozen header and the
    // filter are set up first, from a pass over the texts.
    std::vector<std::size_t> width(static_cast<std::size_t>(columns), 0);
    for (const TableShape* block : source.blocks) {
        for (std::size_t row = 0; row < block->rowCount(); ++row) {
            for (std::size_t column = 0; column < block->columnCount(); ++column) {
                // A summary's text in the last column of a block narrower than
                // the sheet runs on into the empty cells beside it: a long mask
                // list would otherwise widen a column every block shares.
                const bool spills = !table && column + 1 == block->columnCount() &&
                                    block->columnCount() < static_cast<std::size_t>(columns) &&
                                    !block->cellNumber(row, column);
                if (spills) continue;
                std::size_t& w = width[column];
                const std::size_t needed = displayWidth(block->cellText(row, column));
                w = std::max(w, row == 0 && table ? needed + 3 : needed);  // the filter button
            }
        }
    }
    lxw_error error = LXW_NO_ERROR;
    for (int column = 0; column < columns; ++column) {
        const auto c = static_cast<lxw_col_t>(column);
        const double w = std::min(kMaxColumnWidth,
                                  static_cast<double>(width[static_cast<std::size_t>(column)] + 1));
        if (error == LXW_NO_ERROR) error = xl.worksheet_set_column(sheet, c, c, w, nullptr);
    }
    // Printed as a report is handed over: A4 across, every column on the
    // page (as many pages down as it takes), a table's header on every page,
    // the sheet's name above and the page numbers below.
    xl.worksheet_set_landscape(sheet);
    xl.worksheet_set_paper(sheet, 9);  // A4
    xl.worksheet_fit_to_pages(sheet, 1, 0);
    if (error == LXW_NO_ERROR) error = xl.worksheet_set_header(sheet, "&C&A");
    if (error == LXW_NO_ERROR) error = xl.worksheet_set_footer(sheet, "&C&P / &N");
    if (table) {
        if (error == LXW_NO_ERROR) error = xl.worksheet_repeat_rows(sheet, 0, 0);
        xl.worksheet_freeze_panes(sheet, 1, 0);
        // The filter covers the header and the files: sorting or filtering in
        // Excel leaves the totals row below them.
        if (error == LXW_NO_ERROR)
            error = xl.worksheet_autofilter(sheet, 0, 0, static_cast<lxw_row_t>(rows - 2),
                                            static_cast<lxw_col_t>(columns - 1));
    }
    if (error != LXW_NO_ERROR)
        return out.failWith(std::string("cannot lay out the workbook: ") + xl.lxw_strerror(error));
    std::size_t at = 0;
    for (const TableShape* block : source.blocks) {
        if (at > 0) ++at;  // a blank row between blocks
        const std::size_t blockColumns = block->columnCount();
        for (std::size_t row = 0; row < block->rowCount(); ++row, ++at) {
            const auto r = static_cast<lxw_row_t>(at);
            for (std::size_t column = 0; column < blockColumns; ++column) {
                const auto c = static_cast<lxw_col_t>(column);
                if (const auto local = block->cellLocalTime(row, column)) {
                    const double days = static_cast<double>(*local) / 86400.0 + kExcelEpochDays;
                    error = xl.worksheet_write_number(
                        sheet, r, c, days,
                        bold.dateShowing(xl, workbook, block->cellText(row, column)));
                } else if (const auto number = block->cellNumber(row, column)) {
                    error = xl.worksheet_write_number(sheet, r, c, static_cast<double>(*number),
                                                      bold.number);
                } else if (const std::string text = block->cellText(row, column); !text.empty()) {
                    error =
                        xl.worksheet_write_string(sheet, r, c, sheetText(validUtf8(text)).c_str(),
                                                  row > 0                      ? nullptr
                                                  : block->leftAligned(column) ? bold.left
                                                                               : bold.right);
                } else if (row == 0) {
                    // A header without a text (the summary's first) is still header.
                    error = xl.worksheet_write_blank(sheet, r, c, bold.left);
                }
                if (error != LXW_NO_ERROR)
                    return out.failWith("cannot write cell " +
                                        cellName(xl, at, static_cast<int>(column)) +
                                        " of the workbook: " + xl.lxw_strerror(error));
            }
            if (spools.failed()) return true;  // the rest could not be kept either
            if (out.stopped()) return false;
        }
    }
    if (source.chart && table) return addChart(xl, out, workbook, source);
    return true;
}

}  // namespace

bool writeXlsx(platform::OutputFile& out, std::span<const TableSheet> sheets) {
    std::string loadError;
    const platform::XlsxLibrary* xl = platform::xlsxLibrary(loadError);
    if (xl == nullptr) return out.failWith(loadError);
    platform::ScratchFile scratch;
    if (!scratch.create()) return out.failWith(scratch.error());
    platform::CheckedSpools spools;
    struct Activate {
        explicit Activate(platform::CheckedSpools* s) { activeSpools = s; }
        ~Activate() { activeSpools = nullptr; }
    } activate(&spools);
    // Constant memory: rows are written out as they come (a sheet of 100,000
    // files takes about 20 MB instead of 120 MB), strings inline.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    Workbook workbook(xl->workbook_new_opt(scratch.path().c_str(), &options), WorkbookDeleter{xl});
    HeaderFormats bold;
    if (workbook) {
        bold.left = xl->workbook_add_format(workbook.get());
        bold.right = xl->workbook_add_format(workbook.get());
        bold.number = xl->workbook_add_format(workbook.get());
        bold.date = xl->workbook_add_format(workbook.get());
    }
    if (bold.left == nullptr || bold.right == nullptr || bold.number == nullptr ||
        bold.date == nullptr)
        return out.failWith("cannot start a workbook: no memory or no temporary file");
    xl->format_set_bold(bold.left);
    xl->format_set_bold(bold.right);
    xl->format_set_align(bold.right, LXW_ALIGN_RIGHT);
    xl->format_set_num_format(bold.number, "#,##0");
    xl->format_set_num_format(bold.date, "yyyy/mm/dd hh:mm:ss");
    for (const TableSheet& sheet : sheets) {
        if (!writeSheet(*xl, out, workbook.get(), bold, sheet, spools)) return false;
        if (spools.failed()) break;
    }
    const lxw_error closed = xl->workbook_close(workbook.release());  // frees it too
    if (spools.failed()) return out.failWith("cannot write the workbook: " + spools.error());
    if (closed != LXW_NO_ERROR)
        return out.failWith(std::string("cannot write the workbook: ") + xl->lxw_strerror(closed));
    return scratch.copyTo(out);
}

bool xlsxWriterReady(std::string& why) { return platform::xlsxLibrary(why) != nullptr; }

bool writeXlsx(platform::OutputFile& out, const TableShape& table) {
    const TableSheet sheet{table.sheetName(), {&table}};
    return writeXlsx(out, std::span<const TableSheet>(&sheet, 1));
}

}  // namespace kwelt
