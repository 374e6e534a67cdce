// Paths as a revision's tree lists them, put in the order a folder expansion
// gives them (orderAsExpanded, with masks and exclusions) and paired between
// two versions (pairPaths): any names give a selection whose places are all
// listed ones, no file more often than the masks allow, in an order that does
// not depend on the order the tree listed them in; and a list paired with
// itself pairs every file with itself.
//
// The input: a first byte of choices (bit 0: subfolders too), then the mask
// list up to a NUL, the exclusion globs (";"-separated) up to a NUL, then the
// paths, each ended by a NUL ("/"-joined, as git's trees are walked).
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/CollectFiles.h"
#include "analysis/diff.h"
#include "analysis/exclusions.h"
#include "analysis/mask_list.h"
#include "fuzz_check.h"
#include "platform/ascii.h"

namespace {

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = text.find(separator, at);
        if (end == std::string_view::npos) end = text.size();
        parts.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

// What git's trees can hold: no empty name, no "." or "..".
bool treePath(const std::string& path) {
    if (path.empty()) return false;
    for (const std::string& name : split(path, '/'))
        if (name.empty() || name == "." || name == "..") return false;
    return true;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(kwelt::platform::asciiUpper(c));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool subfolders = (data[0] & 1) != 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t masksEnd = rest.find('\0');
    if (masksEnd == std::string_view::npos) return 0;
    const std::size_t globsEnd = rest.find('\0', masksEnd + 1);
    if (globsEnd == std::string_view::npos) return 0;
    const std::string masks(rest.substr(0, masksEnd));
    std::vector<std::string> globs = split(rest.substr(masksEnd + 1, globsEnd - masksEnd - 1), ';');
    std::erase_if(globs, [](const std::string& g) { return g.empty(); });
    const kwelt::Exclusions excluded(globs);

    // A tree lists each path once.
    std::vector<std::string> paths;
    std::set<std::string> seen;
    std::string_view listed = rest.substr(globsEnd + 1);
    while (!listed.empty() && paths.size() < 512) {
        const std::size_t end = listed.find('\0');
        if (end == std::string_view::npos) break;
        std::string path(listed.substr(0, end));
        listed.remove_prefix(end + 1);
        if (treePath(path) && seen.insert(path).second) paths.push_back(std::move(path));
    }

    std::vector<std::string> usable = kwelt::SplitMaskList(masks);
    const std::vector<std::size_t> order =
        kwelt::orderAsExpanded(masks, paths, subfolders, excluded);
    std::map<std::size_t, std::size_t> times;
    for (std::size_t i : order) {
        FUZZ_CHECK(i < paths.size(), "a place past the list: " << i);
        FUZZ_CHECK(++times[i] <= usable.size(),
                   "taken more often than there are masks: " << kwelt::fuzz::shown(paths[i]));
        FUZZ_CHECK(subfolders || paths[i].find('/') == std::string::npos,
                   "a file below a subfolder without subfolders: " << kwelt::fuzz::shown(paths[i]));
    }

    // The order is the folders' and names', not the tree's: the same paths
    // listed the other way round come out alike. Names equal but for letter
    // case sort alike, so only lists without such twins are held to it.
    std::map<std::string, std::string> byUpper;
    bool twins = false;
    for (const std::string& path : paths) {
        std::string prefix;
        for (const std::string& name : split(path, '/')) {
            prefix += name;
            const auto [it, fresh] = byUpper.try_emplace(upper(prefix), prefix);
            twins = twins || (!fresh && it->second != prefix);
            prefix += '/';
        }
    }
    if (!twins) {
        std::vector<std::string> reversed(paths.rbegin(), paths.rend());
        const std::vector<std::size_t> again =
            kwelt::orderAsExpanded(masks, reversed, subfolders, excluded);
        FUZZ_CHECK(again.size() == order.size(), "listed the other way round: " << again.size()
                                                                                << " files, not "
                                                                                << order.size());
        for (std::size_t k = 0; k < std::min(again.size(), order.size()); ++k)
            FUZZ_CHECK(reversed[again[k]] == paths[order[k]],
                       "listed the other way round, place "
                           << k << " holds " << kwelt::fuzz::shown(reversed[again[k]]) << ", not "
                           << kwelt::fuzz::shown(paths[order[k]]));

        // Paired with itself listed the other way round: every file in both.
        const std::vector<kwelt::DiffRow> rows = kwelt::pairPaths("", paths, "", reversed);
        FUZZ_CHECK(rows.size() == paths.size(), rows.size() << " rows for " << paths.size());
        for (const kwelt::DiffRow& row : rows) {
            FUZZ_CHECK(row.inOld() && row.inNew(), "a file on one side only");
            if (row.inOld() && row.inNew())
                FUZZ_CHECK(paths[row.oldIndex] == reversed[row.newIndex],
                           "paired with another file: " << kwelt::fuzz::shown(paths[row.oldIndex]));
        }
    }
    return 0;
}
