// What a file holds follows its name: the format a suffix names, and the
// save dialog's entry once the typed name is known.
#include <gtest/gtest.h>

#include <string>

#include "analysis/output_formats.h"

namespace {

TEST(OutputNames, TheSuffixNamesTheFormat) {
    struct Case {
        const char* path;
        const char* format;  // null: the name names none
    };
    const Case cases[] = {
        {"report.xlsx", "xlsx"},      {"dir/REPORT.XLSX", "xlsx"},  {"a.b/report.json", "json"},
        {"report.txt", "table"},      {"report.csv", "csv"},        {"report", nullptr},
        {".xlsx", nullptr},  // a hidden name, not a suffix
        {"dir.xlsx/report", nullptr}, {"report.xlsx.bak", nullptr}, {"report.", nullptr},
    };
    for (const Case& c : cases) {
        const kwelt::OutputFormat* f = kwelt::formatNamedBy(c.path);
        if (c.format == nullptr)
            EXPECT_EQ(f, nullptr) << c.path;
        else if (f == nullptr)
            ADD_FAILURE() << c.path << " names no format";
        else
            EXPECT_EQ(f->name, c.format) << c.path;
    }
}

TEST(OutputNames, ATypedSuffixOverridesTheChosenEntry) {
    const std::vector<kwelt::SaveChoice> choices = kwelt::saveChoices();
    const std::string_view csv = choices[0].filter, all = choices[1].filter,
                           excelCsv = choices[2].filter, workbook = "Excelブック (*.xlsx)";
    struct Case {
        const char* path;
        std::string_view chosen;
        const char* format;
        std::string_view filter;  // the entry the save stands for ("": none offers it)
        kwelt::TextEncoding encoding;
    };
    const kwelt::TextEncoding utf8 = kwelt::SaveChoice{}.options.encoding;
    const Case cases[] = {
        {"r.xlsx", csv, "xlsx", workbook, utf8},
        {"r.xlsx", excelCsv, "xlsx", workbook, utf8},
        {"r.csv", workbook, "csv", csv, utf8},
        {"r.csv", excelCsv, "csv", excelCsv, kwelt::TextEncoding::cp932},  // kept: still CSV
        {"r.csv", all, "csv", all, utf8},
        {"r", workbook, "xlsx", workbook, utf8},  // no suffix: the entry chosen
        {"r.dat", excelCsv, "csv", excelCsv, kwelt::TextEncoding::cp932},
        {"r.json", csv, "json", "", utf8},  // not offered, still written as named
        {"r.md", workbook, "markdown", "Markdown (*.md)", utf8},
        {"R.MD", csv, "markdown", "Markdown (*.md)", utf8},
    };
    for (const Case& c : cases) {
        const kwelt::SaveChoice s = kwelt::saveChoiceForName(c.path, c.chosen);
        EXPECT_EQ(s.format->name, c.format) << c.path << " with " << c.chosen;
        EXPECT_EQ(s.filter, c.filter) << c.path << " with " << c.chosen;
        EXPECT_EQ(s.options.encoding, c.encoding) << c.path << " with " << c.chosen;
    }
}

}  // namespace
