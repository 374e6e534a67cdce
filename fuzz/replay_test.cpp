// Replays a fuzz target's checked-in corpus as an ordinary test, so that every
// input that once found a fault, and the seeds, are run by the test suite with
// any compiler.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_check.h"

namespace kwelt::fuzz {

void failed(const char* property, const std::string& detail) {
    ADD_FAILURE() << "property failed: " << property << "\n" << detail;
}

}  // namespace kwelt::fuzz

namespace {

TEST(FuzzCorpus, EveryInputKeepsEveryProperty) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(KWELT_FUZZ_CORPUS)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty()) << "no corpus in " << KWELT_FUZZ_CORPUS;
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
}

}  // namespace
