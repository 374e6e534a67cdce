#include "analysis/pair_comparison.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "analysis/line_diff.h"
#include "count/line_classifier.h"
#include "platform/file_input.h"

namespace kwelt {

namespace {

constexpr std::size_t kBlockSize = 256 * 1024;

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

}  // namespace

// A worker's tools for comparing two versions of a file line by line, kept
// from file to file so that their storage is reused.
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

namespace {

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

}  // namespace

namespace {

// Most files of two versions are the same bytes. Two files of one size are
// compared block by block while the new one is counted, so that one count
// tells all and memory stays at two blocks whatever the file size. False as
// soon as a block differs (or a read fails): the caller starts again.
bool sameBytesCounted(platform::InputFile& oldFile, platform::InputFile& newFile,
                      VersionReader& reader, LineCounts& counts) {
    const std::uint64_t size = newFile.size();
    char* a = reader.buffer(0).room(kBlockSize);
    char* b = reader.buffer(1).room(kBlockSize);
    LineClassifier& classifier = reader.classifier();
    classifier.reset();
    for (std::uint64_t done = 0; done < size && !classifier.ended();) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, size - done));
        const long na = readFull(oldFile, a, want);
        const long nb = readFull(newFile, b, want);
        if (na < 0 || na != nb || std::memcmp(a, b, static_cast<std::size_t>(na)) != 0)
            return false;
        if (na == 0) break;  // both ended early, alike
        classifier.feed(b, static_cast<std::size_t>(nb));
        done += static_cast<std::uint64_t>(nb);
    }
    counts = classifier.finish();
    return true;
}

void note(PairOutcome& out, const std::string& reason) {
    if (reason.empty()) return;
    if (!out.why.empty()) out.why += "; ";
    out.why += reason;
}

}  // namespace

PairComparer::PairComparer() : lines_(std::make_unique<VersionComparer>()) {}
PairComparer::~PairComparer() = default;

void PairComparer::release() {
    lines_->release();
    reader_.release();
}

namespace {

// The pieces of one comparison, with the worker's tools.
struct Comparison {
    VersionReader& reader;
    VersionComparer& lines;
    const PairRules& rules;
    PairOutcome& out;
    bool oldSide, newSide;

    platform::OpenStatus countAlone(const Version& v, LineCounts& counts) {
        std::string why;
        const platform::OpenStatus status = reader.count(v, counts, why);
        note(out, why);
        return status;
    }

    // The same bytes on both sides: unchanged lines, counted once as read.
    void same(const Version& newVersion) {
        out.newStatus = countAlone(newVersion, out.counts.same);
        out.oldStatus = out.newStatus;
        out.oldCounts = out.newCounts = out.counts.same;
    }

    // A version above the whole-file size: neither is held whole nor
    // compared line by line. The same bytes are unchanged lines; otherwise
    // every old line is deleted and every new one added.
    void whole(const Version& oldVersion, const Version& newVersion, bool sameBytes) {
        if (sameBytes) {
            same(newVersion);
            return;
        }
        out.whole = true;
        out.oldStatus = countAlone(oldVersion, out.counts.deleted);
        out.newStatus = countAlone(newVersion, out.counts.added);
        out.oldCounts = out.counts.deleted;
        out.newCounts = out.counts.added;
    }

    // Two versions held whole, compared line by line under the budget: their
    // lines are taken for once counted.
    // Two blobs of the same bytes (`sameShortcut`) are counted once.
    void lineByLine(std::string_view oldBytes, bool oldFailed, std::string_view newBytes,
                    bool newFailed, MemoryBudget::Hold& hold, bool sameShortcut);

    void onDisk(const Version& oldVersion, const Version& newVersion);
    void read(const Version& oldVersion, const Version& newVersion);
};

}  // namespace

void PairComparer::compare(const Version& oldVersion, const Version& newVersion,
                           const PairRules& rules, PairOutcome& out, bool oldSide, bool newSide) {
    out = PairOutcome{};
    Comparison c{reader_, *lines_, rules, out, oldSide, newSide};
    try {
        if (!oldVersion.isBlob() && !newVersion.isBlob())
            c.onDisk(oldVersion, newVersion);
        else
            c.read(oldVersion, newVersion);
    } catch (const std::bad_alloc&) {
        // Two versions too big to hold at once: the outcome says so, and the
        // caller goes on with the other files.
        out.counts = DiffCounts{};
        out.oldClasses.reset();
        out.oldCounts = out.newCounts = LineCounts{};
        out.whole = false;
        out.oldStatus = out.newStatus = platform::OpenStatus::otherError;
        release();
    }
}

DiffCounts diffBytes(std::string_view oldBytes, std::string_view newBytes) {
    if (oldBytes == newBytes) {
        DiffCounts counts;
        counts.same = countBytes(newBytes.data(), newBytes.size());
        return counts;
    }
    // Kept by each thread: callers compare many pairs.
    thread_local VersionComparer comparer;
    return comparer.compare(oldBytes, false, newBytes, false);
}

