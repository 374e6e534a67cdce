#include "platform/object_store.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

namespace kwelt::platform {

namespace {

namespace fs = std::filesystem;

// As deep as git follows alternates of alternates.
constexpr int kAlternateDepth = 5;

template <typename Char>
bool isHex(Char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// The folders that hold object files: "pack" and the loose objects' "xx".
// The name as the system holds it, which needs no conversion.
bool holdsObjects(const fs::path& name) {
    const auto& text = name.native();
    return name == "pack" || (text.size() == 2 && isHex(text[0]) && isHex(text[1]));
}

// Adds the sizes of the regular files in `folder`; false once `enough` is reached.
bool addFiles(const fs::path& folder, std::uint64_t enough, std::uint64_t& total) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        if (!it->is_regular_file(entryError)) continue;
        const std::uintmax_t size = it->file_size(entryError);
        if (entryError) continue;
        total += size;
        if (total >= enough) return false;
    }
    return true;
}

}  // namespace

std::uint64_t objectStoreBytes(const std::string& gitFolder, std::uint64_t enough) {
    fs::path common = gitFolder;
    {
        std::ifstream in(common / "commondir");
        std::string line;
        if (std::getline(in, line) && !line.empty()) {
            const fs::path named = line;
            common = named.is_absolute() ? named : common / named;
        }
    }
    std::uint64_t total = 0;
    std::set<fs::path> seen;
    std::vector<std::pair<fs::path, int>> pending{{common / "objects", 0}};
    while (!pending.empty()) {
        const auto [named, depth] = std::move(pending.back());
        pending.pop_back();
        std::error_code ec;
        const fs::path folder = fs::canonical(named, ec);
        if (ec || !seen.insert(folder).second) continue;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code entryError;
            if (holdsObjects(it->path().filename()) && it->is_directory(entryError) &&
                !addFiles(it->path(), enough, total))
                return total;
        }
        if (depth >= kAlternateDepth) continue;
        std::ifstream alternates(folder / "info" / "alternates");
        for (std::string line; std::getline(alternates, line);) {
            // Quoted names are not read: such a folder only counts nothing.
            if (line.empty() || line[0] == '#' || line[0] == '"') continue;
            const fs::path other = line;
            pending.emplace_back(other.is_absolute() ? other : folder / other, depth + 1);
        }
    }
    return total;
}

}  // namespace kwelt::platform
