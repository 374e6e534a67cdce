// Versions named by a moment instead of a revision: "the project as it stood
// at the end of 2025/10/31". A moment stands for the last commit of the
// first-parent chain of a tip (HEAD by default) whose committer date is at or
// before it, local time, as --history's rows are dated: the state a monthly
// report reads off the history, whatever was merged from side branches.
// Both programs name such a version the same way ("2025/10/31 時点"), so a
// report says which moment it is, beside the commit found for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/sources.h"

namespace kwelt {

// A version's name for a moment: "2025/10/31 時点" for a day's last second,
// "2025/10/31 12:00 時点" for a minute's last second, otherwise with the
// seconds ("2025/10/31 12:00:30 時点"); local time.
std::string momentName(std::int64_t moment);

// The moment a name stands for, "YYYY/MM/DD 時点" (that day's last second),
// "YYYY/MM/DD HH:MM 時点" (that minute's last second) or "YYYY/MM/DD
// HH:MM:SS 時点", with "-" also taken between the date's parts and any
// blanks (an ideographic space too) before "時点"; nothing for any other
// text. The mark is what tells a moment from a revision or a folder: git
// refuses blanks in a reference's name, and a folder so named is not taken
// for a moment when it exists (the callers look for the folder first).
std::optional<std::int64_t> momentOfName(std::string_view text);

// A date as the window's fields take it: what --since and --until take
// (parseHistoryDate), with "/" also taken between the date's parts.
std::optional<std::int64_t> parseDateField(std::string_view text, bool endOfDay,
                                           bool* skipped = nullptr);

// The two ends of the month before the one `now` is in, as a monthly
// report means "last month": the old side the last second of the month
// before it, the new side the last second of that month, local time; the
// commits dated in that month are the changes between them.
struct MomentPeriod {
    std::int64_t oldMoment = 0;
    std::int64_t newMoment = 0;
};
std::optional<MomentPeriod> lastMonthOf(std::int64_t now);

// The commit a moment stands for: the last commit of `tip`'s first-parent
// chain (empty: HEAD) dated at or before `moment`, in the repository around
// `repository` (empty: the current folder), as 40 hexadecimal digits. False
// with a reason naming the moment when there is no such commit (the history
// starts later, or a shallow clone's history stops before it), and for a
// repository or tip that cannot be read.
bool commitAtOrBefore(const std::string& repository, const std::string& tip, std::int64_t moment,
                      std::string& commit, std::string& error);

// One side of a comparison: a folder, a revision or "." as diffSidesOf takes
// it, or a moment.
struct DiffSide {
    std::string text;
    std::optional<std::int64_t> moment;

    static DiffSide at(std::int64_t moment) { return {{}, moment}; }
};

// The sides as a user names them: diffSidesOf, with a side that is a moment
// (or whose text is a moment's name and no folder) taken as the commit it
// stands for on `tip`'s first-parent chain, and named by the moment
// (Source::name) in every report.
bool datedDiffSidesOf(const DiffSide& oldText, const DiffSide& newText,
                      const std::string& repository, const std::string& tip, const Sources& choice,
                      Sources& oldSide, Sources& newSide, std::string& error);

}  // namespace kwelt
