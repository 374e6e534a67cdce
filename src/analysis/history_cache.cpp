#include "analysis/history_cache.h"

#include <new>

#include "platform/cache_folder.h"
#include "platform/object_store.h"

namespace kwelt {

namespace {

// Bumped whenever the bytes change meaning, the classification rules
// included: a cache of other rules is a damaged one.
constexpr std::string_view kMagic = "KWELT-HISTORY-CACHE 2\n";
constexpr std::size_t kIdSize = 20;

// A cache takes a fraction of what its repository's objects take on disk
// (7% for this program's own history), more only where the history undoes
// large changes again and again: each undoing lists its files anew where git
// shares the trees (3 times the objects after two reverts of a change to
// 5,000 files). A file past both bounds was not written for the repository,
// and reading it would only cost the time and memory its size asks.
constexpr std::uint64_t kMostForAnyRepository = std::uint64_t{64} << 20;
constexpr std::uint64_t kMostPerObjectByte = 16;

bool couldBeTheCacheOf(const std::string& gitFolder, std::uint64_t size) {
    if (size <= kMostForAnyRepository) return true;
    const std::uint64_t needed = (size - kMostForAnyRepository - 1) / kMostPerObjectByte + 1;
    return platform::objectStoreBytes(gitFolder, needed) >= needed;
}

std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t h = 1469598103934665603ULL;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    return h;
}

class Writer {
public:
    std::string bytes;
    void number(std::uint64_t n) {
        while (n >= 0x80) {
            bytes += static_cast<char>((n & 0x7f) | 0x80);
            n >>= 7;
        }
        bytes += static_cast<char>(n);
    }
    void count(std::int64_t n) { number(static_cast<std::uint64_t>(n)); }
    void raw(std::string_view s) { bytes.append(s); }
    void text(std::string_view s) {
        number(s.size());
        raw(s);
    }
    void counts(const LineCounts& c) {
        count(c.effectiveLines);
        count(c.commentLines);
        count(c.macroLines);
        count(c.blankLines);
    }
};

class Reader {
public:
    explicit Reader(std::string_view bytes) : rest_(bytes) {}
    bool ok = true;
    bool atEnd() const { return rest_.empty(); }

    std::uint64_t number() {
        std::uint64_t n = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (rest_.empty()) return fail();
            const auto b = static_cast<unsigned char>(rest_.front());
            rest_.remove_prefix(1);
            n |= static_cast<std::uint64_t>(b & 0x7f) << shift;
            if ((b & 0x80) == 0) return n;
        }
        return fail();
    }
    std::int64_t count() {
        const std::uint64_t n = number();
        // Counts are never negative; one that is was not written by us.
        if (n > static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(fail());
        return static_cast<std::int64_t>(n);
    }
    std::string raw(std::size_t n) {
        if (rest_.size() < n) {
            fail();
            return {};
        }
        std::string s(rest_.substr(0, n));
        rest_.remove_prefix(n);
        return s;
    }
    std::string text() {
        const std::uint64_t n = number();
        if (n > rest_.size()) {
            fail();
            return {};
        }
        return raw(static_cast<std::size_t>(n));
    }
    // How many items follow, each at least `least` bytes: a count that the
    // rest cannot hold is damage, not a reason to reserve memory.
    std::size_t items(std::size_t least) {
        const std::uint64_t n = number();
        if (n > rest_.size() / least) return static_cast<std::size_t>(fail());
        return static_cast<std::size_t>(n);
    }
    // Four counts and their total. Every count the file holds adds up within
    // a count's range, as the runs that read them add them up.
    LineCounts counts() {
        LineCounts c;
        c.effectiveLines = count();
        c.commentLines = count();
        c.macroLines = count();
        c.blankLines = count();
        if (!totalInRange(c) || !addInRange(sum_, c)) {
            fail();
            return {};
        }
        return c;
    }

private:
    std::uint64_t fail() {
        ok = false;
        rest_ = {};
        return 0;
    }
    std::string_view rest_;
    LineCounts sum_;
};

}  // namespace

std::string HistoryCache::serialize() const {
    Writer w;
    w.raw(kMagic);
    w.number(blobs.size());
    for (const auto& [id, c] : blobs) {
        w.raw(id);
        w.counts(c);
    }
    w.number(pairs.size());
    for (const auto& [ids, d] : pairs) {
        w.raw(ids);
        w.counts(d.added);
        w.counts(d.changed);
        w.counts(d.deleted);
        w.counts(d.same);
    }
    w.number(commits.size());
    for (const auto& [id, changes] : commits) {
        w.raw(id);
        w.number(changes.size());
        for (const platform::TreeChange& c : changes) {
            w.text(c.path);
            // Which sides hold the file: 1 old, 2 new; and a link: 4 old, 8 new.
            w.number((c.oldId.empty() ? 0 : 1) | (c.newId.empty() ? 0 : 2) | (c.oldLink ? 4 : 0) |
                     (c.newLink ? 8 : 0));
            w.raw(c.oldId);
            w.raw(c.newId);
        }
    }
    w.number(renames.size());
    for (const auto& [key, r] : renames) {
        w.text(key);
        w.number(r.limited ? 1 : 0);
        w.number(r.pairs.size());
        for (const auto& [g, a] : r.pairs) {
            w.number(g);
            w.number(a);
        }
    }
    const std::uint64_t sum = fnv1a(w.bytes);
    for (int i = 0; i < 8; ++i) w.bytes += static_cast<char>((sum >> (8 * i)) & 0xff);
    return std::move(w.bytes);
}

