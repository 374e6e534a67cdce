// The product's name, version and maker, as the About box, the application
// object, the desktop entry and the AppStream metadata carry them.
#pragma once

namespace kwelt {

inline constexpr char kProductName[] = "Kwelt-Strandel";
inline constexpr char kInternalName[] = "Kwelt";
inline constexpr char kFileDescription[] = "C/C++ソース・ヘッダファイルカウンター";
inline constexpr char kFileVersion[] = KWELT_VERSION;             // "1.1.0.7"
inline constexpr char kProductVersion[] = KWELT_DISPLAY_VERSION;  // "1.10"
inline constexpr char kCopyright[] = "Copyright (C) 2026 Kwelt-Strandel";
inline constexpr char kWebAddress[] = "https://kwelt.example.org/";

}  // namespace kwelt
