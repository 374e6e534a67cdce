#include "analysis/renames.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace kwelt {

namespace {

// Git's scale of similarity and its thresholds on it: half for a pair, and
// for a pair found by its name alone halfway from there to the same.
constexpr double kMaxScore = 60000.0;
constexpr int kPairScore = 30000;
constexpr int kSameNameScore = kPairScore + static_cast<int>(0.5 * (kMaxScore - kPairScore));
constexpr std::size_t kCandidatesPerFile = 4;

// Span hashes are taken modulo this prime, so that counting them needs a
// table of known size.
constexpr std::uint32_t kSpanHashes = 107927;
constexpr unsigned kLongestSpan = 64;

// Git decides text by a NUL among the first 8000 bytes; only text has its
// CR before a LF left out.
constexpr std::size_t kBytesLookedForNul = 8000;

// Above this many bytes a table of every hash costs less than a list of
// every span.
constexpr std::size_t kTableFrom = std::size_t{1} << 20;

template <typename Add>
void eachSpan(std::string_view bytes, Add add) {
    const bool text =
        std::memchr(bytes.data(), 0, std::min(bytes.size(), kBytesLookedForNul)) == nullptr;
    std::uint32_t accum1 = 0, accum2 = 0, n = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint32_t c = static_cast<unsigned char>(bytes[i]);
        if (text && c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        const std::uint32_t old1 = accum1;
        accum1 = (accum1 << 7) ^ (accum2 >> 25);
        accum2 = (accum2 << 7) ^ (old1 >> 25);
        accum1 += c;
        if (++n < kLongestSpan && c != '\n') continue;
        add((accum1 + accum2 * 0x61u) % kSpanHashes, n);
        n = 0;
        accum1 = accum2 = 0;
    }
    // A last line without its line feed counts too, as git counts it since 2.44
    // (before, such a file seemed to have less in common than it has).
    if (n > 0) add((accum1 + accum2 * 0x61u) % kSpanHashes, n);
}

// The bytes in common: for each hash the smaller count.
std::uint64_t bytesInCommon(const std::vector<SpanBytes>& a, const std::vector<SpanBytes>& b) {
    std::uint64_t common = 0;
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].hash < b[j].hash) {
            ++i;
        } else if (b[j].hash < a[i].hash) {
            ++j;
        } else {
            common += std::min(a[i].bytes, b[j].bytes);
            ++i, ++j;
        }
    }
    return common;
}

// Git's score, 0..60000, or 0 when the sizes alone say it is below `minimum`.
int score(const FileSignature& gone, const FileSignature& added, int minimum) {
    if (!gone.read || !added.read || added.size == 0) return 0;
    const std::uint64_t larger = std::max(gone.size, added.size);
    const std::uint64_t smaller = std::min(gone.size, added.size);
    // In doubles, as git computes it; exact, as sizes are far below 2^53.
    if (static_cast<double>(larger) * (kMaxScore - minimum) <
        static_cast<double>(larger - smaller) * kMaxScore)
        return 0;
    return static_cast<int>(static_cast<double>(bytesInCommon(gone.spans, added.spans)) *
                            kMaxScore / static_cast<double>(larger));
}

std::string_view nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string_view(path)
                                      : std::string_view(path).substr(slash + 1);
}

// Indices of `files` in the byte order of their paths.
std::vector<std::size_t> pathOrder(const std::vector<FileSignature>& files) {
    std::vector<std::size_t> order(files.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t l, std::size_t r) { return files[l].path < files[r].path; });
    return order;
}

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

// One pair the third round considers; `gone` past the end is no candidate.
struct Candidate {
    int score = 0;
    bool sameName = false;
    std::size_t added = 0, gone = std::numeric_limits<std::size_t>::max();
    bool some() const { return gone != std::numeric_limits<std::size_t>::max(); }
};

// `l` goes before `r`: a candidate before none, a higher score first, at the
// same score a same name first.
bool before(const Candidate& l, const Candidate& r) {
    if (!l.some() || !r.some()) return l.some() && !r.some();
    if (l.score != r.score) return l.score > r.score;
    return l.sameName && !r.sameName;
}