bool HistoryCache::parse(std::string_view bytes) {
    *this = HistoryCache{};
    if (bytes.size() < kMagic.size() + 8 || bytes.substr(0, kMagic.size()) != kMagic) return false;
    const std::string_view body = bytes.substr(0, bytes.size() - 8);
    std::uint64_t sum = 0;
    for (int i = 0; i < 8; ++i)
        sum |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[body.size() + i]))
               << (8 * i);
    if (fnv1a(body) != sum) return false;

    Reader r(body.substr(kMagic.size()));
    HistoryCache read;
    for (std::size_t n = r.items(kIdSize + 4); n > 0 && r.ok; --n) {
        std::string id = r.raw(kIdSize);
        read.blobs[std::move(id)] = r.counts();
    }
    for (std::size_t n = r.items(2 * kIdSize + 16); n > 0 && r.ok; --n) {
        std::string ids = r.raw(2 * kIdSize);
        DiffCounts d;
        d.added = r.counts();
        d.changed = r.counts();
        d.deleted = r.counts();
        d.same = r.counts();
        read.pairs[std::move(ids)] = d;
    }
    for (std::size_t n = r.items(kIdSize + 1); n > 0 && r.ok; --n) {
        std::string id = r.raw(kIdSize);
        std::vector<platform::TreeChange>& changes = read.commits[std::move(id)];
        for (std::size_t k = r.items(2 + kIdSize); k > 0 && r.ok; --k) {
            platform::TreeChange c;
            c.path = r.text();
            const std::uint64_t sides = r.number();
            // A link on a side that holds nothing was not written by us.
            if ((sides & 3) == 0 || sides > 15 || ((sides & 4) && !(sides & 1)) ||
                ((sides & 8) && !(sides & 2)) || c.path.empty()) {
                r.ok = false;
                break;
            }
            if (sides & 1) c.oldId = r.raw(kIdSize);
            if (sides & 2) c.newId = r.raw(kIdSize);
            c.oldLink = (sides & 4) != 0;
            c.newLink = (sides & 8) != 0;
            changes.push_back(std::move(c));
        }
    }
    for (std::size_t n = r.items(3); n > 0 && r.ok; --n) {
        std::string key = r.text();
        Renames& found = read.renames[std::move(key)];
        found.limited = r.number() != 0;
        for (std::size_t k = r.items(2); k > 0 && r.ok; --k) {
            const std::uint64_t g = r.number(), a = r.number();
            if (g > UINT32_MAX || a > UINT32_MAX) r.ok = false;
            found.pairs.emplace_back(static_cast<std::uint32_t>(g), static_cast<std::uint32_t>(a));
        }
    }
    if (!r.ok || !r.atEnd()) return false;
    *this = std::move(read);
    return true;
}

bool loadHistoryCache(const std::string& path, const std::string& gitFolder, HistoryCache& cache,
                      bool& damaged) {
    cache = HistoryCache{};
    damaged = false;
    std::string bytes, reason;
    const platform::CacheFileRead read = platform::readCacheFile(
        path, [&](std::uint64_t size) { return couldBeTheCacheOf(gitFolder, size); }, bytes,
        reason);
    if (read == platform::CacheFileRead::missing) return false;
    bool whole = false;
    try {
        whole = read == platform::CacheFileRead::read && cache.parse(bytes);
    } catch (const std::bad_alloc&) {
        whole = false;
    }
    if (!whole) {
        damaged = true;
        cache = HistoryCache{};
        return false;
    }
    return true;
}

bool saveHistoryCache(const std::string& path, const HistoryCache& cache, std::string& error) {
    std::string bytes;
    try {
        bytes = cache.serialize();
    } catch (const std::bad_alloc&) {
        error = "no memory to write '" + path + "'";
        return false;
    }
    return platform::writeCacheFile(path, bytes, error);
}

std::string historyCachePath(const std::string& folder, const std::string& gitFolder) {
    const std::uint64_t h = fnv1a(gitFolder);
    std::string name = platform::hexId(std::string_view(reinterpret_cast<const char*>(&h), 8));
    return folder + "/history-" + name + ".bin";
}

}  // namespace kwelt
