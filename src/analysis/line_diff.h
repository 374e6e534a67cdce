// The shortest edit script between two sequences of line ids: which lines of
// the old sequence to delete and which lines of the new one to add so that
// deleted + added is as small as it can be (the rest is a longest common
// subsequence).
//
// Myers' O(ND) algorithm with the linear-space refinement (middle snakes,
// divide and conquer), without the cost cut-offs that make other diff tools
// fast but not minimal. Two exact reductions come first: the common head and
// tail are matched at once, and a line whose id never occurs on the other side
// is an edit in every shortest script, so it is marked and left out of the
// search. Time O((N+M)·D) on what remains, memory O(N+M).
//
// Why our own: the counts must rest on a shortest script, and neither
// library gives one every time. dtl restarts its search from a partial path
// once it has recorded two million points (a 10 % edit of 200,000 lines came
// out 11 % longer than shortest) and was six times slower; libgit2's xdiff,
// even with its minimal flag, drops a line found many times on the other side
// when it stands amid unmatched lines, and was no faster than this search
// (bench/diff_algorithms.cpp measures all three).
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
};

// `idCount` bounds the ids (every id < idCount); equal lines have equal ids.
EditMarks shortestEdit(std::span<const LineId> oldIds, std::span<const LineId> newIds,
                       std::size_t idCount);

}  // namespace kwelt
