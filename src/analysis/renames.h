// Renamed and moved files: which file that left one path reappears under
// another, by git's rule. A file and its new place are paired when their
// contents are the same, or when at least half of the lines of the longer of
// the two are found in the other (counted with repeats); pairs are taken most
// similar first, each file in one pair at most.
//
// The same contents are paired first, added file by added file in order:
// each takes, of the files gone with its contents and not taken yet, the
// first of the same name among the first 100, else the first (as git's
// exact renames do, empty files included). Empty files pair by nothing else:
// no lines in common.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kwelt {

// One file's contents as the pairing compares them.
struct FileSignature {
    std::string name;                  // the file name, without its folder
    std::uint64_t contentHash = 0;     // of the bytes as read
    std::uint64_t size = 0;            // bytes
    std::vector<std::uint64_t> lines;  // hashes of its lines' contents, sorted
    // The contents were read (signBytes). A file that could not be read
    // whole, or was too big to be, pairs with nothing.
    bool read = false;
};

// How many pairs the comparison of similar files looks at, at most (gone
// times added files); beyond it only files of the same contents are paired,
// as git does past its rename limit.
inline constexpr std::size_t kRenamePairLimit = 1000 * 1000;

// How many gone files of the same contents, not taken yet, an added file
// looks through for one of its name (git's limit on identical alternatives).
inline constexpr std::size_t kSameContentsLooked = 100;

struct RenamePairs {
    // (index in `gone`, index in `added`), in the order of `added`.
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    // Too many candidates for similar contents: only the same contents were paired.
    bool limited = false;
};

RenamePairs pairRenames(const std::vector<FileSignature>& gone,
                        const std::vector<FileSignature>& added,
                        std::size_t pairLimit = kRenamePairLimit);

// The share of lines the two have in common, 0..1, as the rule above counts it.
double similarity(const FileSignature& a, const FileSignature& b);

}  // namespace kwelt
