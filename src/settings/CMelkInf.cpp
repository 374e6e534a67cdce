#include "settings/CMelkInf.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/file_input.h"
#include "platform/output_file.h"
#include "platform/text_mode.h"

namespace kwelt {

namespace {

// The store's failure texts, byte for byte; their "%s" are filled in order.
constexpr const char kOpenMessage[] = "ファイル[%s]が開けません。";
constexpr const char kSyntaxMessage[] = "ファイル[%s]を解析出来ません。。%s行目:%s";
constexpr const char kNotFoundMessage[] = "アイテム[%s]が読み込めませんでした。";
constexpr const char kNotNumberMessage[] = "アイテム[%s]は数字以外の文字が使用されています。";
// Texts for the capacity limits and for failed writes.
constexpr const char kTooLongMessage[] = "指定されたアイテムのデータ長が255文字を超えました。";
constexpr const char kTooManyMessage[] = "アイテム[%s]を追加出来ません。アイテムは128個までです。";
constexpr const char kWriteMessage[] = "ファイル[%s]に書き込めません。";

constexpr std::size_t kMaxText = CMelkInf::kTextSize - 1;

// Formats into a text buffer, cutting the result to its first 255 bytes.
__attribute__((format(printf, 2, 3))) void setText(char (&buffer)[CMelkInf::kTextSize],
                                                   const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
}

// Copies `length` bytes and a NUL; the caller has checked length <= 255.
void copyText(char (&dest)[CMelkInf::kTextSize], const char* source, std::size_t length) {
    std::memcpy(dest, source, length);
    dest[length] = '\0';
}

const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

// The settings file read as text in the Windows manner (platform/text_mode.h):
// every CR dropped, a byte 0x1A ends the data, and the rest cut into pieces
// that end after a LF, after kMaxPiece bytes, or at the end of the data. A read
// error ends the data too.
class PieceReader {
public:
    explicit PieceReader(platform::InputFile& file) : file_(file) {}

    // Writes the next piece and its NUL into `out`; returns its length in bytes
    // (a piece may hold NUL bytes of its own), 0 at the end of the data.
    std::size_t next(char (&out)[CMelkInf::kTextSize]) {
        std::size_t n = 0;
        while (n < static_cast<std::size_t>(CMelkInf::kMaxPiece) && more()) {
            char c = buffer_[pos_++];
            out[n++] = c;
            if (c == '\n') break;
        }
        out[n] = '\0';
        return n;
    }

private:
    // Whether a byte of text is waiting, reading more of the file if needed.
    bool more() {
        while (pos_ == len_) {
            if (ended_) return false;
            long got = file_.read(buffer_, sizeof buffer_);
            if (got <= 0) {
                ended_ = true;
                return false;
            }
            pos_ = 0;
            len_ = platform::toText(buffer_, static_cast<std::size_t>(got), ended_);
        }
        return true;
    }

    platform::InputFile& file_;
    char buffer_[8192];
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    bool ended_ = false;  // no more text after the buffer's
};

// Appends text as a text-mode stream writes it: every LF becomes CR LF.
void appendText(std::string& out, const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\n') out += '\r';
        out += *p;
    }
}

}  // namespace

CMelkInf::CMelkInf()
    : items(new InfItem[kMaxItems]), itemCount(0), sectionCount(1), currentSection(0) {
    errorText[0] = '\0';
    std::memset(sectionNames, 0, sizeof sectionNames);
    Clear();
}

CMelkInf::~CMelkInf() { delete[] items; }

void CMelkInf::Clear() {
    std::memset(static_cast<void*>(items), 0, sizeof(InfItem) * kMaxItems);
    itemCount = 0;
    sectionCount = 1;
    // Left alone, currentSection could name a section that no
    // longer exists. The unnamed section always exists.
    currentSection = 0;
}

int CMelkInf::ParseLine(const char* piece) {
    if (piece == nullptr) return -1;

    if (piece[0] == '[') {
        const char* close = std::strchr(piece, ']');
        if (close == nullptr) return 1;
        std::size_t length = static_cast<std::size_t>(close - piece - 1);
        if (sectionCount >= kMaxSections || length > kMaxText) return -1;
        copyText(sectionNames[sectionCount], piece + 1, length);
        currentSection = sectionCount;
        ++sectionCount;
        return 0;
    }

    const char* equals = std::strchr(piece, '=');
    if (equals != nullptr) {
        std::size_t keyLength = static_cast<std::size_t>(equals - piece);
        const char* value = equals + 1;
        std::size_t valueLength = std::strcspn(value, "\n");
        if (itemCount >= kMaxItems || keyLength > kMaxText || valueLength > kMaxText) return -1;
        InfItem& item = items[itemCount];
        copyText(item.key, piece, keyLength);
        copyText(item.value, value, valueLength);
        item.section = currentSection;
        ++itemCount;
        return 0;
    }

    if (piece[0] == '\n') return 1;
    if (piece[0] == ';') return 0;
    return -1;
}