// Keeps `c` in an added file's places when it goes before the last of them
// (the first place among equally last ones): which candidate of equal ones
// stays, and in which place, decides between them later.
void keepIfBetter(std::array<Candidate, kCandidatesPerFile>& places, const Candidate& c) {
    std::size_t last = 0;
    for (std::size_t i = 1; i < places.size(); ++i)
        if (before(places[last], places[i])) last = i;
    if (before(c, places[last])) places[last] = c;
}

class Pairing {
public:
    Pairing(const std::vector<FileSignature>& gone, const std::vector<FileSignature>& added)
        : gone_(gone),
          added_(added),
          goneOrder_(pathOrder(gone)),
          addedOrder_(pathOrder(added)),
          goneTaken_(gone.size(), 0),
          addedTaken_(added.size(), 0) {}

    // The same contents. The gone files of each contents not taken yet are
    // a list in path order, so that a file taken from its middle costs
    // nothing and an added file looks at untaken ones only, however many
    // files share the contents (thousands of empty ones).
    void sameContents() {
        constexpr std::size_t kEnd = static_cast<std::size_t>(-1);
        struct Untaken {
            std::size_t first, last;
        };
        std::unordered_map<Contents, Untaken, ContentsHash> untaken;
        std::vector<std::size_t> next(gone_.size(), kEnd), previous(gone_.size(), kEnd);
        for (std::size_t g : goneOrder_) {
            if (!gone_[g].read) continue;
            const auto [it, first] =
                untaken.try_emplace(Contents{gone_[g].contentHash, gone_[g].size}, Untaken{g, g});
            if (first) continue;
            next[it->second.last] = g;
            previous[g] = it->second.last;
            it->second.last = g;
        }
        for (std::size_t a : addedOrder_) {
            if (!added_[a].read) continue;
            const auto it = untaken.find(Contents{added_[a].contentHash, added_[a].size});
            if (it == untaken.end() || it->second.first == kEnd) continue;
            Untaken& list = it->second;
            std::size_t chosen = list.first;
            std::size_t looked = 0;
            const std::string_view name = nameOf(added_[a].path);
            for (std::size_t g = list.first; g != kEnd && looked < kSameContentsLooked;
                 g = next[g], ++looked) {
                if (nameOf(gone_[g].path) == name) {
                    chosen = g;
                    break;
                }
            }
            (previous[chosen] == kEnd ? list.first : next[previous[chosen]]) = next[chosen];
            (next[chosen] == kEnd ? list.last : previous[next[chosen]]) = previous[chosen];
            take(chosen, a);
        }
    }

    // A name only one gone and one added file left have, with three quarters in common.
    void sameName() {
        constexpr std::size_t kMany = static_cast<std::size_t>(-1);
        std::unordered_map<std::string_view, std::size_t> goneNamed, addedNamed;
        const auto note = [&](std::unordered_map<std::string_view, std::size_t>& named,
                              std::string_view name, std::size_t i) {
            const auto [it, first] = named.try_emplace(name, i);
            if (!first) it->second = kMany;
        };
        for (std::size_t g : goneOrder_)
            if (!goneTaken_[g]) note(goneNamed, nameOf(gone_[g].path), g);
        for (std::size_t a : addedOrder_)
            if (!addedTaken_[a]) note(addedNamed, nameOf(added_[a].path), a);
        for (std::size_t g : goneOrder_) {
            if (goneTaken_[g]) continue;
            const std::string_view name = nameOf(gone_[g].path);
            const auto other = addedNamed.find(name);
            if (other == addedNamed.end() || other->second == kMany || goneNamed.at(name) != g)
                continue;
            const std::size_t a = other->second;
            if (score(gone_[g], added_[a], kSameNameScore) >= kSameNameScore) take(g, a);
        }
    }

