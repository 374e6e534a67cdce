// libxlsxwriter, loaded the first time a workbook is written rather than
// mapped at every start: it brings libcrypto and minizip with it, a quarter
// of the memory of a count that writes no workbook. The types still come from
// <xlsxwriter.h>; every call goes through the pointers below.
#pragma once

#include <xlsxwriter.h>

#include <string>

namespace kwelt::platform {

// Each function this program calls, by its full name (the library has no
// one prefix).
#define KWELT_XLSX_FUNCTIONS(X)    \
    X(workbook_new_opt)            \
    X(workbook_add_worksheet)      \
    X(workbook_add_format)         \
    X(workbook_close)              \
    X(lxw_workbook_free)           \
    X(worksheet_set_column)        \
    X(worksheet_set_landscape)     \
    X(worksheet_set_paper)         \
    X(worksheet_set_header)        \
    X(worksheet_set_footer)        \
    X(worksheet_fit_to_pages)      \
    X(worksheet_repeat_rows)       \
    X(worksheet_freeze_panes)      \
    X(worksheet_autofilter)        \
    X(worksheet_write_number)      \
    X(worksheet_write_string)      \
    X(worksheet_write_blank)       \
    X(format_set_bold)             \
    X(format_set_align)            \
    X(format_set_num_format)       \
    X(workbook_add_chart)          \
    X(workbook_add_chartsheet)     \
    X(chartsheet_set_chart)        \
    X(chart_add_series)            \
    X(chart_series_set_categories) \
    X(chart_series_set_values)     \
    X(chart_series_set_name)       \
    X(chart_title_set_name)        \
    X(chart_axis_set_name)         \
    X(chart_axis_set_num_format)   \
    X(chart_legend_set_position)   \
    X(lxw_rowcol_to_cell)          \
    X(lxw_strerror)

struct XlsxLibrary {
#define KWELT_XLSX_POINTER(name) decltype(&::name) name = nullptr;
    KWELT_XLSX_FUNCTIONS(KWELT_XLSX_POINTER)
#undef KWELT_XLSX_POINTER
};

// The loaded library, the same for every caller and thread; loaded once, on
// the first call. Null when it cannot be loaded or lacks a function, with
// "libxlsxwriter could not be loaded: <why>" in `error`; every later call
// gives the same answer.
//
// The library makes its temporary files through lxw_tmpfile, which the
// writer defines itself (xlsx.cpp) to check every write to them. A library
// loaded here finds that definition only if the program exports it: the
// build exports it from every program linking the core.
const XlsxLibrary* xlsxLibrary(std::string& error);

}  // namespace kwelt::platform
