#include "platform/git_loose_objects.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/git_library.h"

namespace kwelt::platform {

namespace {
#ifdef _WIN32
// Objects are bytes: never read in text mode.
constexpr int kReadFlags = O_RDONLY | O_BINARY;
#else
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC;
#endif
}  // namespace

struct LooseInflater::Stream {
    z_stream z{};
    bool open = false;
};

namespace {

// zlib inflates at most about 1032 bytes from one byte of input; a header
// claiming more than this many times its file is a lie, refused before
// anything is allocated for it.
constexpr std::uint64_t kMostInflatedPerByte = 1100;
constexpr std::size_t kLongestHeader = 32;  // "commit 18446744073709551615" and its NUL
constexpr std::size_t kChunk = 64 * 1024;

bool knownType(std::string_view type) {
    return type == "blob" || type == "tree" || type == "commit" || type == "tag";
}

}  // namespace

LooseInflater::LooseInflater(Handler& handler, std::uint64_t fileSize)
    : stream_(new Stream), handler_(handler), fileSize_(fileSize) {
    stream_->open = inflateInit(&stream_->z) == Z_OK;
    if (!stream_->open) fail("zlib could not be started");
}

LooseInflater::~LooseInflater() {
    if (stream_->open) inflateEnd(&stream_->z);
    delete stream_;
}

bool LooseInflater::fail(std::string why) {
    if (!failed_) error_ = std::move(why);
    failed_ = true;
    return false;
}

// Inflated bytes: the header up to its NUL, then the body.
bool LooseInflater::take(const char* data, std::size_t size) {
    while (size > 0 && !headerDone_) {
        const char c = *data++;
        --size;
        if (c != '\0') {
            if (header_.size() >= kLongestHeader) return fail("no object header");
            header_ += c;
            continue;
        }
        const std::size_t space = header_.find(' ');
        const std::string_view type = std::string_view(header_).substr(0, space);
        if (space == std::string::npos || !knownType(type)) return fail("no object header");
        const std::string_view digits = std::string_view(header_).substr(space + 1);
        if (digits.empty() || (digits.size() > 1 && digits[0] == '0'))
            return fail("no object size in the header");
        std::uint64_t n = 0;
        for (char d : digits) {
            if (d < '0' || d > '9' || n > (std::numeric_limits<std::uint64_t>::max() - 9) / 10)
                return fail("no object size in the header");
            n = n * 10 + static_cast<std::uint64_t>(d - '0');
        }
        if (fileSize_ > 0 && n / kMostInflatedPerByte > fileSize_)
            return fail("its header says " + std::to_string(n) + " bytes, more than its " +
                        std::to_string(fileSize_) + "-byte file can hold");
        size_ = n;
        headerDone_ = true;
        std::string why;
        if (!handler_.header(type, n, why)) return fail(why);
    }
    if (size == 0) return true;
    if (size > size_ - bodySeen_) return fail("longer than its header says");
    bodySeen_ += size;
    handler_.body(data, size);
    return true;
}

bool LooseInflater::feed(const char* data, std::size_t size) {
    if (failed_) return false;
    if (size == 0) return true;
    if (ended_) return fail("bytes behind the end of its data");
    z_stream& z = stream_->z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    char out[kChunk];
    // Output that filled the buffer may have more behind it, held inside
    // zlib though all the input is taken: inflate is called again until a
    // call leaves room.
    bool outputFull = false;
    for (;;) {
        // zlib counts in 32 bits; larger pieces are given in turns.
        if (z.avail_in == 0 && size > 0) {
            z.avail_in = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
            size -= z.avail_in;
        }
        if (z.avail_in == 0 && !outputFull) return true;
        const uInt inBefore = z.avail_in;
        z.next_out = reinterpret_cast<Bytef*>(out);
        z.avail_out = sizeof out;
        const int status = inflate(&z, Z_NO_FLUSH);
        const std::size_t produced = sizeof out - z.avail_out;
        outputFull = z.avail_out == 0;
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
            return fail("damaged compressed data");
        if (produced > 0 && !take(out, produced)) return false;
        if (status == Z_STREAM_END) {
            ended_ = true;
            if (z.avail_in > 0 || size > 0) return fail("bytes behind the end of its data");
            return true;
        }
        // Neither consumed nor produced: more input is needed, or zlib
        // cannot go on with what it has.
        if (produced == 0 && z.avail_in == inBefore) {
            if (z.avail_in == 0 && size == 0) return true;
            return fail("damaged compressed data");
        }
    }
}

bool LooseInflater::finish() {
    if (failed_) return false;
    if (!ended_) return fail("cut short");
    if (!headerDone_) return fail("no object header");
    if (bodySeen_ != size_)
        return fail("cut short: " + std::to_string(bodySeen_) + " of the " + std::to_string(size_) +
                    " bytes its header says");
    return true;
}

bool inflateLooseObject(std::string_view file, std::string& type, std::string& body,
                        std::string& error) {
    struct Whole final : LooseInflater::Handler {
        std::string* typeText;
        std::string* bytes;
        bool header(std::string_view t, std::uint64_t, std::string&) override {
            typeText->assign(t);
            return true;
        }
        void body(const char* data, std::size_t size) override { bytes->append(data, size); }
    } whole;
    type.clear();
    body.clear();
    whole.typeText = &type;
    whole.bytes = &body;
    LooseInflater inflater(whole, file.size());
    if (!inflater.feed(file.data(), file.size()) || !inflater.finish()) {
        error = inflater.error();
        type.clear();
        body.clear();
        return false;
    }
    return true;
}

LooseRead readLooseFile(const std::string& path, LooseInflater::Handler& handler,
                        std::string& error) {
    const int fd = ::open(path.c_str(), kReadFlags);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return LooseRead::absent;
        error = std::strerror(errno);
        return LooseRead::damaged;
    }
    struct stat st {};
    const std::uint64_t fileSize =
        ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    LooseInflater inflater(handler, fileSize);
    std::unique_ptr<char[]> buffer(new char[kChunk]);
    bool fed = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.get(), kChunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::strerror(errno);
            ::close(fd);
            return LooseRead::damaged;
        }
        if (n == 0) break;
        if (!inflater.feed(buffer.get(), static_cast<std::size_t>(n))) {
            fed = false;
            break;
        }
    }
    ::close(fd);
    if (!fed || !inflater.finish()) {
        error = inflater.error();
        return LooseRead::damaged;
    }
    return LooseRead::ok;
}

