/*
 * Builds and cleans path texts by string work alone. Joining puts one slash between its two texts,
 * whatever they hold; cleaning splits at slashes and rebuilds from the parts that remain. A ".."
 * therefore drops the part before it even where that is a symbolic link.
 */
#include "platform/paths.h"

#include <climits>

namespace kwelt::platform {

std::size_t pathLimit() { return PATH_MAX; }

std::string joinPath(std::string_view folder, std::string_view name) {
    std::string path;
    joinPathInto(path, folder, name);
    return path;
}

void joinPathInto(std::string& out, std::string_view folder, std::string_view name) {
    out.clear();
    out.reserve(folder.size() + 1 + name.size());
    out.append(folder).append(1, '/').append(name);
}

std::string normalizeFolderPath(std::string_view text, std::string_view base) {
    std::string full;
    if (text.empty() || text.front() != '/') {
        full = base;
        full += '/';
    }
    full += text;
    // These are views into full, which must stay unchanged until out is built.
    std::vector<std::string_view> parts;
    std::string_view rest(full);
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // At the root there is nothing to drop: "/../a" gives "/a", and "a/../b" from "/home"
            // gives "/home/b".
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    if (parts.empty()) return "/";
    std::string out;
    for (std::string_view part : parts) {
        out += '/';
        out += part;
    }
    return out;
}

std::string subfolderPath(std::string_view folder, std::string_view name) {
    return normalizeFolderPath(joinPath(folder, name), "/");
}

std::string mountPointOf(std::string_view folder, const std::vector<std::string>& mountPoints) {
    std::string best;
    for (const std::string& point : mountPoints) {
        // The slash test keeps "/mnt/a" from holding "/mnt/ab". The root needs its own case, since
        // the character after it in "/usr" is "u".
        const bool holds = point == "/" || folder == point ||
                           (folder.starts_with(point) && folder.size() > point.size() &&
                            folder[point.size()] == '/');
        if (holds && point.size() > best.size()) best = point;
    }
    return best;
}

bool holdsSeparator(std::string_view text) { return text.find('/') != std::string_view::npos; }

}  // namespace kwelt::platform
