// The one comparison of two versions of a file, for a diff's rows and a
// history's pairs alike: the same whole-file size, the same memory budget
// and the same rule for a version that cannot be read (compared as empty,
// and said so by its status), by the line rules of diff.h.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/diff.h"
#include "analysis/memory_budget.h"
#include "analysis/version_reader.h"

namespace kwelt {

class VersionComparer;

// The comparison's settings and budget, the same for every pair of a run.
struct PairRules {
    // A version bigger than this is never held whole nor compared line by
    // line (DiffOptions::wholeFileSize).
    std::uint64_t wholeFileSize = 0;
    MemoryBudget* budget = nullptr;
};

// What comparing two versions gave.
struct PairOutcome {
    DiffCounts counts;
    // A version was above the whole-file size: every old line deleted and
    // every new one added, unless the two are the same bytes.
    bool whole = false;
    // Why a version gave no lines, or fewer than it holds; a version that
    // cannot be read is compared as an empty file. Too big to hold both at
    // once: otherError on both, and no counts.
    platform::OpenStatus oldStatus = platform::OpenStatus::ok;
    platform::OpenStatus newStatus = platform::OpenStatus::ok;
    std::string why;  // the repository's reasons, naming the objects
    // Compared line by line: the old version's lines by the class they have
    // there (DiffRow::oldClasses).
    std::optional<LineCounts> oldClasses;
    // Each version's own counts as read, where asked for.
    LineCounts oldCounts, newCounts;
};

// One per worker: its reader and its comparer's storage, kept from pair to
// pair.
class PairComparer {
public:
    PairComparer();
    ~PairComparer();
    PairComparer(const PairComparer&) = delete;
    PairComparer& operator=(const PairComparer&) = delete;

    VersionReader& reader() { return reader_; }

    // Compares two versions under `rules` into `out` (emptied first); never
    // throws. `oldSide`, `newSide`: that version's own counts wanted too.
    void compare(const Version& oldVersion, const Version& newVersion, const PairRules& rules,
                 PairOutcome& out, bool oldSide = false, bool newSide = false);

    // Gives back the storage a large pair took.
    void release();

private:
    VersionReader reader_;
    std::unique_ptr<VersionComparer> lines_;
};

}  // namespace kwelt