namespace {

void Comparison::lineByLine(std::string_view oldBytes, bool oldFailed, std::string_view newBytes,
                            bool newFailed, MemoryBudget::Hold& hold, bool sameShortcut) {
    if (oldSide) out.oldCounts = countBytes(oldBytes.data(), oldBytes.size());
    if (newSide) out.newCounts = countBytes(newBytes.data(), newBytes.size());
    if (sameShortcut && oldBytes == newBytes) {
        out.counts.same = countBytes(newBytes.data(), newBytes.size());
        return;
    }
    const std::uint64_t lineCount = linesIn(oldBytes) + linesIn(newBytes);
    const std::uint64_t taken = (oldBytes.size() + newBytes.size()) / kBytesPerLine;
    if (lineCount > taken) hold.take((lineCount - taken) * kHeldPerLine);
    out.counts = lines.compare(oldBytes, oldFailed, newBytes, newFailed);
    out.oldClasses = lines.oldCounts();
}

void Comparison::onDisk(const Version& oldVersion, const Version& newVersion) {
    platform::InputFile oldFile, newFile;
    out.oldStatus = oldFile.open(oldVersion.path->c_str());
    out.newStatus = newFile.open(newVersion.path->c_str());
    const bool bothOpen =
        out.oldStatus == platform::OpenStatus::ok && out.newStatus == platform::OpenStatus::ok;
    if (bothOpen && oldFile.size() == newFile.size() && newFile.size() > 0) {
        if (sameBytesCounted(oldFile, newFile, reader, out.counts.same)) {
            out.oldCounts = out.newCounts = out.counts.same;
            return;
        }
        if (!oldFile.rewind() || !newFile.rewind()) {
            out.oldStatus = oldFile.open(oldVersion.path->c_str());
            out.newStatus = newFile.open(newVersion.path->c_str());
        }
    }
    const std::uint64_t oldSize = oldFile.isOpen() ? oldFile.size() : 0;
    const std::uint64_t newSize = newFile.isOpen() ? newFile.size() : 0;
    if (std::max(oldSize, newSize) > rules.wholeFileSize) {
        oldFile.close();
        newFile.close();
        whole(oldVersion, newVersion, false);
        return;
    }
    MemoryBudget::Hold hold(*rules.budget);
    hold.take((oldSize + newSize) * kHeldAtFirstPerByte);
    // A side that cannot be opened is read as no bytes, as the counter reads it.
    bool oldFailed = false, newFailed = false;
    ByteBuffer& oldBytes = reader.buffer(0);
    ByteBuffer& newBytes = reader.buffer(1);
    oldBytes.clear();
    newBytes.clear();
    if (oldFile.isOpen() && !readWhole(oldFile, oldBytes)) {
        oldFailed = true;
        out.oldStatus = platform::OpenStatus::readError;
    }
    if (newFile.isOpen() && !readWhole(newFile, newBytes)) {
        newFailed = true;
        out.newStatus = platform::OpenStatus::readError;
    }
    lineByLine(oldBytes.view(), oldFailed, newBytes.view(), newFailed, hold, false);
    if (hold.held() > kKeptPerWorker) {
        lines.release();
        reader.release();
    }
}

// A pair where a side is a blob.
void Comparison::read(const Version& oldVersion, const Version& newVersion) {
    const bool bothBlobs = oldVersion.isBlob() && newVersion.isBlob();
    if (bothBlobs && *oldVersion.blob == *newVersion.blob) {
        same(newVersion);
        return;
    }
    const std::uint64_t oldSize = reader.size(oldVersion);
    const std::uint64_t newSize = reader.size(newVersion);
    if (std::max(oldSize, newSize) > rules.wholeFileSize) {
        // A blob and a file on disk are the same bytes when git's id says so.
        bool sameBytes = false;
        if (!bothBlobs && oldSize == newSize) {
            const bool oldBlob = oldVersion.isBlob();
            sameBytes = reader.sameAsFile(oldBlob ? *oldVersion.blob : *newVersion.blob,
                                          oldBlob ? *newVersion.path : *oldVersion.path);
        }
        whole(oldVersion, newVersion, sameBytes);
        return;
    }
    MemoryBudget::Hold hold(*rules.budget);
    hold.take((oldSize + newSize) * kHeldAtFirstPerByte);
    std::string_view oldView, newView;
    std::string oldWhy, newWhy;
    out.oldStatus = reader.read(oldVersion, 0, oldView, oldWhy);
    out.newStatus = reader.read(newVersion, 1, newView, newWhy);
    note(out, oldWhy);
    note(out, newWhy);
    lineByLine(oldView, out.oldStatus == platform::OpenStatus::readError, newView,
               out.newStatus == platform::OpenStatus::readError, hold, true);
    if (hold.held() > kKeptPerWorker) {
        lines.release();
        reader.release();
    }
}

}  // namespace

}  // namespace kwelt
