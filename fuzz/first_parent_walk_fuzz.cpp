// The first-parent walk of a history (GitHistory::firstParentChain) over
// commits written by hand, as a damaged repository may hold them: any commit
// bodies, stored under names that need not be their hashes (so a commit can
// name itself or a later one as its parent), give a chain or a reason, in
// bounded steps. A chain holds no commit twice, only commits that are there,
// ends at the tip, keeps the date bound, and stops when asked.
//
// The input: a first byte of choices (bit 0: hide what commit 2 reaches;
// bit 1: leave out commits dated before 1500000000; bits 2-3: ask to stop
// after that many commits, 0 never; bits 4-5: the commit whose loose object
// is cut short, 0 none), then up to four commit bodies separated by "\n--\n".
// Body k is stored as the loose commit named by the byte k repeated 20 times
// ("0101...01" for the first, the tip).
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/git_history.h"
#include "support/files.h"

namespace {

constexpr std::size_t kMostCommits = 4;
constexpr std::int64_t kDateBound = 1500000000;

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

std::string nameOf(std::size_t k) { return std::string(20, static_cast<char>(k + 1)); }

// One repository for the whole run, its objects replaced for each input; each
// input opens it afresh, so nothing read before is cached.
const kwelt::test::TempTree& repository() {
    static const kwelt::test::TempTree tree("kwelt-fuzz-walk");
    static const bool made = [] {
        tree.folder(".git/objects");
        tree.folder(".git/refs/heads");
        tree.file(".git/HEAD", "ref: refs/heads/main\n");
        return true;
    }();
    (void)made;
    return tree;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const unsigned choices = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::string> bodies;
    for (std::size_t at = 0; bodies.size() < kMostCommits;) {
        const std::size_t end = rest.find("\n--\n", at);
        bodies.emplace_back(rest.substr(at, end == std::string_view::npos ? end : end - at));
        if (end == std::string_view::npos) break;
        at = end + 4;
    }

    const kwelt::test::TempTree& repo = repository();
    std::error_code ignored;
    for (std::size_t k = 0; k < kMostCommits; ++k) {
        const std::string hex = kwelt::platform::hexId(nameOf(k));
        const std::string folder = repo / (".git/objects/" + hex.substr(0, 2));
        std::filesystem::remove_all(folder, ignored);
        if (k >= bodies.size()) continue;
        std::filesystem::create_directories(folder, ignored);
        std::string file =
            compressed("commit " + std::to_string(bodies[k].size()) + '\0' + bodies[k]);
        if (((choices >> 4) & 3) == k + 1) file.resize(file.size() / 2);
        std::ofstream(folder + "/" + hex.substr(2), std::ios::binary) << file;
    }

    const std::size_t stopAfter = (choices >> 2) & 3;
    std::size_t asked = 0;
    const auto stop = [&asked, stopAfter] { return stopAfter != 0 && ++asked > stopAfter; };
    const std::string tip = kwelt::platform::hexId(nameOf(0));
    const std::string hide = (choices & 1) != 0 ? kwelt::platform::hexId(nameOf(1)) : "";
    const std::int64_t notBefore = (choices & 2) != 0 ? kDateBound : INT64_MIN;

    kwelt::platform::GitHistory history;
    std::string error;
    FUZZ_CHECK(history.open(repo.path(), error), "the repository did not open: " << error);
    kwelt::platform::FirstParentChain chain;
    const bool walked = history.firstParentChain(tip, hide, notBefore, stop, chain, error);
    if (!walked) {
        FUZZ_CHECK(!error.empty(), "a walk refused without a reason");
        return 0;
    }
    std::set<std::string> written;
    for (std::size_t k = 0; k < bodies.size(); ++k) written.insert(nameOf(k));
    std::set<std::string> seen;
    for (const kwelt::platform::HistoryCommit& c : chain.commits) {
        FUZZ_CHECK(written.count(c.id) != 0,
                   "a commit that was never written: " << kwelt::platform::hexId(c.id));
        FUZZ_CHECK(seen.insert(c.id).second,
                   "commit " << kwelt::platform::hexId(c.id) << " twice in the chain");
        FUZZ_CHECK(c.time >= notBefore, "a commit dated " << c.time << " before the bound");
    }
    if (!chain.base.id.empty())
        FUZZ_CHECK(seen.count(chain.base.id) == 0,
                   "the base " << kwelt::platform::hexId(chain.base.id) << " is in the chain");
    if (chain.stopped) {
        FUZZ_CHECK(stopAfter != 0, "stopped without being asked");
        FUZZ_CHECK(chain.commits.size() <= stopAfter,
                   chain.commits.size() << " commits read, asked to stop after " << stopAfter);
    } else if (!chain.commits.empty()) {
        FUZZ_CHECK(chain.commits.back().id == nameOf(0), "the chain does not end at the tip");
    }
    return 0;
}
