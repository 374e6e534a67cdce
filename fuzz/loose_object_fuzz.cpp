// Loose objects of a repository, read by our own inflate in place of
// libgit2's (which loops for ever on one cut short): any file bytes give an
// object or a short reason, in bounded steps; an object read has a known type
// and exactly the body its header promises. And a well-formed object made
// from the input reads back as itself, while every cut of it short of its end
// is refused.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/git_loose_objects.h"

namespace {

std::string compressed(const std::string& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress(reinterpret_cast<Bytef*>(out.data()), &size,
                 reinterpret_cast<const Bytef*>(data.data()),
                 static_cast<uLong>(data.size())) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string type, body, error;
    const bool read = kwelt::platform::inflateLooseObject(bytes, type, body, error);
    FUZZ_CHECK(read == error.empty(), "read " << read << " with reason " << error);
    FUZZ_CHECK(error.size() < 200, "a long reason: " << kwelt::fuzz::shown(error));
    if (read)
        FUZZ_CHECK(type == "blob" || type == "tree" || type == "commit" || type == "tag",
                   "an unknown type read: " << kwelt::fuzz::shown(type));

    // The input as the body of a blob, repeated up to 64 times (the first
    // byte says how often) so that bodies run past the inflater's 64 KiB of
    // output at a time; read whole, and fed in pieces of a size the second
    // byte gives.
    std::string bodyMade;
    for (int k = size == 0 ? 1 : 1 + data[0] % 64; k > 0; --k) bodyMade += bytes;
    const std::string made =
        compressed("blob " + std::to_string(bodyMade.size()) + '\0' + bodyMade);
    FUZZ_CHECK(kwelt::platform::inflateLooseObject(made, type, body, error) && type == "blob" &&
                   body == bodyMade,
               "a well-formed blob of " << bodyMade.size() << " bytes not read back: " << error);
    struct Collect final : kwelt::platform::LooseInflater::Handler {
        std::string bytes;
        bool header(std::string_view, std::uint64_t, std::string&) override { return true; }
        void body(const char* d, std::size_t n) override { bytes.append(d, n); }
    };
    const std::size_t piece = size < 2 ? 1 : 1 + data[1] % 97;
    Collect collect;
    kwelt::platform::LooseInflater inflater(collect, made.size());
    bool fed = true;
    for (std::size_t at = 0; at < made.size() && fed; at += piece)
        fed = inflater.feed(made.data() + at, std::min(piece, made.size() - at));
    FUZZ_CHECK(fed && inflater.finish() && collect.bytes == bodyMade,
               "fed in pieces of " << piece << ", a blob of " << bodyMade.size()
                                   << " bytes not read back: " << inflater.error());
    const std::size_t cut = size == 0 ? 0 : data[0] % made.size();
    FUZZ_CHECK(!kwelt::platform::inflateLooseObject(std::string_view(made).substr(0, cut), type,
                                                    body, error),
               "a blob cut to " << cut << " of " << made.size() << " bytes read");
    return 0;
}
