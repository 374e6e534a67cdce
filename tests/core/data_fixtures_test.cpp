// The fixtures under tests/data: each one's first line states the counts the
// whole file must give, so that adding a case is adding a file. Counted as
// the program counts a path, through CVornAnalyze and the file reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "count/CVornAnalyze.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> fixtureNames() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(KWELT_TEST_DATA, error))
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// "// counts: total 5, effective 2, comment 1, macro 1, blank 1"
bool statedCounts(const std::string& path, kwelt::LineCounts& counts) {
    std::ifstream in(path, std::ios::binary);
    std::string first;
    std::getline(in, first);
    long long t, e, c, m, b;
    if (std::sscanf(first.c_str(),
                    "// counts: total %lld, effective %lld, comment %lld, macro %lld, blank %lld",
                    &t, &e, &c, &m, &b) != 5)
        return false;
    counts = kwelt::LineCounts{t, e, c, m, b};
    return true;
}

class DataFixtureTest : public testing::TestWithParam<std::string> {};

TEST_P(DataFixtureTest, CountsAreWhatItsFirstLineStates) {
    const std::string path = std::string(KWELT_TEST_DATA) + "/" + GetParam();
    kwelt::LineCounts expected;
    ASSERT_TRUE(statedCounts(path, expected)) << "the first line must read \"// counts: total N, "
                                                 "effective N, comment N, macro N, blank N\"";
    kwelt::CVornAnalyze analyzer;
    ASSERT_TRUE(analyzer.SetFileName(path.c_str()));
    EXPECT_EQ(analyzer.Analyze(), expected);
}

INSTANTIATE_TEST_SUITE_P(Data, DataFixtureTest, testing::ValuesIn(fixtureNames()),
                         [](const testing::TestParamInfo<std::string>& row) {
                             std::string name = row.param;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// A wrong folder would otherwise pass with no fixture at all.
TEST(DataFixtureFolderTest, HoldsFixtures) {
    EXPECT_FALSE(fixtureNames().empty()) << KWELT_TEST_DATA;
}

}  // namespace