// ---- the checked loose-object backend --------------------------------------

namespace {

std::string hexOf(const unsigned char* raw, std::size_t bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < bytes; ++i) {
        hex += kHex[raw[i] >> 4];
        hex += kHex[raw[i] & 15];
    }
    return hex;
}

git_object_t typeOf(std::string_view type) {
    if (type == "blob") return GIT_OBJECT_BLOB;
    if (type == "tree") return GIT_OBJECT_TREE;
    if (type == "commit") return GIT_OBJECT_COMMIT;
    return GIT_OBJECT_TAG;
}

// Placed in front of libgit2's own backends: an object found loose in its
// folder is read and checked here (libgit2's loose reader never sees it); one
// not found loose is left to the packs and to libgit2.
struct CheckedLoose {
    git_odb_backend base;  // first: libgit2 hands back a pointer to it
    const GitLibrary* git = nullptr;
    std::string objects;  // the objects folder, with a trailing '/'
};

CheckedLoose* self(git_odb_backend* b) { return reinterpret_cast<CheckedLoose*>(b); }

std::string pathOf(const CheckedLoose& b, const std::string& hex) {
    return b.objects + hex.substr(0, 2) + "/" + hex.substr(2);
}

int refuse(const CheckedLoose& b, const std::string& hex, const std::string& why) {
    b.git->error_set_str(GIT_ERROR_ODB, damagedObject(hex, pathOf(b, hex), why).c_str());
    return GIT_ERROR;
}

// The object read whole into a buffer libgit2 frees.
struct IntoBuffer final : LooseInflater::Handler {
    CheckedLoose* backend = nullptr;
    void* data = nullptr;
    std::size_t filled = 0;
    git_object_t type = GIT_OBJECT_INVALID;
    bool header(std::string_view t, std::uint64_t size, std::string& why) override {
        if (size >= std::numeric_limits<std::size_t>::max()) {
            why = "too big to read";
            return false;
        }
        type = typeOf(t);
        data = backend->git->odb_backend_data_alloc(&backend->base,
                                                    static_cast<std::size_t>(size) + 1);
        if (data == nullptr) {
            why = "not enough memory for its " + std::to_string(size) + " bytes";
            return false;
        }
        static_cast<char*>(data)[size] = '\0';
        return true;
    }
    void body(const char* bytes, std::size_t size) override {
        std::memcpy(static_cast<char*>(data) + filled, bytes, size);
        filled += size;
    }
};

