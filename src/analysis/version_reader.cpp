/*
 * Gives a version's bytes whole through one of two slots, or only its line counts while the bytes
 * pass by. Blobs go through one repository handle, opened when first needed; files on disk are
 * opened anew for each call. A slot stores file bytes and blob bytes apart, and its id alone
 * decides whether a blob can be given again without a read.
 */
#include "analysis/version_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/file_input.h"
#include "platform/git_tree.h"

namespace kwelt {

namespace {

constexpr std::size_t kBlockSize = 256 * 1024;

}  // namespace

char* ByteBuffer::room(std::size_t extra) {
    if (capacity_ - size_ < extra) {
        // Growing by at least half spares a copy on each small request: 100 bytes full and 10 more
        // wanted gives max(110, 150) = 150.
        std::size_t wanted = std::max(size_ + extra, capacity_ + capacity_ / 2);
        std::unique_ptr<char[]> bigger(new char[wanted]);
        if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
        data_ = std::move(bigger);
        capacity_ = wanted;
    }
    // The size is unchanged here: the caller writes at this pointer, then calls grow() with what
    // it really wrote.
    return data_.get() + size_;
}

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
        // A file that has become shorter since it was opened ends here, and counts as read.
        if (n == 0) break;
        out.grow(static_cast<std::size_t>(n));
    }
    return true;
}

// Defined here, where GitRepository is a complete type, as the unique_ptr needs to destroy it.
VersionReader::VersionReader() = default;
VersionReader::~VersionReader() = default;

platform::GitRepository* VersionReader::repository(std::string& why) {
    if (!repo_) {
        repo_ = std::make_unique<platform::GitRepository>();
        if (!repo_->open(repository_ != nullptr ? *repository_ : std::string("."), why)) {
            // Dropping the handle that failed to open makes the next call try again and set `why`
            // anew.
            repo_.reset();
            return nullptr;
        }
    }
    return repo_.get();
}

std::uint64_t VersionReader::size(const Version& v) {
    if (v.isBlob()) {
        std::string why;
        platform::GitRepository* repo = repository(why);
        std::uint64_t size = 0;
        return repo != nullptr && repo->size(*v.blob, size, why) ? size : 0;
    }
    platform::InputFile input;
    return input.open(v.path->c_str()) == platform::OpenStatus::ok ? input.size() : 0;
}

platform::OpenStatus VersionReader::read(const Version& v, int slot, std::string_view& bytes,
                                         std::string& why) {
    Slot& mine = slots_[slot];
    if (v.isBlob()) {
        Slot& other = slots_[1 - slot];
        // After comparing v1 with v2, v2 sits in slot 1 but is the old side of the next pair: the
        // swap moves it to slot 0. Slot 0 must be asked for first, or v3 would overwrite v2 in
        // slot 1.
        if (mine.id != *v.blob && other.id == *v.blob) {
            std::swap(mine.blob, other.blob);
            std::swap(mine.id, other.id);
        }
        if (mine.id != *v.blob) {
            ++blobsRead_;
            // Cleared before the read, so that a failed one leaves no id claiming bytes the slot
            // does not hold.
            mine.id.clear();
            platform::GitRepository* repo = repository(why);
            if (repo == nullptr || !repo->read(*v.blob, mine.blob, why)) {
                mine.blob.clear();
                bytes = {};
                return platform::OpenStatus::readError;
            }
            if (keepBlobs_) mine.id = *v.blob;
        }
        bytes = mine.blob;
        return platform::OpenStatus::ok;
    }
    platform::InputFile input;
    platform::OpenStatus status = input.open(v.path->c_str());
    mine.file.clear();
    if (input.isOpen() && !readWhole(input, mine.file)) status = platform::OpenStatus::readError;
    bytes = mine.file.view();
    return status;
}

platform::OpenStatus VersionReader::count(const Version& v, LineCounts& counts, std::string& why) {
    if (!v.isBlob()) {
        counter_.SetFileName(v.path->c_str());
        counts = counter_.Analyze();
        return counter_.LastStatus();
    }
    platform::GitRepository* repo = repository(why);
    ++blobsRead_;
    // A null `repo` is passed on: the call then returns false, and `why` keeps the reason
    // repository() gave.
    return countBlobStreamed(repo, *v.blob, classifier_, counts, why)
               ? platform::OpenStatus::ok
               : platform::OpenStatus::readError;
}

bool VersionReader::sameAsFile(const std::string& id, const std::string& path) {
    std::string why;
    platform::GitRepository* repo = repository(why);
    bool same = false;
    return repo != nullptr && repo->sameAsFile(id, path, same, why) && same;
}

void VersionReader::release() {
    for (Slot& s : slots_) {
        s.file.release();
        s.blob = std::string();
        // The id must go with the bytes, or read() would hand out the emptied blob as one still
        // held.
        s.id.clear();
    }
}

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

}  // namespace kwelt