bool CMelkInf::Load(const char* path) {
    platform::InputFile file;
    if (file.open(path) != platform::OpenStatus::ok) {
        setText(errorText, kOpenMessage, orEmpty(path));
        return false;
    }
    Clear();

    PieceReader reader(file);
    char piece[kTextSize];
    // 64 bits: a file of billions of comment lines must not overflow the counter.
    long long lineNumber = 0;
    while (reader.next(piece) > 0) {
        ++lineNumber;
        if (ParseLine(piece) == -1) {
            char number[24];
            std::snprintf(number, sizeof number, "%lld", lineNumber);
            setText(errorText, kSyntaxMessage, path, number, piece);
            return true;
        }
    }
    return true;
}

bool CMelkInf::Save(const char* path) {
    std::string text;
    for (std::int32_t section = 0; section < sectionCount; ++section) {
        if (section > 0) {
            text += '[';
            appendText(text, sectionNames[section]);
            text += "]\r\n";
        }
        for (std::int32_t i = 0; i < itemCount; ++i) {
            if (items[i].section != section) continue;
            appendText(text, items[i].key);
            text += '=';
            appendText(text, items[i].value);
            text += "\r\n";
        }
    }

    const char* shown = orEmpty(path);
    platform::OutputFile out;
    // The settings live in the start folder, which may be read-only while the
    // file itself is writable: then it is rewritten in place.
    if (path == nullptr || path[0] == '\0' ||
        !out.open(path, platform::OutputFile::WhenFolderRefuses::rewriteInPlace)) {
        setText(errorText, kOpenMessage, shown);
        return false;
    }
    if (!out.write(text) || !out.commit()) {
        setText(errorText, kWriteMessage, shown);
        return false;
    }
    return true;
}

bool CMelkInf::GetString(char* out, const char* key) {
    key = orEmpty(key);
    if (out != nullptr) {
        for (std::int32_t i = 0; i < itemCount; ++i) {
            if (items[i].section == currentSection && std::strcmp(items[i].key, key) == 0) {
                std::memcpy(out, items[i].value, std::strlen(items[i].value) + 1);
                return true;
            }
        }
    }
    setText(errorText, kNotFoundMessage, key);
    return false;
}

bool CMelkInf::GetInt(std::int32_t* out, const char* key) {
    key = orEmpty(key);
    const InfItem* match = nullptr;
    if (out != nullptr) {
        for (std::int32_t i = 0; i < itemCount; ++i) {
            if (items[i].section == currentSection && std::strcmp(items[i].key, key) == 0) {
                match = &items[i];
                break;
            }
        }
    }
    if (match == nullptr) {
        setText(errorText, kNotFoundMessage, key);
        return false;
    }

    const char* p = match->value;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    } else if (*p == '+') {
        ++p;
    }
    // Unsigned arithmetic wraps modulo 2^32 as the settings format defines GetInt, without
    // undefined behaviour; the conversion to a signed 32-bit value is modular in C++20.
    std::uint32_t number = 0;
    for (; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            setText(errorText, kNotNumberMessage, key);
            return false;
        }
        number = number * 10u + static_cast<std::uint32_t>(*p - '0');
    }
    if (negative) number = 0u - number;
    *out = static_cast<std::int32_t>(number);
    return true;
}

bool CMelkInf::SetString(const char* key, const char* value) {
    key = orEmpty(key);
    value = orEmpty(value);
    std::size_t keyLength = std::strlen(key);
    std::size_t valueLength = std::strlen(value);
    if (keyLength > kMaxText || valueLength > kMaxText) {
        setText(errorText, "%s", kTooLongMessage);
        return false;
    }

    for (std::int32_t i = 0; i < itemCount; ++i) {
        if (std::strcmp(items[i].key, key) == 0) {
            copyText(items[i].value, value, valueLength);
            items[i].section = currentSection;
            return true;
        }
    }

    if (itemCount >= kMaxItems) {
        setText(errorText, kTooManyMessage, key);
        return false;
    }
    InfItem& item = items[itemCount];
    copyText(item.key, key, keyLength);
    copyText(item.value, value, valueLength);
    item.section = currentSection;
    ++itemCount;
    return false;
}

bool CMelkInf::SetInt(const char* key, std::int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    return SetString(key, text);
}

}  // namespace kwelt