int readWhole(CheckedLoose& b, const std::string& hex, void** out, std::size_t* size,
              git_object_t* type) {
    IntoBuffer into;
    into.backend = &b;
    std::string error;
    const LooseRead read = readLooseFile(pathOf(b, hex), into, error);
    if (read != LooseRead::ok) {
        if (into.data != nullptr) b.git->odb_backend_data_free(&b.base, into.data);
        return read == LooseRead::absent ? GIT_ENOTFOUND : refuse(b, hex, error);
    }
    *out = into.data;
    *size = into.filled;
    *type = into.type;
    return 0;
}

int readObject(void** out, std::size_t* size, git_object_t* type, git_odb_backend* backend,
               const git_oid* id) {
    return readWhole(*self(backend), hexOf(id->id, GIT_OID_RAWSZ), out, size, type);
}

// Only the header is inflated; the body is checked when it is read.
int readHeader(std::size_t* size, git_object_t* type, git_odb_backend* backend, const git_oid* id) {
    struct HeaderOnly final : LooseInflater::Handler {
        std::string type;
        std::uint64_t size = 0;
        bool header(std::string_view t, std::uint64_t n, std::string&) override {
            type = t;
            size = n;
            return false;  // enough read
        }
        void body(const char*, std::size_t) override {}
    } header;
    CheckedLoose& b = *self(backend);
    const std::string hex = hexOf(id->id, GIT_OID_RAWSZ);
    std::string error;
    const LooseRead read = readLooseFile(pathOf(b, hex), header, error);
    if (read == LooseRead::absent) return GIT_ENOTFOUND;
    if (header.type.empty()) return refuse(b, hex, error);
    if (header.size >= std::numeric_limits<std::size_t>::max()) return refuse(b, hex, "too big");
    *size = static_cast<std::size_t>(header.size);
    *type = typeOf(header.type);
    return 0;
}

// An abbreviated id: the one loose object whose name starts with it.
int readPrefix(git_oid* found, void** out, std::size_t* size, git_object_t* type,
               git_odb_backend* backend, const git_oid* prefix, std::size_t hexLength) {
    CheckedLoose& b = *self(backend);
    const std::string full = hexOf(prefix->id, GIT_OID_RAWSZ);
    if (hexLength >= GIT_OID_HEXSZ) {
        std::memcpy(found, prefix, sizeof *found);
        return readWhole(b, full, out, size, type);
    }
    if (hexLength < 2) return GIT_PASSTHROUGH;
    const std::string start = full.substr(2, hexLength - 2);
    DIR* dir = ::opendir((b.objects + full.substr(0, 2)).c_str());
    if (dir == nullptr) return GIT_ENOTFOUND;
    std::string match;
    int matches = 0;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name.size() != GIT_OID_HEXSZ - 2 || name.substr(0, start.size()) != start) continue;
        if (++matches == 1) match = full.substr(0, 2) + std::string(name);
    }
    ::closedir(dir);
    if (matches == 0) return GIT_ENOTFOUND;
    if (matches > 1) {
        b.git->error_set_str(GIT_ERROR_ODB, "ambiguous abbreviated object id");
        return GIT_EAMBIGUOUS;
    }
    for (std::size_t i = 0; i < GIT_OID_RAWSZ; ++i) {
        auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
        const int hi = nibble(match[2 * i]), lo = nibble(match[2 * i + 1]);
        if (hi < 0 || hi > 15 || lo < 0 || lo > 15) return GIT_ENOTFOUND;
        found->id[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    return readWhole(b, match, out, size, type);
}

int refresh(git_odb_backend*) { return 0; }

void release(git_odb_backend* backend) { delete self(backend); }

// The objects folders of a repository: its own, then those its
// objects/info/alternates names (relative to the folder naming them), as deep
// as git follows them. A line naming no folder is passed over, as git and
// libgit2 pass it over: each folder kept is a place every object read looks
// in, so a file of thousands of such lines would make every read try them
// all. A folder is kept once however it is spelt, known by its device and
// inode.
class ObjectFolders {
public:
    void add(const std::string& objects, int depth) {
        struct stat st {};
        if (::stat(objects.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
#ifdef _WIN32
        // No inode numbers there: a folder is known by its text (one spelt two
        // ways is read twice, within the depth bound).
        const Identity identity{0, std::hash<std::string>{}(objects)};
#else
        const Identity identity{static_cast<std::uint64_t>(st.st_dev),
                                static_cast<std::uint64_t>(st.st_ino)};
#endif
        if (!seen_.insert(identity).second) return;
        folders_.push_back(objects);
        if (depth >= 5) return;
        const int fd = ::open((objects + "info/alternates").c_str(), kReadFlags);
        if (fd < 0) return;
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < (1u << 20);)
            text.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(at, end - at);
            at = end + 1;
            while (!line.empty() && (line.back() == '\r' || line.back() == '/')) line.pop_back();
            if (line.empty() || line[0] == '#') continue;
            if (line[0] != '/') line = objects + line;
            add(line + "/", depth + 1);
        }
    }
    std::vector<std::string> take() { return std::move(folders_); }

private:
    using Identity = std::pair<std::uint64_t, std::uint64_t>;  // device, inode
    struct IdentityHash {
        std::size_t operator()(const Identity& id) const noexcept {
            return std::hash<std::uint64_t>()(id.second * 0x9E3779B97F4A7C15ULL ^ id.first);
        }
    };
    std::vector<std::string> folders_;
    std::unordered_set<Identity, IdentityHash> seen_;
};

}  // namespace

