/*
 * Cuts a mask text into masks in one left-to-right scan, and tests names against the result. Each
 * round takes one item, quoted or bare, then the blanks after it and at most one semicolon, so
 * every round moves forward and the scan ends.
 */
#include "analysis/mask_list.h"

#include "platform/directory_search.h"

namespace kwelt {

namespace {

bool isSeparatorBlank(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code >= 1 && code <= 32;
}

}  // namespace

std::vector<std::string> SplitMaskList(std::string_view maskList) {
    const std::size_t nul = maskList.find('\0');
    if (nul != std::string_view::npos) maskList = maskList.substr(0, nul);

    std::vector<std::string> masks;
    const std::size_t n = maskList.size();
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < n && isSeparatorBlank(maskList[i])) ++i;
    };

    skipBlanks();
    // Here i stands on an item's first character or on a semicolon with no item before it: in
    // "*.c;;*.h" the second round starts on the second semicolon and pushes an empty mask.
    while (i < n) {
        std::string item;
        if (maskList[i] == '"') {
            ++i;
            while (i < n) {
                if (maskList[i] == '"') {
                    if (i + 1 < n && maskList[i + 1] == '"') {
                        item.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;  // the closing quote
                    break;
                }
                item.push_back(maskList[i++]);
            }
            // A quote never closed simply takes the rest of the text.
        } else {
            const std::size_t start = i;
            while (i < n && maskList[i] != ';' && !isSeparatorBlank(maskList[i])) ++i;
            item.assign(maskList.substr(start, i - start));
        }
        masks.push_back(std::move(item));

        skipBlanks();
        if (i < n && maskList[i] == ';') {
            // After a final semicolon the loop gets no further round, so the empty mask it stands
            // for is added here.
            if (i + 1 == n) masks.emplace_back();
            ++i;
            skipBlanks();
        }
    }
    return masks;
}

// An empty list matches no name.
bool matchesAnyMask(const std::vector<std::string>& masks, std::string_view name) {
    for (const std::string& mask : masks)
        if (platform::matchesNamePattern(mask, name)) return true;
    return false;
}

}  // namespace kwelt
