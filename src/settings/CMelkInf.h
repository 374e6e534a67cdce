// CMelkInf: the settings store, a fixed-capacity table of sectioned key/value
// items, read from and written to the program's settings file ("Kwelt.inf").
// Qt-free; every text is a NUL-terminated byte string,
// compared and copied byte by byte, never decoded.
//
// File format, as Save writes it: the unnamed section's items ("key=value"),
// then for each named section in section order its header ("[name]") and its
// items, items in item order, every line ended by CR LF. As Load reads it: every
// CR is dropped, a byte 0x1A ends the data, and the data is cut into pieces that
// end after a LF, after 254 bytes, or at the end; each piece is classified by
// ParseLine.
//
// Choices of ours at the edges of the format:
// - Clear makes the unnamed section current (as in a new store), so the current
//   section always exists and a second Load starts like the first.
// - ParseLine refuses (-1) a header when 128 sections are in use, an item when
//   128 items are in use, and a name, key or value of more than 255 bytes (a
//   piece from a file never has one). So Load stops at the 129th item or the
//   128th header exactly as at a syntax error: it returns true, errorText holds
//   the syntax message naming that piece, and the store keeps what came before.
// - SetString and SetInt refuse, leaving the store unchanged and returning
//   false, a key or a value of more than 255 bytes (errorText: "指定された
//   アイテムのデータ長が255文字を超えました。") and a new key when all 128 items
//   are in use (errorText: "アイテム[key]を追加出来ません。アイテムは128個までです。").
// - A failure text longer than 255 bytes is cut to its first 255 bytes.
// - A null key or value counts as the empty text; a null output pointer makes
//   GetString and GetInt fail with the not-found message.
// Where the plain format would lose data:
// - Save writes through platform::OutputFile: a temporary file beside the target
//   renamed over it once complete, so a failure never leaves a truncated file.
//   A failed write, sync, close or rename returns false with errorText
//   "ファイル[path]に書き込めません。"; a target that cannot be created (missing
//   folder, no permission on the folder) gives the open message.
// - Load opens regular files only (a FIFO or device gives the open message and
//   never blocks); a read error ends the data like the end of the file.
#pragma once

#include <cstdint>

namespace kwelt {

class CMelkInf {
public:
    static constexpr int kMaxItems = 128;
    static constexpr int kMaxSections = 128;  // the unnamed section included
    static constexpr int kTextSize = 256;     // 255 bytes of text plus NUL
    static constexpr int kMaxPiece = 254;     // Load reads pieces of at most this many bytes

    struct InfItem {
        std::int32_t section;
        char key[kTextSize];
        char value[kTextSize];
    };

    CMelkInf();
    ~CMelkInf();
    CMelkInf(const CMelkInf&) = delete;
    CMelkInf& operator=(const CMelkInf&) = delete;

    // No items, only the unnamed section, which becomes current.
    void Clear();
    // -1 syntax error (or null, or a piece the store cannot hold), 0 header, item
    // or comment taken, 1 piece ignored.
    int ParseLine(const char* piece);
    // False only when the file cannot be opened (the store is then unchanged).
    virtual bool Load(const char* path);
    // False when the file cannot be created or fully written; the old file is
    // then left as it was. Never changes the store.
    virtual bool Save(const char* path);
    // `out` must hold at least kTextSize bytes. Searches the current section.
    bool GetString(char* out, const char* key);
    bool GetInt(std::int32_t* out, const char* key);
    // True when an existing item (of any section) was changed and moved into the
    // current section, false when a new item was added or the call was refused.
    bool SetString(const char* key, const char* value);
    bool SetInt(const char* key, std::int32_t value);

    const char* ErrorText() const { return errorText; }
    int ItemCount() const { return itemCount; }
    int SectionCount() const { return sectionCount; }
    int CurrentSection() const { return currentSection; }
    const InfItem& Item(int i) const { return items[i]; }
    const char* SectionName(int i) const { return sectionNames[i]; }

private:
    InfItem* items;
    std::int32_t itemCount;
    std::int32_t sectionCount;
    std::int32_t currentSection;
    char errorText[kTextSize];
    char sectionNames[kMaxSections][kTextSize];
};

}  // namespace kwelt