std::vector<std::string> objectFolders(const std::string& objects) {
    ObjectFolders folders;
    folders.add(objects, 0);
    return folders.take();
}

std::vector<std::string> looseObjectFolders(const GitLibrary& git, git_repository* repo) {
    const char* common = git.repository_commondir(repo);
    if (common == nullptr) return {};
    std::string objects = common;
    if (!objects.empty() && objects.back() != '/') objects += '/';
    return objectFolders(objects + "objects/");
}

// ---- the checked pack backend ----------------------------------------------

namespace {

// libgit2's reader of an objects folder's packs, behind one that names what
// it cannot give: libgit2 says only zlib's reason ("incorrect header check"),
// with neither the object nor its pack. Placed above libgit2's own pack
// backend, it serves every packed object; the other is asked only for
// objects found nowhere.
struct CheckedPacks {
    git_odb_backend base;  // first: libgit2 hands back a pointer to it
    const GitLibrary* git = nullptr;
    git_odb_backend* inner = nullptr;
    std::string objects;  // the objects folder, with a trailing '/'
};

CheckedPacks* packsOf(git_odb_backend* b) { return reinterpret_cast<CheckedPacks*>(b); }

// The pack file whose index lists `id`; empty when none does.
std::string packHolding(const CheckedPacks& b, const git_oid* id) {
    const std::string folder = b.objects + "pack/";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return {};
    std::string found;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name.size() <= 4 || name.substr(name.size() - 4) != ".idx") continue;
        const std::string index = folder + std::string(name);
        git_odb_backend* one = nullptr;
        if (b.git->odb_backend_one_pack(&one, index.c_str()) != 0 || one == nullptr) continue;
        const bool holds = one->exists != nullptr && one->exists(one, id) == 1;
        one->free(one);
        if (holds) {
            found = index.substr(0, index.size() - 4) + ".pack";
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// A failure of the inner backend that is no answer of "not here".
bool damage(const GitLibrary& git, int status) {
    if (status >= 0 || status == GIT_ENOTFOUND || status == GIT_PASSTHROUGH ||
        status == GIT_EAMBIGUOUS)
        return false;
    const git_error* e = git.error_last();
    return e == nullptr || e->klass != GIT_ERROR_NOMEMORY;
}

// Words a failure to give `id` (its first `hexLength` digits) as a damaged
// object of its pack, keeping libgit2's status.
int named(CheckedPacks& b, int status, const git_oid* id, std::size_t hexLength) {
    if (!damage(*b.git, status)) return status;
    const git_error* e = b.git->error_last();
    const std::string reason = e != nullptr && e->message != nullptr ? e->message : "";
    const std::string hex = hexOf(id->id, GIT_OID_RAWSZ).substr(0, hexLength);
    const std::string pack = packHolding(b, id);
    b.git->error_set_str(
        GIT_ERROR_ODB,
        damagedObject(hex, pack.empty() ? "a pack of " + b.objects : "pack " + pack, reason)
            .c_str());
    return status;
}

git_odb_backend* innerOf(git_odb_backend* backend) {
    CheckedPacks& b = *packsOf(backend);
    b.inner->odb = b.base.odb;
    return b.inner;
}

int packRead(void** out, std::size_t* size, git_object_t* type, git_odb_backend* backend,
             const git_oid* id) {
    git_odb_backend* inner = innerOf(backend);
    return named(*packsOf(backend), inner->read(out, size, type, inner, id), id, GIT_OID_HEXSZ);
}

int packReadHeader(std::size_t* size, git_object_t* type, git_odb_backend* backend,
                   const git_oid* id) {
    git_odb_backend* inner = innerOf(backend);
    return named(*packsOf(backend), inner->read_header(size, type, inner, id), id, GIT_OID_HEXSZ);
}

int packReadPrefix(git_oid* found, void** out, std::size_t* size, git_object_t* type,
                   git_odb_backend* backend, const git_oid* prefix, std::size_t hexLength) {
    git_odb_backend* inner = innerOf(backend);
    return named(*packsOf(backend),
                 inner->read_prefix(found, out, size, type, inner, prefix, hexLength), prefix,
                 hexLength);
}

int packExists(git_odb_backend* backend, const git_oid* id) {
    git_odb_backend* inner = innerOf(backend);
    return inner->exists(inner, id);
}

int packExistsPrefix(git_oid* found, git_odb_backend* backend, const git_oid* prefix,
                     std::size_t hexLength) {
    git_odb_backend* inner = innerOf(backend);
    return inner->exists_prefix(found, inner, prefix, hexLength);
}

int packRefresh(git_odb_backend* backend) {
    git_odb_backend* inner = innerOf(backend);
    return inner->refresh != nullptr ? inner->refresh(inner) : 0;
}

void packRelease(git_odb_backend* backend) {
    CheckedPacks* b = packsOf(backend);
    b->inner->free(b->inner);
    delete b;
}

// The checked pack reader of one objects folder; null with libgit2's
// reason when its packs cannot be listed.
git_odb_backend* checkedPacks(const GitLibrary& git, const std::string& folder) {
    git_odb_backend* inner = nullptr;
    if (git.odb_backend_pack(&inner, folder.c_str()) != 0 || inner == nullptr) return nullptr;
    auto* backend = new CheckedPacks{};
    backend->base.version = GIT_ODB_BACKEND_VERSION;
    backend->base.read = packRead;
    backend->base.read_header = packReadHeader;
    backend->base.read_prefix = packReadPrefix;
    backend->base.exists = packExists;
    backend->base.exists_prefix = packExistsPrefix;
    backend->base.refresh = packRefresh;
    backend->base.free = packRelease;
    backend->git = &git;
    backend->inner = inner;
    backend->objects = folder;
    return &backend->base;
}

}  // namespace

bool checkObjects(const GitLibrary& git, git_repository* repo, std::string& error) {
    git_odb* odb = nullptr;
    if (git.repository_odb(&odb, repo) != 0) {
        error = libgit2Error(git, "cannot read the repository's objects");
        return false;
    }
    bool added = true;
    // Above libgit2's packs (2) and loose objects (1): every object is read
    // here first.
    constexpr int kPriority = 3;
    for (const std::string& folder : looseObjectFolders(git, repo)) {
        auto* backend = new CheckedLoose{};
        backend->base.version = GIT_ODB_BACKEND_VERSION;
        backend->base.read = readObject;
        backend->base.read_header = readHeader;
        backend->base.read_prefix = readPrefix;
        backend->base.refresh = refresh;
        backend->base.free = release;
        backend->git = &git;
        backend->objects = folder;
        if (git.odb_add_backend(odb, &backend->base, kPriority) != 0) {
            delete backend;
            error = libgit2Error(git, "cannot read the repository's objects");
            added = false;
            break;
        }
        git_odb_backend* packs = checkedPacks(git, folder);
        if (packs == nullptr || git.odb_add_backend(odb, packs, kPriority) != 0) {
            if (packs != nullptr) packs->free(packs);
            error = libgit2Error(git, "cannot read the repository's objects");
            added = false;
            break;
        }
    }
    git.odb_free(odb);
    return added;
}

LooseRead readLooseObject(const std::vector<std::string>& folders, const std::string& hex,
                          LooseInflater::Handler& handler, std::string& error) {
    for (const std::string& folder : folders) {
        const std::string path = folder + hex.substr(0, 2) + "/" + hex.substr(2);
        std::string why;
        const LooseRead read = readLooseFile(path, handler, why);
        if (read == LooseRead::damaged) error = damagedObject(hex, path, why);
        if (read != LooseRead::absent) return read;
    }
    return LooseRead::absent;
}

}  // namespace kwelt::platform
