// The history cache's reader (--history --cache): any bytes give either a
// whole cache or an empty one, never a crash or a hang. A cache read holds
// counts from 0 up whose totals are the sums of their kinds and which all
// add up within a count's range, changes with a path and at least one side
// (a link only on a side that is there), and it reads back the same after
// being written again.
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/history_cache.h"
#include "fuzz_check.h"

namespace {

using kwelt::LineCounts;

// Adds the counts' total to `sum`; false for a negative count, a total that
// is not the sum of its kinds, or a sum past the range.
bool addUp(const LineCounts& c, std::int64_t& sum) {
    const std::int64_t kinds[] = {c.effectiveLines, c.commentLines, c.macroLines, c.blankLines};
    std::int64_t total = 0;
    for (const std::int64_t k : kinds)
        if (k < 0 || __builtin_add_overflow(total, k, &total)) return false;
    return total == c.totalLines && !__builtin_add_overflow(sum, total, &sum);
}

bool sameChanges(const std::vector<kwelt::platform::TreeChange>& a,
                 const std::vector<kwelt::platform::TreeChange>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].path != b[i].path || a[i].oldId != b[i].oldId || a[i].newId != b[i].newId ||
            a[i].oldLink != b[i].oldLink || a[i].newLink != b[i].newLink)
            return false;
    return true;
}

// A cache file's closing check sum (FNV-1a, 64 bits, little-endian), as the
// file format has it.
std::string withCheckSum(std::string bytes) {
    std::uint64_t h = 1469598103934665603ULL;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    for (int i = 0; i < 8; ++i) bytes += static_cast<char>((h >> (8 * i)) & 0xff);
    return bytes;
}

int checkCache(const std::string& bytes) {
    kwelt::HistoryCache cache;
    if (!cache.parse(bytes)) {
        FUZZ_CHECK(cache.blobs.empty() && cache.pairs.empty() && cache.commits.empty() &&
                       cache.renames.empty(),
                   "parts kept from a refused cache");
        return 0;
    }

    // Every count, and every sum of them a run could make from distinct
    // entries, within the range: the kinds of each entry counted once.
    std::int64_t sum = 0;
    for (const auto& [id, c] : cache.blobs) {
        FUZZ_CHECK(id.size() == 20, "a blob id of " << id.size() << " bytes");
        FUZZ_CHECK(addUp(c, sum), "a file's counts: " << c.totalLines << " " << c.effectiveLines
                                                      << " " << c.commentLines << " "
                                                      << c.macroLines << " " << c.blankLines
                                                      << " (or their sum past the range)");
    }
    for (const auto& [ids, d] : cache.pairs) {
        FUZZ_CHECK(ids.size() == 40, "a pair's ids of " << ids.size() << " bytes");
        for (const LineCounts* c : {&d.added, &d.changed, &d.deleted, &d.same})
            FUZZ_CHECK(addUp(*c, sum), "a comparison's counts do not add up within the range");
    }
    for (const auto& [id, changes] : cache.commits) {
        FUZZ_CHECK(id.size() == 20, "a commit id of " << id.size() << " bytes");
        for (const auto& c : changes) {
            FUZZ_CHECK(!c.path.empty(), "a change without a path");
            FUZZ_CHECK(!c.oldId.empty() || !c.newId.empty(), "a change with neither side");
            FUZZ_CHECK(c.oldId.empty() || c.oldId.size() == 20, "an old id of a wrong size");
            FUZZ_CHECK(c.newId.empty() || c.newId.size() == 20, "a new id of a wrong size");
            FUZZ_CHECK((!c.oldLink || !c.oldId.empty()) && (!c.newLink || !c.newId.empty()),
                       "a link on a side that holds nothing");
        }
    }

    kwelt::HistoryCache again;
    FUZZ_CHECK(again.parse(cache.serialize()), "a cache read does not read back once written");
    FUZZ_CHECK(again.blobs == cache.blobs, "the files' counts differ when read back");
    FUZZ_CHECK(again.pairs == cache.pairs, "the comparisons differ when read back");
    FUZZ_CHECK(again.commits.size() == cache.commits.size(), "commits differ when read back");
    for (const auto& [id, changes] : cache.commits) {
        const auto found = again.commits.find(id);
        FUZZ_CHECK(found != again.commits.end() && sameChanges(found->second, changes),
                   "a commit's changes differ when read back");
    }
    FUZZ_CHECK(again.renames.size() == cache.renames.size(), "pairings differ when read back");
    for (const auto& [key, r] : cache.renames) {
        const auto found = again.renames.find(key);
        FUZZ_CHECK(found != again.renames.end() && found->second.pairs == r.pairs &&
                       found->second.limited == r.limited,
                   "a pairing differs when read back");
    }
    return 0;
}

}  // namespace

// The input is read as a file, and as the entries of a file with the right
// header and check sum, which random changes would almost never make: so
// that they reach the entries' reading.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    checkCache(bytes);
    // The header of this version of the file, as an empty cache starts.
    static const std::string header = [] {
        const std::string empty = kwelt::HistoryCache{}.serialize();
        return empty.substr(0, empty.find('\n') + 1);
    }();
    checkCache(withCheckSum(header + bytes));
    return 0;
}
