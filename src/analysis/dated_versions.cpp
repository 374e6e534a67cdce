#include "analysis/dated_versions.h"

#include <cstdio>
#include <limits>

#include "analysis/diff.h"
#include "analysis/history.h"
#include "platform/file_input.h"
#include "platform/git_history.h"
#include "platform/local_time.h"

namespace kwelt {

namespace {

constexpr std::string_view kMark = "時点";
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

std::string twoDigits(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

}  // namespace

std::string momentName(std::int64_t moment) {
    const platform::LocalTime t = platform::localTime(moment);
    std::string name =
        std::to_string(t.year) + "/" + twoDigits(t.month) + "/" + twoDigits(t.day) + " ";
    const platform::LocalTime next = platform::localTime(
        moment < std::numeric_limits<std::int64_t>::max() ? moment + 1 : moment);
    // The day's last second is the day (whatever hour the zone's next day
    // starts at), a minute's last second the minute: as momentOfName reads
    // them back.
    if (next.day != t.day || next.month != t.month || next.year != t.year) return name + "時点";
    name += twoDigits(t.hour) + ":" + twoDigits(t.minute);
    if (next.minute == t.minute) name += ":" + twoDigits(t.second);
    return name + " 時点";
}

std::optional<std::int64_t> parseDateField(std::string_view text, bool endOfDay, bool* skipped) {
    std::string date(text);
    if (date.size() >= 10 && date[4] == '/' && date[7] == '/') date[4] = date[7] = '-';
    return parseHistoryDate(date, endOfDay, skipped);
}

std::optional<std::int64_t> momentOfName(std::string_view text) {
    if (!text.ends_with(kMark)) return std::nullopt;
    text.remove_suffix(kMark.size());
    for (;;) {
        if (text.ends_with(' '))
            text.remove_suffix(1);
        else if (text.ends_with(kIdeographicSpace))
            text.remove_suffix(kIdeographicSpace.size());
        else
            break;
    }
    return parseDateField(text, true);
}

std::optional<MomentPeriod> lastMonthOf(std::int64_t now) {
    const platform::LocalTime t = platform::localTime(now);
    const int lastMonth = t.month == 1 ? 12 : t.month - 1;
    const int lastMonthsYear = t.month == 1 ? t.year - 1 : t.year;
    // Each month's first moment, less one second: the zone's midnight may be
    // skipped, its first moment never is.
    const std::optional<std::int64_t> thisStart =
        platform::fromLocalTime(t.year, t.month, 1, 0, 0, 0);
    const std::optional<std::int64_t> lastStart =
        platform::fromLocalTime(lastMonthsYear, lastMonth, 1, 0, 0, 0);
    if (!thisStart || !lastStart) return std::nullopt;
    return MomentPeriod{*lastStart - 1, *thisStart - 1};
}

bool commitAtOrBefore(const std::string& repository, const std::string& tip, std::int64_t moment,
                      std::string& commit, std::string& error) {
    platform::GitHistory history;
    if (!history.open(repository.empty() ? "." : repository, error)) return false;
    const std::string from = tip.empty() ? "HEAD" : tip;
    // The walk ends at the first commit dated before its limit: one second
    // after the moment, so a commit of the moment itself is the one found.
    const std::int64_t notBefore =
        moment < std::numeric_limits<std::int64_t>::max() ? moment + 1 : moment;
    platform::FirstParentChain chain;
    if (!history.firstParentChain(from, {}, notBefore, {}, chain, error)) return false;
    if (!chain.base.id.empty()) {
        commit = platform::hexId(chain.base.id);
        return true;
    }
    const std::string when = historyIsoDate(moment);
    if (!chain.shallowEnd.empty()) {
        error = "the history of '" + from + "' is shallow: its oldest commit here, " +
                chain.shallowEnd + " of " + historyIsoDate(chain.commits.front().time) +
                ", is later than " + when +
                " (git fetch --shallow-since or --unshallow fetches more)";
        return false;
    }
    error = "no commit of the first-parent chain of '" + from + "' is dated at or before " + when;
    if (!chain.commits.empty())
        error += ": its first, " + platform::hexId(chain.commits.front().id) + ", is of " +
                 historyIsoDate(chain.commits.front().time);
    return false;
}

bool datedDiffSidesOf(const DiffSide& oldText, const DiffSide& newText,
                      const std::string& repository, const std::string& tip, const Sources& choice,
                      Sources& oldSide, Sources& newSide, std::string& error) {
    // A folder named like a moment is the folder.
    auto momentOf = [](const DiffSide& side) -> std::optional<std::int64_t> {
        if (side.moment) return side.moment;
        if (platform::isFolder(side.text.c_str())) return std::nullopt;
        return momentOfName(side.text);
    };
    const std::optional<std::int64_t> moments[2] = {momentOf(oldText), momentOf(newText)};
    // The repository is found as diffSidesOf finds it: the one named, else
    // around the side that is a folder, else around the current folder.
    std::string where = repository;
    for (const DiffSide* side : {&oldText, &newText})
        if (where.empty() && !side->moment && platform::isFolder(side->text.c_str()))
            where = side->text;
    std::string texts[2] = {oldText.text, newText.text};
    for (int k = 0; k < 2; ++k) {
        if (!moments[k]) continue;
        if (!commitAtOrBefore(where, tip, *moments[k], texts[k], error)) return false;
    }
    if (!diffSidesOf(texts[0], texts[1], repository, choice, oldSide, newSide, error)) return false;
    for (int k = 0; k < 2; ++k)
        if (moments[k]) (k == 0 ? oldSide : newSide).items[0].name = momentName(*moments[k]);
    return true;
}

}  // namespace kwelt
