// CMelkInf: the settings store, a fixed-capacity table of sectioned key/value
// items, read from and written to the program's settings file ("Kwelt.inf").
#pragma once

#include <cstdint>

namespace kwelt {

class CMelkInf {
public:
    static constexpr int kMaxItems = 128;
    static constexpr int kMaxSections = 128;  // the unnamed section included
    static constexpr int kTextSize = 256;     // 255 bytes of text plus NUL

    struct InfItem {
        std::int32_t section;
        char key[kTextSize];
        char value[kTextSize];
    };

    CMelkInf();
    ~CMelkInf();
    CMelkInf(const CMelkInf&) = delete;
    CMelkInf& operator=(const CMelkInf&) = delete;

    void Clear();
    // -1 syntax error (or null), 0 header/item/comment taken, 1 piece ignored.
    int ParseLine(const char* piece);
    virtual bool Load(const char* path);
    virtual bool Save(const char* path);
    // `out` must hold at least kTextSize bytes.
    bool GetString(char* out, const char* key);
    bool GetInt(std::int32_t* out, const char* key);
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
