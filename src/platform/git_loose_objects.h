// git's loose objects (objects/xx/yyyy..., one zlib stream of
// "<type> <size>\0<body>") read by us rather than by libgit2: libgit2 1.5
// loops for ever in inflate on a loose object cut short (a blob cut to 2 to
// 2,000 bytes, a tree to 50), where git says "corrupt loose object" at once.
// Our inflate stops on every input: each step consumes bytes or produces
// them, or the object is damaged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kwelt::platform {

// One loose object's file, fed in pieces. The body goes to the handler as it
// is inflated, never held whole here.
class LooseInflater {
public:
    struct Handler {
        virtual ~Handler() = default;
        // The header: false refuses the object (too big, say), with a reason
        // in `why`.
        virtual bool header(std::string_view type, std::uint64_t size, std::string& why) = 0;
        virtual void body(const char* data, std::size_t size) = 0;
    };

    // `fileSize` is the size of the whole compressed file, 0 when unknown: a
    // header that claims more than zlib could inflate from it is refused
    // before any room is made for the body.
    LooseInflater(Handler& handler, std::uint64_t fileSize);
    ~LooseInflater();
    LooseInflater(const LooseInflater&) = delete;
    LooseInflater& operator=(const LooseInflater&) = delete;

    // The next bytes of the file. False once the object is known to be
    // damaged (see error()) or refused by the handler.
    bool feed(const char* data, std::size_t size);
    // After the last bytes: true when the stream ended with a body of exactly
    // the size the header gives and nothing behind it.
    bool finish();

    std::uint64_t size() const { return size_; }
    const std::string& error() const { return error_; }

private:
    bool take(const char* data, std::size_t size);
    bool fail(std::string why);

    struct Stream;
    Stream* stream_;
    Handler& handler_;
    std::uint64_t fileSize_;
    std::string header_;
    bool headerDone_ = false;
    bool ended_ = false;
    bool failed_ = false;
    std::uint64_t size_ = 0;
    std::uint64_t bodySeen_ = 0;
    std::string error_;
};

// Inflates a whole loose object held in memory: its type and body, or false
// with the reason in `error`.
bool inflateLooseObject(std::string_view file, std::string& type, std::string& body,
                        std::string& error);

enum class LooseRead {
    ok,
    absent,   // no such file: the object is packed, or not there at all
    damaged,  // the reason is in `error`
};

// Reads the loose object file `path` through `handler`.
LooseRead readLooseFile(const std::string& path, LooseInflater::Handler& handler,
                        std::string& error);

// The objects folders to read from for a repository whose own objects folder
// is `objects` (with a trailing '/'): that folder, then those its
// info/alternates names, each with a trailing '/', each once, only those that
// are folders. Empty when `objects` is no folder.
std::vector<std::string> objectFolders(const std::string& objects);

// Reads the object `hex` (its id in hexadecimal) from the first of the objects
// folders (each with a trailing '/') that holds it loose. A damaged one is
// worded in `error` as every reader words it (damagedObject).
LooseRead readLooseObject(const std::vector<std::string>& folders, const std::string& hex,
                          LooseInflater::Handler& handler, std::string& error);

}  // namespace kwelt::platform