    // Similar contents, most similar first; false when past the limit.
    bool similar(std::size_t pairLimit) {
        std::vector<std::size_t> goneLeft, addedLeft;
        for (std::size_t g : goneOrder_)
            if (!goneTaken_[g]) goneLeft.push_back(g);
        for (std::size_t a : addedOrder_)
            if (!addedTaken_[a]) addedLeft.push_back(a);
        if (goneLeft.empty() || addedLeft.empty()) return true;
        if (goneLeft.size() > pairLimit / addedLeft.size()) return false;
        std::vector<Candidate> candidates;
        candidates.reserve(addedLeft.size() * kCandidatesPerFile);
        for (std::size_t a : addedLeft) {
            std::array<Candidate, kCandidatesPerFile> places{};
            const std::string_view name = nameOf(added_[a].path);
            for (std::size_t g : goneLeft) {
                Candidate c;
                c.score = score(gone_[g], added_[a], kPairScore);
                c.sameName = nameOf(gone_[g].path) == name;
                c.added = a;
                c.gone = g;
                keepIfBetter(places, c);
            }
            candidates.insert(candidates.end(), places.begin(), places.end());
        }
        std::stable_sort(candidates.begin(), candidates.end(), before);
        for (const Candidate& c : candidates) {
            if (!c.some() || c.score < kPairScore) break;
            if (addedTaken_[c.added] || goneTaken_[c.gone]) continue;
            take(c.gone, c.added);
        }
        return true;
    }

    std::vector<std::pair<std::size_t, std::size_t>> pairs() {
        std::sort(pairs_.begin(), pairs_.end(),
                  [](const auto& l, const auto& r) { return l.second < r.second; });
        return std::move(pairs_);
    }

private:
    void take(std::size_t g, std::size_t a) {
        goneTaken_[g] = addedTaken_[a] = 1;
        pairs_.emplace_back(g, a);
    }

    const std::vector<FileSignature>& gone_;
    const std::vector<FileSignature>& added_;
    const std::vector<std::size_t> goneOrder_, addedOrder_;
    std::vector<char> goneTaken_, addedTaken_;
    std::vector<std::pair<std::size_t, std::size_t>> pairs_;
};

}  // namespace

void signContents(std::string_view bytes, FileSignature& sig) {
    sig.read = true;
    sig.size = bytes.size();
    sig.contentHash = std::hash<std::string_view>()(bytes);
    sig.spans.clear();
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) return;
    if (bytes.size() >= kTableFrom) {
        std::vector<std::uint32_t> table(kSpanHashes, 0);
        eachSpan(bytes, [&](std::uint32_t hash, std::uint32_t n) { table[hash] += n; });
        for (std::uint32_t h = 0; h < kSpanHashes; ++h)
            if (table[h] != 0) sig.spans.push_back({h, table[h]});
    } else {
        eachSpan(bytes, [&](std::uint32_t hash, std::uint32_t n) {
            sig.spans.push_back({hash, n});
        });
        std::sort(sig.spans.begin(), sig.spans.end(),
                  [](const SpanBytes& l, const SpanBytes& r) { return l.hash < r.hash; });
        std::size_t kept = 0;
        for (std::size_t i = 0; i < sig.spans.size(); ++i) {
            if (kept > 0 && sig.spans[kept - 1].hash == sig.spans[i].hash)
                sig.spans[kept - 1].bytes += sig.spans[i].bytes;
            else
                sig.spans[kept++] = sig.spans[i];
        }
        sig.spans.resize(kept);
    }
    sig.spans.shrink_to_fit();
}

double similarity(const FileSignature& gone, const FileSignature& added) {
    return score(gone, added, 0) / kMaxScore;
}

RenamePairs pairRenames(const std::vector<FileSignature>& gone,
                        const std::vector<FileSignature>& added, std::size_t pairLimit) {
    RenamePairs out;
    if (gone.empty() || added.empty()) return out;
    Pairing pairing(gone, added);
    pairing.sameContents();
    pairing.sameName();
    out.limited = !pairing.similar(pairLimit);
    out.pairs = pairing.pairs();
    return out;
}

}  // namespace kwelt
