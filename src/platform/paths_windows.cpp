// Path texts on Windows: "\" joins, and a drive root ("C:\") is the only
// folder text that ends in one, so the paths below it carry a doubled
// backslash ("C:\\main.c"), as in every path list, table and file of the
// program. "\" may be the second byte of a double-byte character (表 is
// 0x95 0x5C in code page 932), so texts are read a character at a time.
//
// The browsing panel's folder texts: a drive ("C:\...") or a network share
// ("\\server\share\..."), "/" taken for "\" as the system takes it; the
// drive letter is written in capitals, the rest as typed.
#include "platform/paths.h"

#include <vector>

#include "platform/ascii.h"
#include "platform/code_page.h"

namespace kwelt::platform {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The parts of `text` between separators, never splitting a double-byte
// character whose second byte is "\\".
std::vector<std::string_view> partsOf(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (isSeparator(text[i])) {
            parts.push_back(text.substr(start, i - start));
            start = ++i;
        } else {
            i += characterLength(text, i);
        }
    }
    parts.push_back(text.substr(start));
    return parts;
}

// "C:" of a text that starts with a drive, "\\\\server\\share" of one that
// starts with a share; "" for any other text. `rest` gets what follows.
std::string rootOf(std::string_view text, std::string_view& rest) {
    if (text.size() >= 2 && isDriveLetter(text[0]) && text[1] == ':') {
        rest = text.substr(2);
        return std::string(1, static_cast<char>(text[0] & ~0x20)) + ":";
    }
    if (text.size() >= 2 && isSeparator(text[0]) && isSeparator(text[1])) {
        std::vector<std::string_view> parts = partsOf(text.substr(2));
        if (parts.size() >= 2 && !parts[0].empty() && !parts[1].empty()) {
            const std::size_t length = 2 + parts[0].size() + 1 + parts[1].size();
            rest = text.substr(length);
            return "\\\\" + std::string(parts[0]) + "\\" + std::string(parts[1]);
        }
    }
    return {};
}

}  // namespace

// A text without a drive or share is taken from `base`: one that starts with
// a separator from the root of base's drive, any other from base itself.
std::string normalizeFolderPath(std::string_view text, std::string_view base) {
    std::string_view rest;
    std::string root = rootOf(text, rest);
    std::string full;
    if (root.empty()) {
        std::string_view baseRest;
        root = rootOf(base, baseRest);
        if (!text.empty() && isSeparator(text.front())) {
            full = text;
        } else {
            full = baseRest;
            full += '\\';
            full += text;
        }
    } else if (!rest.empty() && !isSeparator(rest.front()) && root.size() == 2) {
        // "C:name" is relative to the drive's own folder, which only the
        // system knows: taken from the drive's root.
        full = "\\";
        full += rest;
    } else {
        full = rest;
    }
    std::vector<std::string_view> parts;
    for (std::string_view part : partsOf(full)) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out = root;
    if (parts.empty()) return root.size() == 2 ? out + "\\" : out;
    for (std::string_view part : parts) {
        out += '\\';
        out += part;
    }
    return out;
}

std::string subfolderPath(std::string_view folder, std::string_view name) {
    return normalizeFolderPath(joinPath(folder, name), folder);
}

std::string mountPointOf(std::string_view folder, const std::vector<std::string>& mountPoints) {
    std::string best;
    for (const std::string& point : mountPoints) {
        // A drive root ends in its separator; a share does not.
        std::string_view p(point);
        if (!p.empty() && p.back() == '\\') p.remove_suffix(1);
        // Only a drive letter is compared without case: a byte of a share's
        // name may be the second of a double-byte character.
        const bool drive = p.size() == 2 && p[1] == ':';
        const bool holds =
            folder.size() >= p.size() &&
            (drive ? equalIgnoringAsciiCase(folder.substr(0, 2), p) : folder.starts_with(p)) &&
            (folder.size() == p.size() || folder[p.size()] == '\\');
        if (holds && point.size() > best.size()) best = point;
    }
    return best;
}

std::string joinPath(std::string_view folder, std::string_view name) {
    std::string path;
    joinPathInto(path, folder, name);
    return path;
}

void joinPathInto(std::string& out, std::string_view folder, std::string_view name) {
    out.clear();
    out.reserve(folder.size() + 1 + name.size());
    out.append(folder).append(1, '\\').append(name);
}

bool holdsSeparator(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); i += characterLength(text, i)) {
        if (text[i] == '\\' || text[i] == '/') return true;
    }
    return false;
}

// The longest path the system's wide-character calls take; the ANSI calls
// stop far earlier, and then say so themselves.
std::size_t pathLimit() { return 32767; }

}  // namespace kwelt::platform
