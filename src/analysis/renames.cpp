#include "analysis/renames.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>

namespace kwelt {

namespace {

std::size_t commonLines(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b) {
    std::size_t i = 0, j = 0, common = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i] < b[j]) {
            ++i;
        } else if (b[j] < a[i]) {
            ++j;
        } else {
            ++common, ++i, ++j;
        }
    }
    return common;
}

bool isEmpty(const FileSignature& s) { return s.size == 0; }

// Files of the same contents: the same bytes by hash and size.
struct Contents {
    std::uint64_t hash, size;
    bool operator==(const Contents&) const = default;
};
struct ContentsHash {
    std::size_t operator()(const Contents& c) const {
        return static_cast<std::size_t>(c.hash ^ (c.size * 0x9e3779b97f4a7c15ULL));
    }
};

}  // namespace

double similarity(const FileSignature& a, const FileSignature& b) {
    const std::size_t longer = std::max(a.lines.size(), b.lines.size());
    if (longer == 0) return 0;
    return static_cast<double>(commonLines(a.lines, b.lines)) / static_cast<double>(longer);
}

RenamePairs pairRenames(const std::vector<FileSignature>& gone,
                        const std::vector<FileSignature>& added, std::size_t pairLimit) {
    RenamePairs out;
    std::vector<char> goneTaken(gone.size(), 0), addedTaken(added.size(), 0);

    // The same contents first. The gone files of each contents not taken yet
    // are a list in their order, so that a file taken from its middle costs
    // nothing and an added file looks at untaken ones only, however many
    // files share the contents (thousands of empty ones).
    constexpr std::size_t kEnd = static_cast<std::size_t>(-1);
    struct Untaken {
        std::size_t first, last;
    };
    std::unordered_map<Contents, Untaken, ContentsHash> untaken;
    std::vector<std::size_t> next(gone.size(), kEnd), previous(gone.size(), kEnd);
    for (std::size_t g = 0; g < gone.size(); ++g) {
        if (!gone[g].read) continue;
        const auto [it, first] =
            untaken.try_emplace(Contents{gone[g].contentHash, gone[g].size}, Untaken{g, g});
        if (first) continue;
        next[it->second.last] = g;
        previous[g] = it->second.last;
        it->second.last = g;
    }
    for (std::size_t a = 0; a < added.size(); ++a) {
        if (!added[a].read) continue;
        const auto it = untaken.find(Contents{added[a].contentHash, added[a].size});
        if (it == untaken.end() || it->second.first == kEnd) continue;
        Untaken& list = it->second;
        std::size_t chosen = list.first;
        std::size_t looked = 0;
        for (std::size_t g = list.first; g != kEnd && looked < kSameContentsLooked;
             g = next[g], ++looked) {
            if (gone[g].name == added[a].name) {
                chosen = g;
                break;
            }
        }
        (previous[chosen] == kEnd ? list.first : next[previous[chosen]]) = next[chosen];
        (next[chosen] == kEnd ? list.last : previous[next[chosen]]) = previous[chosen];
        goneTaken[chosen] = addedTaken[a] = 1;
        out.pairs.emplace_back(chosen, a);
    }

    // Then similar contents, most similar first.
    std::vector<std::size_t> goneLeft, addedLeft;
    for (std::size_t g = 0; g < gone.size(); ++g)
        if (!goneTaken[g] && gone[g].read && !isEmpty(gone[g])) goneLeft.push_back(g);
    for (std::size_t a = 0; a < added.size(); ++a)
        if (!addedTaken[a] && added[a].read && !isEmpty(added[a])) addedLeft.push_back(a);
    if (!goneLeft.empty() && !addedLeft.empty()) {
        if (goneLeft.size() > pairLimit / addedLeft.size()) {
            out.limited = true;
        } else {
            struct Candidate {
                double score;
                bool sameName;
                std::size_t a, g;
            };
            std::vector<Candidate> candidates;
            for (std::size_t a : addedLeft) {
                for (std::size_t g : goneLeft) {
                    const std::size_t x = gone[g].lines.size(), y = added[a].lines.size();
                    // Half the longer one in common needs the shorter one to be half as long.
                    if (2 * std::min(x, y) < std::max(x, y)) continue;
                    const double score = similarity(gone[g], added[a]);
                    if (score >= 0.5)
                        candidates.push_back({score, gone[g].name == added[a].name, a, g});
                }
            }
            std::sort(candidates.begin(), candidates.end(),
                      [](const Candidate& l, const Candidate& r) {
                          return std::tie(r.score, r.sameName, l.a, l.g) <
                                 std::tie(l.score, l.sameName, r.a, r.g);
                      });
            for (const Candidate& c : candidates) {
                if (goneTaken[c.g] || addedTaken[c.a]) continue;
                goneTaken[c.g] = addedTaken[c.a] = 1;
                out.pairs.emplace_back(c.g, c.a);
            }
        }
    }
    std::sort(out.pairs.begin(), out.pairs.end(),
              [](const auto& l, const auto& r) { return l.second < r.second; });
    return out;
}

}  // namespace kwelt
