#include "analysis/diff.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "analysis/history.h"
#include "analysis/line_diff.h"
#include "analysis/memory_budget.h"
#include "analysis/renames.h"
#include "analysis/worker_pool.h"
#include "count/CVornAnalyze.h"
#include "count/line_classifier.h"
#include "platform/file_input.h"
#include "platform/git_refs.h"
#include "platform/git_tree.h"
#include "platform/large_blocks.h"
#include "platform/paths.h"
#include "platform/work_tree.h"

namespace kwelt {

namespace {

// A file's bytes, read whole into storage a worker keeps from file to file,
// so that most files need no allocation and nothing is zero-filled first.
class ByteBuffer {
public:
    char* data() { return data_.get(); }
    std::size_t size() const { return size_; }
    std::string_view view() const { return {data_.get(), size_}; }
    void clear() { size_ = 0; }
    void release() {
        data_.reset();
        size_ = capacity_ = 0;
    }

    // Room for at least `extra` more bytes behind the current ones.
    char* room(std::size_t extra) {
        if (capacity_ - size_ < extra) {
            std::size_t wanted = std::max(size_ + extra, capacity_ + capacity_ / 2);
            std::unique_ptr<char[]> bigger(new char[wanted]);
            if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
            data_ = std::move(bigger);
            capacity_ = wanted;
        }
        return data_.get() + size_;
    }
    std::size_t spare() const { return capacity_ - size_; }
    void grow(std::size_t n) { size_ += n; }

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

constexpr std::size_t kBlockSize = 256 * 1024;

// Reads an open file from where it stands, as far as the counter would: up
// to the size it had when it was opened (a size of 0, as some special file
// systems report, reads to the end). False for a read error part-way; the
// bytes before it stay.
bool readWhole(platform::InputFile& file, ByteBuffer& out) {
    out.clear();
    const std::uint64_t expected = file.size();
    for (;;) {
        std::size_t want = kBlockSize;
        if (expected > 0) {
            if (out.size() >= expected) break;
            want = static_cast<std::size_t>(expected - out.size());
        }
        char* to = out.room(want);
        const long n = file.read(to, std::min(want, out.spare()));
        if (n < 0) return false;
        if (n == 0) break;
        out.grow(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads up to `want` bytes, fewer only at the end of the file; -1 on error.
long readFull(platform::InputFile& file, char* to, std::size_t want) {
    std::size_t got = 0;
    while (got < want) {
        const long n = file.read(to + got, want - got);
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long>(got);
}

// One version's lines as the counter reads them: their contents one after
// another in `text`, and each line's end in it and class.
struct VersionLines final : LineObserver {
    std::string text;
    std::vector<std::size_t> ends;
    std::vector<LineClass> classes;

    void clear() {
        text.clear();
        ends.clear();
        classes.clear();
    }
    std::size_t size() const { return ends.size(); }
    std::string_view at(std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : ends[i - 1];
        return std::string_view(text).substr(begin, ends[i] - begin);
    }
    void line(LineClass cls, std::string_view content) override {
        text.append(content);
        ends.push_back(text.size());
        classes.push_back(cls);
    }
};

// Walks the hunks of an edit script and counts every line where it belongs.
void tally(const VersionLines& oldLines, const VersionLines& newLines, const EditMarks& marks,
           DiffCounts& counts) {
    const std::size_t n = oldLines.size();
    const std::size_t m = newLines.size();
    std::size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && !marks.deleted[i] && !marks.added[j]) {
            countLine(counts.same, newLines.classes[j]);
            ++i, ++j;
            continue;
        }
        const std::size_t d0 = i;
        while (i < n && (marks.deleted[i] || j == m)) ++i;
        const std::size_t a0 = j;
        while (j < m && (marks.added[j] || i == n)) ++j;
        const std::size_t pairs = std::min(i - d0, j - a0);
        for (std::size_t k = a0; k < a0 + pairs; ++k)
            countLine(counts.changed, newLines.classes[k]);
        for (std::size_t k = a0 + pairs; k < j; ++k) countLine(counts.added, newLines.classes[k]);
        for (std::size_t k = d0 + pairs; k < i; ++k) countLine(counts.deleted, oldLines.classes[k]);
    }
}

// A worker's tools for comparing two versions of a file, kept from file to
// file so that their storage is reused.
class VersionComparer {
public:
    DiffCounts compare(std::string_view oldBytes, bool oldFailed, std::string_view newBytes,
                       bool newFailed) {
        readLines(oldBytes, oldFailed, old_);
        readLines(newBytes, newFailed, new_);

        // Equal contents get equal ids; the edit script compares ids only.
        oldIds_.resize(old_.size());
        newIds_.resize(new_.size());
        const std::size_t distinct = numberLines();

        DiffCounts counts;
        tally(old_, new_, shortestEdit(oldIds_, newIds_, distinct), counts);
        oldCounts_ = LineCounts{};
        for (LineClass cls : old_.classes) countLine(oldCounts_, cls);
        return counts;
    }
    // The old version's lines of the last comparison, by their class there.
    const LineCounts& oldCounts() const { return oldCounts_; }

    void release() {
        old_ = VersionLines{};
        new_ = VersionLines{};
        slots_ = {};
        oldIds_ = {};
        newIds_ = {};
    }

private:
    void readLines(std::string_view bytes, bool readFailed, VersionLines& out) {
        out.clear();
        classifier_.reset();
        classifier_.setObserver(&out);
        classifier_.feedConst(bytes.data(), bytes.size());
        classifier_.finish(readFailed);
        classifier_.setObserver(nullptr);
    }

    // The lines' ids by content, in one table of open addressing rather than
    // a node per distinct line: a row's table is then one block, given back
    // whole, where a million nodes would stay with the C library's arena of
    // the thread that freed them (each job keeping its largest file's).
    struct Slot {
        std::size_t hash = 0;
        std::size_t line = 0;  // 1 + the line's place, old lines first; 0: empty
        LineId id = 0;
    };
    std::string_view lineAt(std::size_t place) const {
        return place < old_.size() ? old_.at(place) : new_.at(place - old_.size());
    }
    std::size_t numberLines() {
        const std::size_t lines = old_.size() + new_.size();
        std::size_t size = 16;
        while (size < lines + lines / 2) size *= 2;
        slots_.assign(size, Slot{});
        const std::size_t mask = size - 1;
        std::size_t next = 0;
        for (std::size_t place = 0; place < lines; ++place) {
            const std::string_view text = lineAt(place);
            const std::size_t hash = std::hash<std::string_view>()(text);
            for (std::size_t k = hash & mask;; k = (k + 1) & mask) {
                Slot& slot = slots_[k];
                if (slot.line == 0) {
                    slot = Slot{hash, place + 1, next++};
                } else if (slot.hash != hash || lineAt(slot.line - 1) != text) {
                    continue;
                }
                (place < old_.size() ? oldIds_[place] : newIds_[place - old_.size()]) = slot.id;
                break;
            }
        }
        return next;
    }

    LineClassifier classifier_;
    VersionLines old_, new_;
    LineCounts oldCounts_;
    std::vector<Slot> slots_;
    std::vector<LineId> oldIds_, newIds_;
};

// Where the files of the two versions come from: the result's path lists,
// and for a revision's files their blob ids (empty lists: every file is on
// disk) in the repository `repository`.
struct Versions {
    const DiffResult* result = nullptr;
    std::vector<std::string> blobs[2];
    std::string repository;
    mutable std::atomic<std::uint64_t> blobsRead{0};

    bool isBlob(int side, std::size_t index) const {
        return !blobs[side].empty() && !blobs[side][index].empty();
    }
    bool anyBlob(const DiffRow& row) const {
        return (row.inOld() && isBlob(0, row.oldIndex)) || (row.inNew() && isBlob(1, row.newIndex));
    }
    const std::string& path(int side, std::size_t index) const {
        return side == 0 ? result->oldPaths[index] : result->newPaths[index];
    }
};

// Blobs are read through a repository handle of each worker's own (libgit2
// handles are not to be shared between threads), opened on first use.
struct BlobReader {
    std::unique_ptr<platform::GitRepository> repo;

    platform::GitRepository* open(const std::string& repository, std::string& why) {
        if (!repo) {
            repo = std::make_unique<platform::GitRepository>();
            if (!repo->open(repository, why)) {
                repo.reset();
                return nullptr;
            }
        }
        return repo.get();
    }
    bool read(const std::string& repository, const std::string& id, std::string& bytes,
              std::string& why) {
        platform::GitRepository* r = open(repository, why);
        return r != nullptr && r->read(id, bytes, why);
    }
};

// One version of a file whole, as the counter reads it: a blob, or a file
// on disk up to the size it had when opened. On a failure `bytes` holds
// what was read before it (nothing for a blob), and for a blob `why` the
// repository's reason.
platform::OpenStatus readVersion(const Versions& v, int side, std::size_t index, BlobReader& blobs,
                                 ByteBuffer& file, std::string& blob, std::string_view& bytes,
                                 std::string& why) {
    if (v.isBlob(side, index)) {
        ++v.blobsRead;
        if (!blobs.read(v.repository, v.blobs[side][index], blob, why)) {
            blob.clear();
            bytes = {};
            return platform::OpenStatus::readError;
        }
        bytes = blob;
        return platform::OpenStatus::ok;
    }
    platform::InputFile input;
    platform::OpenStatus status = input.open(v.path(side, index).c_str());
    file.clear();
    if (input.isOpen() && !readWhole(input, file)) status = platform::OpenStatus::readError;
    bytes = file.view();
    return status;
}

// What a row holds per byte of its versions (the bytes read, their lines'
// text; a blob also in libgit2's copy) and per line of both (its end and
// class, its id and the id table, the search's two diagonals and marks).
constexpr std::uint64_t kHeldPerByte = 3;
constexpr std::uint64_t kHeldPerLine = 96;
// Lines are taken for at the start as if they were this long (C and C++
// sources average less than 30 bytes a line), so that a row seldom has to
// take more once its lines are counted.
constexpr std::uint64_t kBytesPerLine = 24;
constexpr std::uint64_t kHeldAtFirstPerByte = kHeldPerByte + kHeldPerLine / kBytesPerLine;
// A worker keeps its storage from row to row up to this much; a larger row's
// goes back with its share of the budget.
constexpr std::uint64_t kKeptPerWorker = 4u << 20;

std::uint64_t linesIn(std::string_view bytes) {
    return static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
}

struct DiffWorker {
    CVornAnalyze counter;  // files found in one version only
    VersionComparer comparer;
    LineClassifier classifier;  // counts a file found the same in both versions
    ByteBuffer oldBytes, newBytes;
    BlobReader blobs;
    std::string blobBytes[2];
    std::string why;  // the row's reasons beyond its statuses

    void note(const std::string& reason) {
        if (reason.empty()) return;
        if (!why.empty()) why += "; ";
        why += reason;
    }
    void releaseStorage() {
        comparer.release();
        oldBytes.release();
        newBytes.release();
        blobBytes[0] = std::string();
        blobBytes[1] = std::string();
    }
};

// The comparison's settings and budget, the same for every row.
struct RowRules {
    std::uint64_t wholeFileSize = 0;
    MemoryBudget* budget = nullptr;
};

// Most files of two versions are the same bytes. Two files of one size are
// compared block by block while the new one is counted, so that one count
// tells all and memory stays at two blocks whatever the file size. False as
// soon as a block differs (or a read fails): the caller starts again.
bool sameBytesCounted(platform::InputFile& oldFile, platform::InputFile& newFile, DiffWorker& w,
                      LineCounts& counts) {
    const std::uint64_t size = newFile.size();
    char* a = w.oldBytes.room(kBlockSize);
    char* b = w.newBytes.room(kBlockSize);
    w.classifier.reset();
    for (std::uint64_t done = 0; done < size && !w.classifier.ended();) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, size - done));
        const long na = readFull(oldFile, a, want);
        const long nb = readFull(newFile, b, want);
        if (na < 0 || na != nb || std::memcmp(a, b, static_cast<std::size_t>(na)) != 0)
            return false;
        if (na == 0) break;  // both ended early, alike
        w.classifier.feed(b, static_cast<std::size_t>(nb));
        done += static_cast<std::uint64_t>(nb);
    }
    counts = w.classifier.finish();
    return true;
}

// Counts one version as it is read, never holding it whole: a file on disk
// in blocks, a blob in the pieces its object gives.
platform::OpenStatus countVersion(const Versions& v, int side, std::size_t index, DiffWorker& w,
                                  LineCounts& counts) {
    if (!v.isBlob(side, index)) {
        w.counter.SetFileName(v.path(side, index).c_str());
        counts = w.counter.Analyze();
        return w.counter.LastStatus();
    }
    std::string why;
    platform::GitRepository* repo = w.blobs.open(v.repository, why);
    ++v.blobsRead;
    const bool read = countBlobStreamed(repo, v.blobs[side][index], w.classifier, counts, why);
    w.note(why);
    return read ? platform::OpenStatus::ok : platform::OpenStatus::readError;
}

// The size of a version before it is read; 0 when it cannot be told (the
// read then says why).
std::uint64_t versionSize(const Versions& v, int side, std::size_t index, DiffWorker& w) {
    if (v.isBlob(side, index)) {
        std::string why;
        platform::GitRepository* repo = w.blobs.open(v.repository, why);
        std::uint64_t size = 0;
        return repo != nullptr && repo->size(v.blobs[side][index], size, why) ? size : 0;
    }
    platform::InputFile input;
    return input.open(v.path(side, index).c_str()) == platform::OpenStatus::ok ? input.size() : 0;
}

// Two versions compared line by line, under the budget: their bytes are
// taken before they are read, their lines once counted.
DiffCounts compareHeld(std::string_view oldBytes, bool oldFailed, std::string_view newBytes,
                       bool newFailed, MemoryBudget::Hold& hold, DiffWorker& w) {
    const std::uint64_t lines = linesIn(oldBytes) + linesIn(newBytes);
    const std::uint64_t taken = (oldBytes.size() + newBytes.size()) / kBytesPerLine;
    if (lines > taken) hold.take((lines - taken) * kHeldPerLine);
    return w.comparer.compare(oldBytes, oldFailed, newBytes, newFailed);
}

// A row with a version above the whole-file size: neither is held whole nor
// compared line by line. The same bytes are unchanged lines; otherwise every
// old line is deleted and every new one added.
void compareWhole(DiffRow& row, const Versions& v, DiffWorker& w, bool same) {
    if (same) {
        row.newStatus = countVersion(v, 1, row.newIndex, w, row.counts.same);
        row.oldStatus = row.newStatus;
        return;
    }
    row.whole = true;
    if (row.inOld()) row.oldStatus = countVersion(v, 0, row.oldIndex, w, row.counts.deleted);
    if (row.inNew()) row.newStatus = countVersion(v, 1, row.newIndex, w, row.counts.added);
}

void compareBoth(DiffRow& row, const Versions& v, DiffWorker& w, const RowRules& rules) {
    const std::string& oldPath = v.path(0, row.oldIndex);
    const std::string& newPath = v.path(1, row.newIndex);
    platform::InputFile oldFile, newFile;
    row.oldStatus = oldFile.open(oldPath.c_str());
    row.newStatus = newFile.open(newPath.c_str());
    const bool bothOpen =
        row.oldStatus == platform::OpenStatus::ok && row.newStatus == platform::OpenStatus::ok;
    if (bothOpen && oldFile.size() == newFile.size() && newFile.size() > 0) {
        if (sameBytesCounted(oldFile, newFile, w, row.counts.same)) return;
        if (!oldFile.rewind() || !newFile.rewind()) {
            row.oldStatus = oldFile.open(oldPath.c_str());
            row.newStatus = newFile.open(newPath.c_str());
        }
    }
    const std::uint64_t oldSize = oldFile.isOpen() ? oldFile.size() : 0;
    const std::uint64_t newSize = newFile.isOpen() ? newFile.size() : 0;
    if (std::max(oldSize, newSize) > rules.wholeFileSize) {
        oldFile.close();
        newFile.close();
        compareWhole(row, v, w, false);
        return;
    }
    MemoryBudget::Hold hold(*rules.budget);
    hold.take((oldSize + newSize) * kHeldAtFirstPerByte);
    // A side that cannot be opened is read as no bytes, as the counter reads it.
    bool oldFailed = false, newFailed = false;
    w.oldBytes.clear();
    w.newBytes.clear();
    if (oldFile.isOpen() && !readWhole(oldFile, w.oldBytes)) {
        oldFailed = true;
        row.oldStatus = platform::OpenStatus::readError;
    }
    if (newFile.isOpen() && !readWhole(newFile, w.newBytes)) {
        newFailed = true;
        row.newStatus = platform::OpenStatus::readError;
    }
    row.counts = compareHeld(w.oldBytes.view(), oldFailed, w.newBytes.view(), newFailed, hold, w);
    row.oldClasses = w.comparer.oldCounts();
    if (hold.held() > kKeptPerWorker) w.releaseStorage();
}

// A row where a side is a revision's blob.
void compareRead(DiffRow& row, const Versions& v, DiffWorker& w, const RowRules& rules) {
    // A file in one version only, or the same blob in both: counted as read.
    if (!row.inOld()) {
        row.newStatus = countVersion(v, 1, row.newIndex, w, row.counts.added);
        return;
    }
    if (!row.inNew()) {
        row.oldStatus = countVersion(v, 0, row.oldIndex, w, row.counts.deleted);
        return;
    }
    const bool bothBlobs = v.isBlob(0, row.oldIndex) && v.isBlob(1, row.newIndex);
    if (bothBlobs && v.blobs[0][row.oldIndex] == v.blobs[1][row.newIndex]) {
        row.newStatus = countVersion(v, 1, row.newIndex, w, row.counts.same);
        row.oldStatus = row.newStatus;
        return;
    }
    const std::uint64_t oldSize = versionSize(v, 0, row.oldIndex, w);
    const std::uint64_t newSize = versionSize(v, 1, row.newIndex, w);
    if (std::max(oldSize, newSize) > rules.wholeFileSize) {
        // A blob and a file on disk are the same bytes when git's id says so.
        bool same = false;
        if (!bothBlobs && oldSize == newSize) {
            const bool oldBlob = v.isBlob(0, row.oldIndex);
            const std::string& id = oldBlob ? v.blobs[0][row.oldIndex] : v.blobs[1][row.newIndex];
            const std::string& path = oldBlob ? v.path(1, row.newIndex) : v.path(0, row.oldIndex);
            std::string why;
            platform::GitRepository* repo = w.blobs.open(v.repository, why);
            if (repo == nullptr || !repo->sameAsFile(id, path, same, why)) same = false;
        }
        compareWhole(row, v, w, same);
        return;
    }
    MemoryBudget::Hold hold(*rules.budget);
    hold.take((oldSize + newSize) * kHeldAtFirstPerByte);
    std::string_view oldView, newView;
    std::string oldWhy, newWhy;
    row.oldStatus =
        readVersion(v, 0, row.oldIndex, w.blobs, w.oldBytes, w.blobBytes[0], oldView, oldWhy);
    row.newStatus =
        readVersion(v, 1, row.newIndex, w.blobs, w.newBytes, w.blobBytes[1], newView, newWhy);
    w.note(oldWhy);
    w.note(newWhy);
    if (oldView == newView) {
        row.counts.same = countBytes(newView.data(), newView.size());
    } else {
        row.counts = compareHeld(oldView, row.oldStatus == platform::OpenStatus::readError, newView,
                                 row.newStatus == platform::OpenStatus::readError, hold, w);
        row.oldClasses = w.comparer.oldCounts();
    }
    if (hold.held() > kKeptPerWorker) w.releaseStorage();
}

void compareRow(DiffRow& row, const Versions& v, DiffWorker& w, const RowRules& rules) {
    const DiffResult& r = *v.result;
    w.why.clear();
    try {
        if (v.anyBlob(row)) {
            compareRead(row, v, w, rules);
        } else if (!row.inOld()) {
            w.counter.SetFileName(r.newPaths[row.newIndex].c_str());
            row.counts.added = w.counter.Analyze();
            row.newStatus = w.counter.LastStatus();
        } else if (!row.inNew()) {
            w.counter.SetFileName(r.oldPaths[row.oldIndex].c_str());
            row.counts.deleted = w.counter.Analyze();
            row.oldStatus = w.counter.LastStatus();
        } else {
            compareBoth(row, v, w, rules);
        }
    } catch (const std::bad_alloc&) {
        // Two versions too big to hold at once: the row says so, and the
        // run goes on with the other files.
        row.counts = DiffCounts{};
        row.oldClasses.reset();
        row.whole = false;
        if (row.inOld()) row.oldStatus = platform::OpenStatus::otherError;
        if (row.inNew()) row.newStatus = platform::OpenStatus::otherError;
        w.releaseStorage();
    }
    row.status = statusOf(row);
}

}  // namespace

DiffCounts diffBytes(std::string_view oldBytes, std::string_view newBytes) {
    if (oldBytes == newBytes) {
        DiffCounts counts;
        counts.same = countBytes(newBytes.data(), newBytes.size());
        return counts;
    }
    // Kept by each thread: callers compare many pairs (a history's files).
    thread_local VersionComparer comparer;
    return comparer.compare(oldBytes, false, newBytes, false);
}

std::string_view relativePath(std::string_view root, std::string_view path) {
    if (path.size() > root.size() && path.substr(0, root.size()) == root &&
        path[root.size()] == '/')
        return path.substr(root.size() + 1);
    return path;
}

std::string_view DiffResult::path(const DiffRow& row) const {
    return row.inNew() ? relativePath(newKeyRoot(), newPaths[row.newIndex])
                       : relativePath(oldKeyRoot(), oldPaths[row.oldIndex]);
}

DiffStatus statusOf(const DiffRow& row) {
    if (!row.inOld()) return DiffStatus::added;
    if (!row.inNew()) return DiffStatus::deleted;
    const DiffCounts& c = row.counts;
    const bool differs =
        c.added.totalLines != 0 || c.changed.totalLines != 0 || c.deleted.totalLines != 0;
    if (row.moved) return differs ? DiffStatus::movedChanged : DiffStatus::moved;
    return differs ? DiffStatus::changed : DiffStatus::unchanged;
}

std::string_view DiffResult::oldRelativePath(const DiffRow& row) const {
    return row.inOld() ? relativePath(oldKeyRoot(), oldPaths[row.oldIndex]) : std::string_view();
}

std::string DiffResult::label(const DiffRow& row) const {
    if (!row.moved) return std::string(path(row));
    return std::string(oldRelativePath(row)) + " → " + std::string(path(row));
}

std::vector<DiffRow> pairPaths(std::string_view oldRoot, const std::vector<std::string>& oldPaths,
                               std::string_view newRoot, const std::vector<std::string>& newPaths) {
    std::unordered_map<std::string_view, std::size_t> oldAt;  // relative path -> first place
    oldAt.reserve(oldPaths.size());
    for (std::size_t i = 0; i < oldPaths.size(); ++i) {
        if (!oldPaths[i].empty()) oldAt.try_emplace(relativePath(oldRoot, oldPaths[i]), i);
    }
    std::vector<std::uint8_t> paired(oldPaths.size(), 0);

    std::vector<DiffRow> rows;
    std::unordered_set<std::string_view> seen;
    seen.reserve(newPaths.size());
    for (std::size_t j = 0; j < newPaths.size(); ++j) {
        if (newPaths[j].empty()) continue;
        const std::string_view rel = relativePath(newRoot, newPaths[j]);
        if (!seen.insert(rel).second) continue;
        DiffRow row;
        row.newIndex = j;
        if (auto it = oldAt.find(rel); it != oldAt.end()) {
            row.oldIndex = it->second;
            paired[it->second] = 1;
        }
        rows.push_back(row);
    }
    for (std::size_t i = 0; i < oldPaths.size(); ++i) {
        if (oldPaths[i].empty()) continue;
        const std::string_view rel = relativePath(oldRoot, oldPaths[i]);
        if (paired[i] || oldAt.at(rel) != i) continue;  // paired, or a later listing of a path
        DiffRow row;
        row.oldIndex = i;
        rows.push_back(row);
    }
    rows.shrink_to_fit();
    return rows;
}

namespace {

struct SignatureWorker {
    LineClassifier classifier;
    ByteBuffer file;
    std::string blob;
    BlobReader blobs;
};

// True when the file was read whole and signed, its counts in `counts`.
bool sign(const Versions& v, int side, std::size_t index, std::uint64_t wholeFileSize,
          SignatureWorker& w, FileSignature& sig, LineCounts& counts) {
    const std::string& path = v.path(side, index);
    sig.path = path;
    // A file above the whole-file size is never held whole: it pairs with
    // nothing, as git leaves such files out of its search for renames.
    std::uint64_t size = 0;
    if (v.isBlob(side, index)) {
        std::string why;
        platform::GitRepository* repo = w.blobs.open(v.repository, why);
        if (repo != nullptr) repo->size(v.blobs[side][index], size, why);
    } else {
        platform::InputFile input;
        if (input.open(path.c_str()) == platform::OpenStatus::ok) size = input.size();
    }
    if (size > wholeFileSize) return false;
    std::string_view bytes;
    // A file that cannot be read whole pairs with nothing.
    std::string why;
    if (readVersion(v, side, index, w.blobs, w.file, w.blob, bytes, why) !=
        platform::OpenStatus::ok)
        return false;
    counts = signBytes(bytes, w.classifier, sig);
    return true;
}

}  // namespace

bool countBlobStreamed(platform::GitRepository* repo, const std::string& id,
                       LineClassifier& classifier, LineCounts& counts, std::string& why) {
    classifier.reset();
    const bool read =
        repo != nullptr &&
        repo->stream(
            id, [&](const char* data, std::size_t size) { classifier.feedConst(data, size); }, why);
    counts = classifier.finish(!read);
    return read;
}

LineCounts signBytes(std::string_view bytes, LineClassifier& classifier, FileSignature& sig) {
    signContents(bytes, sig);
    classifier.reset();
    classifier.feedConst(bytes.data(), bytes.size());
    return classifier.finish();
}

namespace {

// Blobs' counts by id, taken from the reads that looked for moved files.
using KnownCounts = std::unordered_map<std::string_view, LineCounts>;

// Pairs the rows of files only in the old version with those only in the new
// one where their contents say they are one file moved; the old row goes,
// the new one keeps its place and gets the old path. A blob at several of
// those paths is read once; the counts of the blobs read go to `known`.
void followRenames(DiffResult& result, const Versions& v, const DiffOptions& options,
                   KnownCounts& known) {
    std::vector<std::size_t> goneRows, addedRows;
    for (std::size_t i = 0; i < result.rows.size(); ++i) {
        const DiffRow& row = result.rows[i];
        if (row.inOld() && !row.inNew()) goneRows.push_back(i);
        if (row.inNew() && !row.inOld()) addedRows.push_back(i);
    }
    if (goneRows.empty() || addedRows.empty()) return;
    std::vector<FileSignature> gone(goneRows.size()), added(addedRows.size());
    // Entry k is gone file k, then added file k - gone.size().
    const std::size_t total = gone.size() + added.size();
    auto sideOf = [&](std::size_t k) { return k < gone.size() ? 0 : 1; };
    auto indexOf = [&](std::size_t k) {
        return k < gone.size() ? result.rows[goneRows[k]].oldIndex
                               : result.rows[addedRows[k - gone.size()]].newIndex;
    };
    auto signatureOf = [&](std::size_t k) -> FileSignature& {
        return k < gone.size() ? gone[k] : added[k - gone.size()];
    };
    // The entry whose reading gives entry k's contents: the first of its blob.
    std::vector<std::size_t> reader(total), work;
    {
        std::unordered_map<std::string_view, std::size_t> first;
        for (std::size_t k = 0; k < total; ++k) {
            reader[k] = k;
            const int side = sideOf(k);
            const std::size_t index = indexOf(k);
            if (v.isBlob(side, index))
                reader[k] = first.try_emplace(v.blobs[side][index], k).first->second;
            if (reader[k] == k) work.push_back(k);
        }
    }
    std::vector<LineCounts> counts(work.size());
    std::vector<char> read(work.size(), 0);
    PoolOptions signing = options;
    signing.progress = nullptr;
    const std::size_t signedCount =
        runRows<SignatureWorker>(work.size(), signing, [&](std::size_t j, SignatureWorker& w) {
            const std::size_t k = work[j];
            read[j] =
                sign(v, sideOf(k), indexOf(k), options.wholeFileSize, w, signatureOf(k), counts[j]);
        });
    if (signedCount < work.size()) return;  // stopped: the comparison stops too
    for (std::size_t j = 0; j < work.size(); ++j) {
        const std::size_t k = work[j];
        if (read[j] && v.isBlob(sideOf(k), indexOf(k)))
            known.emplace(v.blobs[sideOf(k)][indexOf(k)], counts[j]);
    }
    for (std::size_t k = 0; k < total; ++k) {
        if (reader[k] == k) continue;
        FileSignature& sig = signatureOf(k);
        sig = signatureOf(reader[k]);
        sig.path = v.path(sideOf(k), indexOf(k));
    }
    const RenamePairs found = pairRenames(gone, added);
    result.renamesLimited = found.limited;
    std::vector<char> drop(result.rows.size(), 0);
    for (const auto& [g, a] : found.pairs) {
        DiffRow& row = result.rows[addedRows[a]];
        row.oldIndex = result.rows[goneRows[g]].oldIndex;
        row.moved = true;
        drop[goneRows[g]] = 1;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < result.rows.size(); ++i)
        if (!drop[i]) result.rows[kept++] = result.rows[i];
    result.rows.resize(kept);
}

// The blob a row counts alone: its file is listed in one version only, or
// is the same blob in both. None for a file on disk or two blobs to compare.
const std::string* blobCountedAlone(const DiffRow& row, const Versions& v) {
    if (!row.inOld()) return v.isBlob(1, row.newIndex) ? &v.blobs[1][row.newIndex] : nullptr;
    if (!row.inNew()) return v.isBlob(0, row.oldIndex) ? &v.blobs[0][row.oldIndex] : nullptr;
    if (v.isBlob(0, row.oldIndex) && v.isBlob(1, row.newIndex) &&
        v.blobs[0][row.oldIndex] == v.blobs[1][row.newIndex])
        return &v.blobs[1][row.newIndex];
    return nullptr;
}

// Where such a row keeps its blob's counts: added, deleted or unchanged lines.
template <typename Row>
auto& aloneCounts(Row& row) {
    return !row.inOld() ? row.counts.added : !row.inNew() ? row.counts.deleted : row.counts.same;
}

void setAlone(DiffRow& row, const LineCounts& counts, platform::OpenStatus status) {
    aloneCounts(row) = counts;
    if (row.inOld()) row.oldStatus = status;
    if (row.inNew()) row.newStatus = status;
    row.status = statusOf(row);
}

// Rows that count a blob alone, each blob read by one of them: the counts a
// row takes from the search for moved files (kKnown, filled in here), from
// the first row of its blob (that row's place), or from reading it (kSelf).
constexpr std::size_t kSelf = DiffRow::kNone;
constexpr std::size_t kKnown = kSelf - 1;

std::vector<std::size_t> shareBlobCounts(DiffResult& result, const Versions& v,
                                         const KnownCounts& known) {
    std::vector<std::size_t> countedBy(result.rows.size(), kSelf);
    std::unordered_map<std::string_view, std::size_t> first;
    for (std::size_t i = 0; i < result.rows.size(); ++i) {
        DiffRow& row = result.rows[i];
        const std::string* id = blobCountedAlone(row, v);
        if (id == nullptr) continue;
        if (const auto found = known.find(*id); found != known.end()) {
            setAlone(row, found->second, platform::OpenStatus::ok);
            countedBy[i] = kKnown;
            continue;
        }
        const std::size_t at = first.try_emplace(*id, i).first->second;
        if (at != i) countedBy[i] = at;
    }
    return countedBy;
}

// The pairs of result.rows followed across renames (with options.renames)
// and compared on the pool; a stop leaves the rows compared by then.
void compareRows(DiffResult& result, const Versions& v, const DiffOptions& options) {
    std::vector<std::size_t> countedBy;
    {
        KnownCounts known;
        if (options.renames && !options.stopAsked()) followRenames(result, v, options, known);
        countedBy = shareBlobCounts(result, v, known);
    }
    // What a row frees goes back at once, so the jobs taking turns under the
    // budget do not each keep their largest row's memory.
    platform::mapLargeBlocksApart();
    MemoryBudget budget(options.memoryBudget);
    RowRules rules;
    rules.wholeFileSize = options.wholeFileSize;
    rules.budget = &budget;
    std::mutex reasons;
    const std::size_t compared =
        runRows<DiffWorker>(result.rows.size(), options, [&](std::size_t i, DiffWorker& w) {
            if (countedBy[i] != kSelf) return;
            compareRow(result.rows[i], v, w, rules);
            if (!w.why.empty()) {
                std::lock_guard<std::mutex> lock(reasons);
                result.readErrors.emplace(i, w.why);
            }
        });
    // A row's blob was counted by a row before it, so within the rows compared.
    for (std::size_t i = 0; i < compared; ++i) {
        const std::size_t from = countedBy[i];
        if (from == kSelf || from == kKnown) continue;
        DiffRow& row = result.rows[i];
        const DiffRow& counted = result.rows[from];
        setAlone(row, aloneCounts(counted),
                 counted.inNew() ? counted.newStatus : counted.oldStatus);
        if (const auto why = result.readErrors.find(from); why != result.readErrors.end())
            result.readErrors.emplace(i, why->second);
    }
    result.mostHeld = budget.peak();
    result.blobsRead = v.blobsRead;
    if (compared < result.rows.size()) {
        result.stopped = true;
        result.rows.resize(compared);
        result.readErrors.erase(result.readErrors.lower_bound(compared), result.readErrors.end());
    }
    for (const DiffRow& row : result.rows) {
        result.sums += row.counts;
        result.oldTotals += row.oldCounts();
        result.newTotals += row.newCounts();
    }
}

}  // namespace

DiffResult diffPathLists(std::string oldRoot, std::vector<std::string> oldPaths,
                         std::string newRoot, std::vector<std::string> newPaths,
                         const DiffOptions& options) {
    DiffResult result;
    result.oldRoot = std::move(oldRoot);
    result.newRoot = std::move(newRoot);
    result.oldVersion.name = result.oldRoot;
    result.newVersion.name = result.newRoot;
    result.oldPaths = std::move(oldPaths);
    result.newPaths = std::move(newPaths);
    result.rows = pairPaths(result.oldRoot, result.oldPaths, result.newRoot, result.newPaths);
    Versions v;
    v.result = &result;
    compareRows(result, v, options);
    return result;
}

namespace {

// The date a reflog selector asks for ("@{2025-10-01}", "@{2025-10-01
// 12:00}", "@{3 weeks ago}", "@{3.weeks.ago}", "@{yesterday}"), in seconds
// since 1970. Nothing for a selector by number ("@{1}", "@{-1}"),
// "@{upstream}" and "@{push}", or a date written in a way not listed here:
// those are left to libgit2 without a word.
std::optional<std::int64_t> selectorDate(std::string_view text, std::int64_t now) {
    if (auto date = parseHistoryDate(text, false)) return date;
    if (text == "yesterday") return now - 86400;
    std::string words(text);
    std::replace(words.begin(), words.end(), '.', ' ');
    std::istringstream in(words);
    std::int64_t count = 0;
    std::string unit, ago, rest;
    if (!(in >> count >> unit >> ago) || (in >> rest) || ago != "ago" || count < 0) return {};
    if (unit.size() > 1 && unit.back() == 's') unit.pop_back();
    static const std::pair<std::string_view, std::int64_t> kUnits[] = {
        {"second", 1},    {"minute", 60},        {"hour", 3600},       {"day", 86400},
        {"week", 604800}, {"month", 30 * 86400}, {"year", 365 * 86400}};
    for (const auto& [name, seconds] : kUnits)
        if (unit == name && count <= now / seconds) return now - count * seconds;
    return {};
}

// Git's warning for "REF@{date}" whose log starts after the date (libgit2
// takes the oldest entry without one); empty when there is nothing to say.
std::string logNoteOf(platform::GitRepository& repo, std::string_view revision) {
    const std::size_t open = revision.find("@{");
    if (open == std::string_view::npos) return {};
    const std::size_t close = revision.find('}', open);
    if (close == std::string_view::npos) return {};
    const std::string_view selector = revision.substr(open + 2, close - open - 2);
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    const std::optional<std::int64_t> date = selectorDate(selector, now);
    const std::string name(revision.substr(0, open));
    platform::GitRepository::LogEntry oldest;
    if (!date || !repo.oldestLogEntry(name, oldest) || *date >= oldest.time) return {};
    std::string_view shown = name;
    if (name.empty()) {
        shown = oldest.reference;
        if (shown.starts_with("refs/heads/")) shown.remove_prefix(11);
    }
    return "log for '" + std::string(shown) + "' only goes back to " +
           commitDateText(oldest.time, oldest.offsetMinutes);
}

// The commit a revision side names; "REV:folder" (a part of a revision's
// tree) names the commit of REV. A revision read a moment ago is known, so
// a failure here only leaves the commit unnamed.
void describeRevision(const Source& source, DiffVersion& version) {
    platform::GitRepository repo;
    std::string error;
    if (!repo.open(source.repository.empty() ? "." : source.repository, error)) return;
    platform::GitRepository::Commit commit;
    // A folder the revision's tree lacks names no object, yet REV's commit.
    if (!repo.describe(source.text, commit, error) || commit.id.empty()) {
        const std::size_t colon = source.text.find(':');
        if (colon != std::string::npos && colon > 0)
            repo.describe(source.text.substr(0, colon), commit, error);
    }
    version.commit = commit.id;
    version.time = commit.time;
    version.offsetMinutes = commit.offsetMinutes;
    version.logNote = logNoteOf(repo, source.text);
}

}  // namespace

bool diffSources(const Sources& oldSide, const Sources& newSide, const DiffOptions& options,
                 const ExpandHooks& hooks, DiffResult& result, std::string& error) {
    result = DiffResult{};
    Versions v;
    v.result = &result;
    bool anyBlob = false;
    // Submodules are gathered from both sides' walks, the caller's report
    // (if any) getting them too.
    WalkReport ownReport;
    ExpandHooks sideHooks = hooks;
    if (sideHooks.walked == nullptr) sideHooks.walked = &ownReport;
    const std::size_t submodulesBefore = sideHooks.walked->submodules.size();
    for (int side = 0; side < 2; ++side) {
        const Sources& sources = side == 0 ? oldSide : newSide;
        std::vector<std::string>& paths = side == 0 ? result.oldPaths : result.newPaths;
        const SourceSink take = [&](SourceFile&& file) {
            paths.push_back(std::move(file.path));
            anyBlob = anyBlob || !file.blob.empty();
            v.blobs[side].push_back(std::move(file.blob));
        };
        if (!expandSources(sources, take, sideHooks, error)) return false;
        const Source* first = sources.items.empty() ? nullptr : &sources.items.front();
        const bool revision = first != nullptr && first->kind == Source::Kind::revision;
        if (revision && result.folder.empty()) {
            const std::size_t colon = first->text.find(':');
            if (colon != std::string::npos && colon > 0)
                result.folder = first->text.substr(colon + 1);
        }
        (side == 0 ? result.oldRoot : result.newRoot) = first != nullptr ? first->text : "";
        (side == 0 ? result.oldRelative : result.newRelative) = revision;
        DiffVersion& version = side == 0 ? result.oldVersion : result.newVersion;
        version.name = first == nullptr ? "" : first->name.empty() ? first->text : first->name;
        if (revision) describeRevision(*first, version);
        if (revision && v.repository.empty())
            v.repository = first->repository.empty() ? std::string(".") : first->repository;
    }
    const std::vector<std::string>& met = sideHooks.walked->submodules;
    result.submodules.assign(met.begin() + static_cast<std::ptrdiff_t>(submodulesBefore),
                             met.end());
    std::sort(result.submodules.begin(), result.submodules.end());
    result.submodules.erase(std::unique(result.submodules.begin(), result.submodules.end()),
                            result.submodules.end());
    // Files on disk only: no blob ids to look at per row.
    if (!anyBlob) {
        v.blobs[0].clear();
        v.blobs[1].clear();
    }
    result.rows =
        pairPaths(result.oldKeyRoot(), result.oldPaths, result.newKeyRoot(), result.newPaths);
    if (hooks.stop != nullptr && hooks.stop->load()) {
        result.stopped = true;
        result.rows.clear();
        return true;
    }
    if (result.oldPaths.empty() && result.newPaths.empty())
        result.nothing = whyNothingListed({oldSide, newSide}, hooks.stop);
    // Both sides are listed with one choice (diffSidesOf); the old one's is
    // stated.
    result.facts = reportFactsOf(oldSide, options.renames);
    compareRows(result, v, options);
    return true;
}

bool diffSidesOf(const std::string& oldText, const std::string& newText,
                 const std::string& repository, const Sources& choice, Sources& oldSide,
                 Sources& newSide, std::string& error) {
    std::string oldRoot = oldText, newRoot = newText;
    // A repository named by a folder below the top of its work tree limits
    // two revisions to that folder.
    std::string limit;
    if (!repository.empty()) {
        std::string top;
        if (!platform::workTreeOf(repository, top, error)) return false;
        if (!top.empty() && !platform::workTreePrefix(repository, limit, error)) return false;
        // The repository's own folder holds no revision's files.
        if (limit == ".git" || limit.starts_with(".git/")) limit.clear();
        for (std::string* side : {&oldRoot, &newRoot})
            if (*side == "." && !top.empty()) *side = limit.empty() ? top : repository;
    }
    const bool oldIsFolder = platform::isFolder(oldRoot.c_str());
    const bool newIsFolder = platform::isFolder(newRoot.c_str());
    oldSide = choice;
    newSide = choice;
    oldSide.items = {Source::of(Source::Kind::folder, oldRoot)};
    newSide.items = {Source::of(Source::Kind::folder, newRoot)};
    if (oldIsFolder && newIsFolder) {
        if (platform::sameObject(oldRoot.c_str(), newRoot.c_str())) {
            error = "--diff needs two different folders; '" + oldRoot + "' and '" + newRoot +
                    "' are the same folder";
            return false;
        }
        return true;
    }
    const std::string folderSide = oldIsFolder          ? oldRoot
                                   : newIsFolder        ? newRoot
                                   : repository.empty() ? std::string(".")
                                                        : repository;
    // A missing libgit2 is said as such, not as a name that is no folder.
    if (!platform::GitRepository::available(error)) return false;
    platform::GitRepository repo;
    if (!repo.open(folderSide, error)) {
        error = oldIsFolder || newIsFolder
                    ? "--diff compares two folders, or a revision and a folder of its git "
                      "work tree; not a folder: '" +
                          (oldIsFolder ? newRoot : oldRoot) + "'"
                    : "--diff compares two folders, or two revisions inside a git "
                      "repository; not a folder: '" +
                          oldRoot + "', '" + newRoot + "'";
        return false;
    }
    std::string prefix = limit;
    if ((oldIsFolder || newIsFolder) && !platform::workTreePrefix(folderSide, prefix, error)) {
        error = "--diff compares a revision with a folder of its work tree: " + error;
        return false;
    }
    for (Sources* side : {&oldSide, &newSide}) {
        Source& source = side->items[0];
        if (platform::isFolder(source.text.c_str())) {
            std::string top, why;
            if (platform::workTreeOf(source.text, top, why)) side->folders.ownWorkTree = top;
            continue;
        }
        source.kind = Source::Kind::revision;
        source.repository = folderSide;
        if (!prefix.empty()) source.text += ":" + prefix;
        // Git tracks a link to a folder as a link: with tracked files only,
        // the folder side enters none, so the revision side enters none.
        if (side->folders.trackedOnly) side->folders.followLinks = false;
        side->folders.trackedOnly = false;
    }
    return true;
}

NothingListed whyNothingListed(const std::vector<Sources>& sides, const std::atomic<bool>* stop) {
    // Each look is a listing of its own, with exclusions that keep their own
    // record: the run's record of globs that matched nothing stays true.
    const auto count = [&](const std::function<void(Sources&)>& undo) {
        std::size_t files = 0;
        for (const Sources& side : sides) {
            Sources other = side;
            other.folders.excluded = side.folders.excluded.unrecorded();
            undo(other);
            ExpandHooks hooks;
            hooks.stop = stop;
            std::string error;
            // Files only: a mask of "*" also takes the folders' "." and "..".
            const SourceSink take = [&files](SourceFile&& file) {
                if (!file.blob.empty() || file.kind == PathKind::regularFile) ++files;
            };
            // A side that cannot be listed now says nothing about a choice.
            expandSources(other, take, hooks, error);
        }
        return files;
    };
    const auto subfolders = [](Sources& s) { s.folders.recursive = true; };
    const auto exclusions = [](Sources& s) { s.folders.excluded = Exclusions(); };
    const auto masks = [](Sources& s) {
        s.masks = "*";
        for (Source& item : s.items) item.masks.clear();
    };
    const bool recursive = std::all_of(sides.begin(), sides.end(),
                                       [](const Sources& s) { return s.folders.recursive; });
    const bool excluding = std::any_of(
        sides.begin(), sides.end(), [](const Sources& s) { return !s.folders.excluded.empty(); });
    using Choice = NothingListed::Choice;
    const std::pair<Choice, std::function<void(Sources&)>> undos[] = {
        {recursive ? Choice::none : Choice::subfolders, subfolders},
        {excluding ? Choice::exclusions : Choice::none, exclusions},
        {Choice::masks, masks},
        {recursive && !excluding ? Choice::none : Choice::together,
         [&](Sources& s) {
             subfolders(s);
             exclusions(s);
             masks(s);
         }},
    };
    for (const auto& [choice, undo] : undos) {
        if (choice == Choice::none) continue;  // nothing of it was chosen
        if (const std::size_t files = count(undo); files > 0) return {choice, files};
    }
    return {};
}

namespace {

// The two spellings of one instant in the committer's zone: git's
// ("2025-12-16 08:37:24 +0900") and ISO 8601's ("2025-12-16T08:37:24+09:00").
std::string commitDate(std::int64_t time, int offsetMinutes, bool iso) {
    using namespace std::chrono;
    const std::int64_t local = time + std::int64_t{offsetMinutes} * 60;
    const sys_seconds at{seconds{local}};
    const sys_days day = floor<days>(at);
    const year_month_day ymd{day};
    const hh_mm_ss hms{at - day};
    const int zone = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char out[64];
    std::snprintf(out, sizeof out,
                  iso ? "%04d-%02u-%02uT%02d:%02d:%02d%c%02d:%02d"
                      : "%04d-%02u-%02u %02d:%02d:%02d %c%02d%02d",
                  static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()), static_cast<int>(hms.hours().count()),
                  static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count()),
                  offsetMinutes < 0 ? '-' : '+', zone / 60, zone % 60);
    return out;
}

}  // namespace

std::string commitDateText(std::int64_t time, int offsetMinutes) {
    return commitDate(time, offsetMinutes, false);
}

std::string commitIsoDateText(std::int64_t time, int offsetMinutes) {
    return commitDate(time, offsetMinutes, true);
}

}  // namespace kwelt
