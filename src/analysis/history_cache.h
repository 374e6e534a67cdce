// What a history run keeps between runs (kwelt-count --history --cache): the
// counts of each blob, the comparison of each pair of versions, each commit's
// changes against its first parent and each period's pairing of moved files,
// all keyed by object ids, so that a second run reads only new commits.
//
// The file is written whole and put in place atomically, in the user's
// private cache folder (cache_folder.h). It is read only when it is whole: a
// wrong header, a wrong check sum, a short or overlong file, counts that do
// not add up or that add up past a count's range, a file larger than its
// repository could need, one that cannot be read or held in memory, or a
// link, make the run ignore it (and write a new one), never trust part of it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "analysis/diff.h"
#include "count/LineCounts.h"
#include "platform/git_history.h"

namespace kwelt {

struct HistoryCache {
    // Raw blob id -> its counts.
    std::unordered_map<std::string, LineCounts> blobs;
    // Raw old id + raw new id -> their comparison.
    std::unordered_map<std::string, DiffCounts> pairs;
    // Raw commit id -> its changes against its first parent (every file).
    std::unordered_map<std::string, std::vector<platform::TreeChange>> commits;
    // A period's moved-file question (its gone and added files by name and
    // id, hashed) -> the pairs found, and whether the pairing was limited.
    struct Renames {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
        bool limited = false;
    };
    std::unordered_map<std::string, Renames> renames;
    bool changed = false;  // something was added since it was read

    // The file's bytes as the cache reads them back.
    std::string serialize() const;
    // False, leaving the cache empty, for bytes that are not a whole cache.
    bool parse(std::string_view bytes);
};

// Reads the cache file of the repository whose git folder is `gitFolder`;
// false (cache empty) when it is missing. `damaged` is set when a file was
// there but not a whole cache of that repository.
bool loadHistoryCache(const std::string& path, const std::string& gitFolder, HistoryCache& cache,
                      bool& damaged);
// Writes it atomically, never through a link. False with a reason.
bool saveHistoryCache(const std::string& path, const HistoryCache& cache, std::string& error);
// The cache file of the repository whose git folder is `gitFolder`, in `folder`.
std::string historyCachePath(const std::string& folder, const std::string& gitFolder);

}  // namespace kwelt
