// The output formats, one entry each, for counts and diffs alike:
// kwelt-count offers every entry by name (-f, also with --diff), the window
// offers those with a save-dialog filter (on the result page and the
// 差分結果 page). Adding a format is one entry here and its writer.
#pragma once

#include <atomic>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/diff_table.h"
#include "analysis/history.h"
#include "analysis/output_options.h"
#include "analysis/result_table.h"
#include "platform/output_file.h"

namespace kwelt {

// A writer an entry must name: it has no default, so an entry written with
// designated initialisers that leaves it out does not compile.
template <class Signature>
class RequiredWriter;
template <class... Args>
class RequiredWriter<bool(Args...)> {
public:
    constexpr RequiredWriter(bool (*write)(Args...)) : write_(write) {}  // NOLINT: implicit
    bool operator()(Args... args) const { return write_(args...); }
    explicit operator bool() const { return write_ != nullptr; }

private:
    bool (*write_)(Args...);
};

// Every entry writes all three kinds of table: a count, a diff, a history.
// The entries are written with designated initialisers, every writer named.
struct OutputFormat {
    std::string_view name;          // as -f takes it
    std::string_view dialogFilter;  // the save dialog's entry; empty: not offered there
    std::string_view suffix;        // added by the save dialog to a name without one
    // Writes the whole table to an opened output. False with out.error() set;
    // the commit is the caller's.
    RequiredWriter<bool(platform::OutputFile& out, const ResultTable& table,
                        const OutputOptions& options)>
        write;
    // The same for a diff table, in the view the options choose.
    RequiredWriter<bool(platform::OutputFile& out, const DiffTable& table,
                        const OutputOptions& options)>
        writeDiff;
    // The same for a history table.
    RequiredWriter<bool(platform::OutputFile& out, const HistoryResult& result,
                        const OutputOptions& options)>
        writeHistory;
    // Bytes for a file, not for a terminal or a text stream (a zip package):
    // kwelt-count writes them only to a file named with -o.
    bool binary = false;
    // Whether what the format needs (a library loaded on demand) is there,
    // asked before anything is counted; null: always. False with the reason.
    bool (*ready)(std::string& why) = nullptr;
};

std::span<const OutputFormat> outputFormats();
// The entry named `name`, or null.
const OutputFormat* findOutputFormat(std::string_view name);
// The names, as "csv, table or json", for messages and help.
std::string outputFormatNames();

// The format a file name's suffix names (".xlsx", ".json", ".txt", ".csv",
// letters in any case), or null: what a file holds follows its name, so that
// a workbook's name never holds CSV text.
const OutputFormat* formatNamedBy(std::string_view path);

// One entry of the window's save dialog: its filter text and what it writes.
// The CSV entry and "全てのファイル(*.*)" come first, then the CSV for Excel
// in CP932, then every further format with a dialog filter in table order.
struct SaveChoice {
    std::string_view filter;
    const OutputFormat* format;
    OutputOptions options;
};
std::vector<SaveChoice> saveChoices();
// The entry whose filter text is `filter` (as the save dialog gives it back);
// the first, the CSV, when none is.
SaveChoice saveChoiceFor(std::string_view filter);
// What a save writes to `path` with the entry `filter` chosen: the entry,
// unless the name's suffix names another format; then that format's first
// entry (the CSV in UTF-8 for ".csv"), or the format alone when the dialog
// does not offer it.
SaveChoice saveChoiceForName(std::string_view path, std::string_view filter);

// Opens `path`, writes the table in `format` and commits: an existing file is
// replaced only once every byte is written. False with a reason in *error.
// A `stop` set before the commit makes it false too (the reason is
// OutputFile::kStoppedReason), the file left as it was.
bool saveOutput(const std::string& path, const OutputFormat& format, const ResultTable& table,
                const OutputOptions& options, std::string* error,
                const std::atomic<bool>* stop = nullptr);
bool saveOutput(const std::string& path, const OutputFormat& format, const DiffTable& table,
                const OutputOptions& options, std::string* error,
                const std::atomic<bool>* stop = nullptr);
bool saveOutput(const std::string& path, const OutputFormat& format, const HistoryResult& history,
                const OutputOptions& options, std::string* error,
                const std::atomic<bool>* stop = nullptr);

}  // namespace kwelt
