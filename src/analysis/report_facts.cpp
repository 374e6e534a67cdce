/*
 * Collects how a run's files were chosen into one ReportFacts and spells it out as label and value
 * pairs, a table block or a JSON object. reportFactsOf reads the clock once, so a table and a JSON
 * object made from the same facts show the same moment. The choices are worded in choiceTexts, and
 * factsBlock puts its header above them and the program and time below. Dates in either form go
 * through localText, which differs only in separators and in whether seconds are written.
 */
#include "analysis/report_facts.h"

#include "analysis/display_text.h"
#include "platform/local_time.h"
#include "platform/report_clock.h"

namespace kwelt {

namespace {

// Keeps the last two decimal digits: 7 gives "07" and 123 gives "23". n must not be negative, or
// the characters would fall below '0'.
std::string twoDigits(int n) {
    return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10);
}

// "+09:00", "-05:30", "+00:00"
std::string offsetText(int seconds) {
    // The sign comes off before dividing, as twoDigits needs. For -19800, a is 19800: 19800 / 3600
    // is 5 and 330 % 60 is 30, which gives "-05:30".
    const int a = seconds < 0 ? -seconds : seconds;
    return (seconds < 0 ? "-" : "+") + twoDigits(a / 3600) + ":" + twoDigits(a / 60 % 60);
}

std::string localText(std::int64_t time, char dateSeparator, char timeSeparator,
                      std::string_view beforeOffset, bool seconds = true) {
    const platform::LocalTime t = platform::localTime(time);
    std::string out = std::to_string(t.year);
    out += dateSeparator;
    out += twoDigits(t.month);
    out += dateSeparator;
    out += twoDigits(t.day);
    out += timeSeparator;
    out += twoDigits(t.hour) + ":" + twoDigits(t.minute);
    if (seconds) out += ":" + twoDigits(t.second);
    out += beforeOffset;
    return out + offsetText(t.utcOffset);
}

CellTable::Cell text(std::string t) { return {std::move(t), std::nullopt}; }

std::string joined(const std::vector<std::string>& parts, std::string_view between) {
    std::string out;
    for (const std::string& p : parts) {
        // The test is on the text so far, not on the position, so empty parts at the front bring
        // no separator, while one between two others does: "a", "", "b" with "; " gives "a; ; b".
        if (!out.empty()) out += between;
        out += p;
    }
    return out;
}

}  // namespace

std::string programText() {
    return std::string("Kwelt-Strandel ") + KWELT_DISPLAY_VERSION + " (" + KWELT_VERSION + ")";
}

ReportFacts reportFactsOf(const Sources& sources, std::optional<bool> renames) {
    ReportFacts facts;
    // Each distinct list once, in the order the targets use them: the
    // window's folder rows may each have their own.
    std::vector<std::string> lists;
    // Lists are compared as spelled, so "*.c;*.h" and "*.h;*.c" count as two.
    auto add = [&lists](const std::string& masks) {
        for (const std::string& l : lists)
            if (l == masks) return;
        lists.push_back(masks);
    };
    // Stays true only while each source has a mask list of its own, which leaves the shared list
    // nothing to select. With no sources it starts false, so the shared list is still stated.
    bool ownOnly = !sources.items.empty();
    for (const Source& s : sources.items) {
        const bool takesMasks = s.kind == Source::Kind::target || s.kind == Source::Kind::folder ||
                                s.kind == Source::Kind::revision;
        if (takesMasks && !s.masks.empty()) add(s.masks);
        if (!takesMasks || s.masks.empty()) ownOnly = false;
    }
    // Added last, after the sources' own lists. A folder with "*.c" beside one without masks,
    // under a shared "*.h", gives "*.c | *.h"; a shared list equal to an own one appears once.
    if (!ownOnly && !sources.masks.empty()) add(sources.masks);
    facts.masks = joined(lists, " | ");
    facts.subfolders = sources.folders.recursive;
    facts.exclusions = sources.folders.excluded.given();
    facts.trackedOnly = sources.folders.trackedOnly;
    facts.renames = renames;
    facts.program = programText();
    facts.time = platform::reportTime();
    return facts;
}

std::string localDateText(std::int64_t time) { return localText(time, '/', ' ', " "); }

std::string localIsoDateText(std::int64_t time) { return localText(time, '-', 'T', ""); }

std::string localMinuteText(std::int64_t time) { return localText(time, '/', ' ', " ", false); }

std::vector<std::pair<std::string, std::string>> choiceTexts(const ReportFacts& facts) {
    std::vector<std::pair<std::string, std::string>> out;
    out.emplace_back("マスク", facts.masks.empty() ? "なし" : facts.masks);
    out.emplace_back("サブフォルダ", facts.subfolders ? "含む" : "含まない");
    out.emplace_back(
        "除外", facts.exclusions.empty() ? std::string("なし") : joined(facts.exclusions, "; "));
    out.emplace_back("追跡ファイルのみ", facts.trackedOnly ? "はい" : "いいえ");
    // Three states: an unset value gives no row at all, which differs from "しない".
    if (facts.renames) out.emplace_back("移動の追跡", *facts.renames ? "する" : "しない");
    return out;
}

CellTable factsBlock(std::string_view sheet, const ReportFacts& facts) {
    std::vector<CellTable::Row> rows = {{text("項目"), text("内容")}};
    // The loop keeps the returned vector alive until it ends, so label and value can be moved out
    // of it.
    for (auto& [label, value] : choiceTexts(facts))
        rows.push_back({text(std::move(label)), text(std::move(value))});
    rows.push_back({text("プログラム"), text(facts.program)});
    rows.push_back({text("作成日時"), text(localDateText(facts.time))});
    return CellTable(sheet, std::move(rows), false);
}

std::string factsJson(const ReportFacts& facts) {
    // jsonString supplies the quotes around its text, so none are written here.
    std::string out = "{\"masks\": " + jsonString(facts.masks);
    out += ", \"subfolders\": ";
    out += facts.subfolders ? "true" : "false";
    out += ", \"exclusions\": [";
    for (std::size_t i = 0; i < facts.exclusions.size(); ++i)
        out += (i > 0 ? ", " : "") + jsonString(facts.exclusions[i]);
    out += "], \"tracked_only\": ";
    out += facts.trackedOnly ? "true" : "false";
    // When unknown, the key is left out rather than written as null or false.
    if (facts.renames) out += std::string(", \"renames\": ") + (*facts.renames ? "true" : "false");
    out += ", \"program\": " + jsonString(facts.program);
    out += ", \"time\": " + jsonString(localIsoDateText(facts.time)) + "}";
    return out;
}

}  // namespace kwelt
