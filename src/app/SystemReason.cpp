/*
 * Puts system errors into the words of the window's error boxes, from one table used by both forms
 * of systemReason. saveFailureReason takes the core's message apart and passes the reason it finds
 * to the text form.
 */
#include "app/SystemReason.h"

#include <cerrno>
#include <cstring>

namespace kwelt {

namespace {

struct Reason {
    int errorNumber;
    const char* words;
};

constexpr Reason kReasons[] = {
    {EACCES, "アクセスが拒否されました"},
    {EPERM, "アクセスが拒否されました"},
    {ENOSPC, "ディスクの空き領域が足りません"},
    {EDQUOT, "ディスクの空き領域が足りません"},
    {EROFS, "読み取り専用のファイルシステムです"},
    {ENOENT, "ファイルまたはフォルダが見つかりません"},
    {ENOTDIR, "フォルダではありません"},
    {EISDIR, "ファイルではなくフォルダです"},
};

// How the core words a text that CP932 has no code for (csv.cpp).
constexpr std::string_view kCp932Head = "cannot write '";
constexpr std::string_view kCp932Tail =
    "' in CP932: it holds characters that CP932 has no code for";

}  // namespace

// A number outside the table is worded by strerror, so there is always some text.
std::string systemReason(int errorNumber) {
    for (const Reason& r : kReasons)
        if (r.errorNumber == errorNumber) return r.words;
    return std::strerror(errorNumber);
}

std::string systemReason(std::string_view systemWords) {
    // strerror's text in the locale the program runs in, whatever it is.
    for (const Reason& r : kReasons)
        if (systemWords == std::strerror(r.errorNumber)) return r.words;
    return std::string(systemWords);
}

std::string saveFailureReason(std::string_view coreMessage, std::string_view path) {
    // The length test stands before the subtractions below: the sizes are unsigned, and a message
    // shorter than head and tail together would wrap around.
    if (coreMessage.substr(0, kCp932Head.size()) == kCp932Head &&
        coreMessage.size() >= kCp932Head.size() + kCp932Tail.size() &&
        coreMessage.substr(coreMessage.size() - kCp932Tail.size()) == kCp932Tail) {
        const std::string_view cell = coreMessage.substr(
            kCp932Head.size(), coreMessage.size() - kCp932Head.size() - kCp932Tail.size());
        return "\"" + std::string(cell) + "\" に Shift_JIS (CP932) で表せない文字があります";
    }
    // "<what> '<path>': <reason>"
    const std::string named = "'" + std::string(path) + "': ";
    // For the path /a/b.csv, "cannot create '/a/b.csv': Permission denied" is cut to "Permission
    // denied", which is then looked up in the table.
    const std::size_t at = coreMessage.find(named);
    if (at != std::string_view::npos) return systemReason(coreMessage.substr(at + named.size()));
    return std::string(coreMessage);
}

}  // namespace kwelt
