// How much room a repository's objects take on disk: what bounds the files a
// program keeps about the repository (the history's cache).
#pragma once

#include <cstdint>
#include <string>

namespace kwelt::platform {

// The bytes of the object files of the repository whose git folder is
// `gitFolder` (a linked work tree's leads to the common one): its packs and
// loose objects, and those of the object folders its alternates name, as
// git follows them (five deep), each folder once. Counting stops once
// `enough` is reached, so the answer is the whole sum or at least `enough`.
// Folders that cannot be read count nothing.
std::uint64_t objectStoreBytes(const std::string& gitFolder, std::uint64_t enough);

}  // namespace kwelt::platform
