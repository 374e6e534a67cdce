// Reading one version of a file as a count or a comparison reads it: a file
// on disk, or a blob of a git repository (a revision's file, a history's
// version). One reader per worker: its repository handle (libgit2's handles
// are not shared between threads) is opened on the first blob, and its
// storage is kept from file to file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "count/CVornAnalyze.h"
#include "count/LineCounts.h"
#include "count/line_classifier.h"
#include "platform/file_input.h"

namespace kwelt {

namespace platform {
class GitRepository;
class InputFile;
}  // namespace platform

// A file's bytes, read whole into storage kept from file to file, so that
// most files need no allocation and nothing is zero-filled first.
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
    char* room(std::size_t extra);
    std::size_t spare() const { return capacity_ - size_; }
    void grow(std::size_t n) { size_ += n; }

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Reads an open file from where it stands, as far as the counter would: up
// to the size it had when it was opened (a size of 0, as some special file
// systems report, reads to the end). False for a read error part-way; the
// bytes before it stay.
bool readWhole(platform::InputFile& file, ByteBuffer& out);

// One version: a blob of the reader's repository when `blob` is not empty
// (its raw id; `path` then only names it), otherwise the file at `path`.
struct Version {
    const std::string* path = nullptr;
    const std::string* blob = nullptr;

    bool isBlob() const { return blob != nullptr && !blob->empty(); }
};

class VersionReader {
public:
    VersionReader();
    ~VersionReader();
    VersionReader(const VersionReader&) = delete;
    VersionReader& operator=(const VersionReader&) = delete;

    // The repository (a folder inside it) blobs are read from; set before the
    // first blob, the same for every reader of a run.
    void from(const std::string& repository) { repository_ = &repository; }

    // Its size before it is read; 0 when it cannot be told (the read then
    // says why).
    std::uint64_t size(const Version& v);

    // Blobs either slot holds are given again without a read (see read):
    // for a caller comparing a chain of versions, each the next pair's old
    // one.
    void keepBlobs() { keepBlobs_ = true; }

    // The whole version into slot 0 or 1 (a comparison holds two at once):
    // `bytes` stays valid until the slot is read into again. On a failure
    // `bytes` holds what was read before it (nothing for a blob), and `why`
    // the repository's reason for a blob. With keepBlobs, a blob either slot
    // holds already is not read again.
    platform::OpenStatus read(const Version& v, int slot, std::string_view& bytes,
                              std::string& why);

    // Counts it as it is read, never holding it whole: a file on disk in
    // blocks, a blob in the pieces its object gives.
    platform::OpenStatus count(const Version& v, LineCounts& counts, std::string& why);

    // Whether the blob `id` holds the bytes of the file at `path` (git's id
    // of the file says so); false when that cannot be told.
    bool sameAsFile(const std::string& id, const std::string& path);

    // How many blobs this reader read from the repository, whole or in pieces.
    std::uint64_t blobsRead() const { return blobsRead_; }

    // Its storage for two versions of files on disk, kept from row to row.
    ByteBuffer& buffer(int slot) { return slots_[slot].file; }
    LineClassifier& classifier() { return classifier_; }

    // Gives back the storage a large version took.
    void release();

private:
    platform::GitRepository* repository(std::string& why);

    struct Slot {
        ByteBuffer file;
        std::string blob;
        std::string id;  // the blob `blob` holds; empty when none
    };
    const std::string* repository_ = nullptr;
    std::unique_ptr<platform::GitRepository> repo_;
    Slot slots_[2];
    CVornAnalyze counter_;
    LineClassifier classifier_;
    std::uint64_t blobsRead_ = 0;
    bool keepBlobs_ = false;
};

// Counts the blob `id` of `repo` (null: not open) in the pieces its object
// gives, never holding it whole, as a revision's version of a file is
// counted; false, with why, when it cannot be read to its end (the counts
// then hold the lines read before).
bool countBlobStreamed(platform::GitRepository* repo, const std::string& id,
                       LineClassifier& classifier, LineCounts& counts, std::string& why);

}  // namespace kwelt
