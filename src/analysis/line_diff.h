// The shortest edit script between two sequences of line ids: which lines of
// the old sequence to delete and which lines of the new one to add so that
// deleted + added is as small as it can be (the rest is a longest common
// subsequence).
//
// Myers' O(ND) algorithm with the linear-space refinement (middle snakes,
// divide and conquer). Two exact reductions come first: the common head and
// tail are matched at once, and a line whose id never occurs on the other side
// is an edit in every shortest script, so it is marked and left out of the
// search. Time O((N+M)·D) on what remains, memory O(N+M).
//
// That time is unbounded in practice on long texts of few distinct lines that
// differ everywhere (160,000 random lines of "}" and blanks a side took 49 s),
// so the exact search has a budget of work (EditLimits::exactWork, diagonals
// extended plus lines compared). Within it the script is the shortest; past
// it each further split stops after about sqrt(N+M) edits at the furthest
// point reached, as xdiff does by default, and the script is valid but may be
// a little longer than the shortest (EditMarks::shortest says which).
//
// Why our own: the counts must rest on a shortest script wherever that can be
// had, and neither library gives one every time. dtl restarts its search from
// a partial path once it has recorded two million points (a 10 % edit of
// 200,000 lines came out 11 % longer than shortest) and was six times slower;
// libgit2's xdiff, even with its minimal flag, drops a line found many times
// on the other side when it stands amid unmatched lines, and was no faster
// than this search (bench/diff_algorithms.cpp measures all three).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kwelt {

using LineId = std::size_t;  // wide enough for any number of distinct lines

struct EditMarks {
    std::vector<std::uint8_t> deleted;  // one per old line: 1 if the script deletes it
    std::vector<std::uint8_t> added;    // one per new line: 1 if the script adds it
    bool shortest = true;               // false: the work budget ran out, the script may be longer
    std::uint64_t work = 0;             // diagonals extended plus lines compared by the search
};

struct EditLimits {
    // A few seconds of search at most. A tenth of 100,000 lines edited takes
    // about 80 million, of 200,000 lines 400 to 500 million; 160,000 random
    // lines of "}" and blanks a side would take about 10,000 million.
    std::uint64_t exactWork = std::uint64_t{1} << 29;
    // The least number of edits a split explores once past the budget.
    std::ptrdiff_t minSplitCost = 256;
};

// `idCount` bounds the ids (every id < idCount); equal lines have equal ids.
EditMarks shortestEdit(std::span<const LineId> oldIds, std::span<const LineId> newIds,
                       std::size_t idCount, const EditLimits& limits = {});

}  // namespace kwelt
