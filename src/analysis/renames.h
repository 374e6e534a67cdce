// Renamed and moved files: which file that left one path reappears under
// another, paired as `git diff -M` pairs them (diffcore-rename), so that the
// moves a diff shows are the ones git users see.
//
// Git's similarity of two files is the bytes of content they have in
// common over the larger file's size. Content is cut into spans that end at
// a line feed or after 64 bytes (a CR before a LF left out in a text file),
// each span hashed into one of 107927 values; two files have in common, for
// each value, the smaller of their byte counts. Bytes, not lines: a licence
// header of many short lines shared by two small files is not half of them.
//
// Pairs are found in three rounds, each file in one pair at most:
// 1. The same contents, added file by added file in path order: each takes,
//    of the gone files with its contents not taken yet, the first of the
//    same name (the part after the last '/') among the first 100, else the
//    first, in path order (empty files included, as git's rename_empty).
// 2. A name that only one gone and one added file have (of those left):
//    paired when three quarters of the larger one is in common.
// 3. Unless gone times added files left pass the limit: for each added
//    file its 4 best gone files (a same name counts above another of the
//    same score), then every such candidate at or above half, most similar
//    first, taken when neither file is taken yet.
// A file is never paired with an empty one by similarity (nothing in
// common), nor when their sizes differ by more than the needed share allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kwelt {

// The bytes of a file whose spans hash to one value.
struct SpanBytes {
    std::uint32_t hash;   // 0..107926
    std::uint32_t bytes;  // in spans of that hash, counted with repeats
    friend bool operator==(const SpanBytes&, const SpanBytes&) = default;
};

// One file's contents as the pairing compares them.
struct FileSignature {
    // Its path, all of one side from one root: files are taken in the byte
    // order of their paths, as git takes them, and the part after the last
    // '/' is the name compared.
    std::string path;
    std::uint64_t contentHash = 0;  // of the bytes as read
    std::uint64_t size = 0;         // bytes
    std::vector<SpanBytes> spans;   // by hash, each hash once
    // The contents were read (signContents). A file that could not be read
    // whole, or was too big to be, pairs with nothing.
    bool read = false;
};

// Fills everything but the path from the file's bytes. A file of 4 GiB or
// more gets no spans (git's counts stop there): it pairs by same contents only.
void signContents(std::string_view bytes, FileSignature& signature);

// How many pairs the comparison of similar files looks at, at most (gone
// times added files left after the first two rounds); beyond it only the
// first two rounds pair, as git does past its rename limit (1000).
inline constexpr std::size_t kRenamePairLimit = 1000 * 1000;

// How many gone files of the same contents, not taken yet, an added file
// looks through for one of its name (git's limit on identical alternatives).
inline constexpr std::size_t kSameContentsLooked = 100;

struct RenamePairs {
    // (index in `gone`, index in `added`), in the order of `added`.
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    // Too many candidates for similar contents: the third round was left out.
    bool limited = false;
};

RenamePairs pairRenames(const std::vector<FileSignature>& gone,
                        const std::vector<FileSignature>& added,
                        std::size_t pairLimit = kRenamePairLimit);

// Git's similarity score of a gone and an added file, 0..1: the share of the
// larger one in common, in git's steps of 1/60000; 0 when either was not read
// or the added one is empty.
double similarity(const FileSignature& gone, const FileSignature& added);

}  // namespace kwelt
