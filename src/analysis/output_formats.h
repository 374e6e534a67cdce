// The output formats, one entry each: kwelt-count offers every entry by name
// (-f), the window offers those with a save-dialog filter. Adding a format is
// one entry here and its writer.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/encoding.h"
#include "analysis/report.h"
#include "analysis/result_table.h"
#include "platform/output_file.h"

namespace kwelt {

// How a format writes, beyond the table itself.
struct OutputOptions {
    // For the text of CSV files; the system's own encoding writes the bytes
    // as they are (UTF-8 on Linux, CP932 on Japanese Windows).
    TextEncoding encoding = systemTextEncoding();
    ReportOptions report;  // which rows, in what order
    // The table format's line width in columns (0: no limit). Paths are
    // shortened in the middle to fit; numbers are never cut.
    std::size_t width = 0;
};

struct OutputFormat {
    std::string_view name;          // as -f takes it
    std::string_view dialogFilter;  // the save dialog's entry; empty: not offered there
    std::string_view suffix;        // added by the save dialog to a name without one
    // Writes the whole table to an opened output. False with out.error() set;
    // the commit is the caller's.
    bool (*write)(platform::OutputFile& out, const ResultTable& table,
                  const OutputOptions& options);
    // Bytes for a file, not for a terminal or a text stream (a zip package):
    // kwelt-count writes them only to a file named with -o.
    bool binary = false;
};

std::span<const OutputFormat> outputFormats();
// The entry named `name`, or null.
const OutputFormat* findOutputFormat(std::string_view name);
// The names, as "csv, table or json", for messages and help.
std::string outputFormatNames();

// One entry of the window's save dialog: its filter text and what it writes.
// The CSV entry and "全てのファイル(*.*)" come first, then the CSV for Excel
// in CP932, then every further format with a dialog filter in table order.
struct SaveChoice {
    std::string_view filter;
    const OutputFormat* format;
    OutputOptions options;
};
std::vector<SaveChoice> saveChoices();

// Opens `path`, writes the table in `format` and commits: an existing file is
// replaced only once every byte is written. False with a reason in *error.
bool saveOutput(const std::string& path, const OutputFormat& format, const ResultTable& table,
                const OutputOptions& options, std::string* error);

// The table format's columns on a terminal (East Asian wide characters count
// two; a byte that is no UTF-8 one), its paths shortened to `width` columns
// by cutting the middle ("src/very/lo...tail/file.c": the file name stays
// whole while it fits), and the JSON format's string literals (bytes that are
// not UTF-8 become U+FFFD); exposed for their tests.
std::size_t displayWidth(std::string_view text);
std::string shortenMiddle(std::string_view text, std::size_t width);
std::string jsonString(const std::string& bytes);
// `bytes` with every byte that is not part of a valid UTF-8 sequence replaced
// by U+FFFD, one for each such byte, as the JSON format does: for formats
// that must hold valid UTF-8 (xlsx).
std::string validUtf8(const std::string& bytes);

}  // namespace kwelt
