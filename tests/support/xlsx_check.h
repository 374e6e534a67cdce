// Reads a workbook back with openpyxl (tests/support/xlsx_matches_csv.py) and
// compares every cell with a CSV of the same table; shared by the core and the
// command-line tests.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/files.h"

namespace kwelt::test {

// Empty when the workbook matches; otherwise what differs (or why the check
// could not run). The sheet is "解析結果" with the path as the only text
// column, or `sheet` with `textColumns` ("1,2": numbers from 0) as text; the
// workbook holds that sheet alone, or the sheets `sheets` ("a,b,c").
inline std::string xlsxMismatches(const std::string& workbook, const std::string& csv,
                                  const std::string& sheet = "",
                                  const std::string& textColumns = "",
                                  const std::string& sheets = "") {
    TempTree dir("kwelt-xlsx-check");
    const std::string report = dir / "report";
    const std::string cmd =
        shellQuote(KWELT_TEST_PYTHON) + " " + shellQuote(KWELT_XLSX_CHECK) + " " +
        shellQuote(workbook) + " " + shellQuote(csv) +
        (sheet.empty() ? "" : " " + shellQuote(sheet) + " " + shellQuote(textColumns)) +
        (sheets.empty() ? "" : " " + shellQuote(sheets)) + " >" + shellQuote(report) + " 2>&1";
    const int raw = std::system(cmd.c_str());
    if (WIFEXITED(raw) && WEXITSTATUS(raw) == 0) return "";
    return "check exited " + std::to_string(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1) + ":\n" +
           readAll(report);
}

}  // namespace kwelt::test
