// What a report states about itself, so that it can be read on its own: the
// choices that selected the files (a run that left third-party folders out
// must not look like one that did not), whether moved files were followed,
// the program that made it and when. Every format but a count's CSV, which
// stays its table, writes them with the summary.
//
// Every time a report shows (a commit's date, the time of the report) is
// local time with its offset from UTC, in one spelling for tables and one
// (ISO 8601) for JSON, so one commit reads the same in every output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/sources.h"
#include "analysis/table_shape.h"

namespace kwelt {

struct ReportFacts {
    // The mask lists, as given; a folder target with a list of its own adds
    // it ("*.c;*.h" or "*.c | *.h" for two lists). Empty: no mask list.
    std::string masks;
    bool subfolders = true;
    std::vector<std::string> exclusions;  // as given
    bool trackedOnly = false;
    // Moved files paired (diffs and histories); nothing for a count.
    std::optional<bool> renames;
    std::string program;    // "Kwelt-Strandel 1.10 (1.1.0.7)"
    std::int64_t time = 0;  // when the report was made (seconds since 1970, UTC)
};

// This build's name and version: "Kwelt-Strandel 1.10 (1.1.0.7)".
std::string programText();

// The facts of a report over `sources`, made now (platform::reportTime).
ReportFacts reportFactsOf(const Sources& sources, std::optional<bool> renames = std::nullopt);

// A time as tables show it, local with the offset: "2026/12/01 10:22:33 +09:00".
std::string localDateText(std::int64_t time);
// The same as ISO 8601, as JSON writes every date: "2026-12-01T10:22:33+09:00".
std::string localIsoDateText(std::int64_t time);
// The table's spelling to the minute, where a line has little room (a
// version in a summary line, a revision in a list): "2026/12/01 10:22 +09:00".
std::string localMinuteText(std::int64_t time);

// The choices the files were selected with, as label and value (マスク,
// サブフォルダ, 除外, 追跡ファイルのみ, 移動の追跡 when known): the rows of
// factsBlock before the program and the time, for a view that gives them
// on one line.
std::vector<std::pair<std::string, std::string>> choiceTexts(const ReportFacts& facts);

// The summary's block of the facts: "項目" and "内容", one row each (マスク,
// サブフォルダ, 除外, 追跡ファイルのみ, 移動の追跡 when known, プログラム,
// 作成日時).
CellTable factsBlock(std::string_view sheet, const ReportFacts& facts);

// The JSON object of the facts: {"masks", "subfolders", "exclusions",
// "tracked_only", "renames" (diffs and histories), "program", "time"}.
std::string factsJson(const ReportFacts& facts);

}  // namespace kwelt
