// The shortest edit script: valid (what it keeps is common to both sides, in
// order) and minimal (deleted + added equals n + m - 2 * LCS from the
// textbook dynamic programme), on random sequences rich in repeated lines,
// where heuristics of diff tools give longer scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "analysis/line_diff.h"

namespace {

using kwelt::LineId;

std::size_t lcsLength(const std::vector<LineId>& a, const std::vector<LineId>& b) {
    std::vector<std::size_t> row(b.size() + 1, 0), prev(b.size() + 1, 0);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::swap(row, prev);
        for (std::size_t j = 1; j <= b.size(); ++j) {
            row[j] = a[i - 1] == b[j - 1] ? prev[j - 1] + 1 : std::max(prev[j], row[j - 1]);
        }
    }
    return row[b.size()];
}

std::size_t idBound(const std::vector<LineId>& a, const std::vector<LineId>& b) {
    LineId top = 0;
    for (LineId x : a) top = std::max(top, x);
    for (LineId x : b) top = std::max(top, x);
    return top + 1;
}

// Checks one pair; returns the script's length.
std::size_t checkScript(const std::vector<LineId>& a, const std::vector<LineId>& b) {
    const kwelt::EditMarks marks = kwelt::shortestEdit(a, b, idBound(a, b));
    EXPECT_EQ(marks.deleted.size(), a.size());
    EXPECT_EQ(marks.added.size(), b.size());
    std::vector<LineId> keptA, keptB;
    std::size_t edits = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (marks.deleted[i])
            ++edits;
        else
            keptA.push_back(a[i]);
    }
    for (std::size_t j = 0; j < b.size(); ++j) {
        if (marks.added[j])
            ++edits;
        else
            keptB.push_back(b[j]);
    }
    EXPECT_EQ(keptA, keptB) << "the kept lines are not common to both sides";
    EXPECT_EQ(edits, a.size() + b.size() - 2 * lcsLength(a, b)) << "not a shortest script";
    return edits;
}

TEST(ShortestEdit, SmallCasesByHand) {
    using V = std::vector<LineId>;
    EXPECT_EQ(checkScript({}, {}), 0u);
    EXPECT_EQ(checkScript({1, 2, 3}, {}), 3u);
    EXPECT_EQ(checkScript({}, {1, 2}), 2u);
    EXPECT_EQ(checkScript({1, 2, 3}, {1, 2, 3}), 0u);
    EXPECT_EQ(checkScript({1, 2, 3}, {1, 4, 3}), 2u);
    EXPECT_EQ(checkScript({0, 1, 2, 0, 1, 0}, {2, 0, 1, 0, 0, 2}),
              4u);  // Myers' abcabba / cbabac shape
    EXPECT_EQ(checkScript(V{1, 2, 3, 4, 5}, V{5, 4, 3, 2, 1}), 8u);
}

struct Shape {
    const char* name;
    LineId alphabet;     // distinct lines to draw from
    std::size_t maxLen;  // per side
    int pairs;
};

class ShortestEditRandom : public ::testing::TestWithParam<Shape> {};

// Independent random pairs, and pairs where the new side is an edit of the
// old one (the common case of a changed file).
TEST_P(ShortestEditRandom, MinimalOnRandomPairs) {
    const Shape& s = GetParam();
    std::mt19937 rng(1309);
    std::uniform_int_distribution<LineId> line(0, s.alphabet - 1);
    std::uniform_int_distribution<std::size_t> len(0, s.maxLen);
    for (int k = 0; k < s.pairs; ++k) {
        std::vector<LineId> a(len(rng)), b;
        for (LineId& x : a) x = line(rng);
        if (k % 2 == 0) {
            b.resize(len(rng));
            for (LineId& x : b) x = line(rng);
        } else {
            b = a;
            const std::size_t edits = len(rng) / 4 + 1;
            for (std::size_t e = 0; e < edits; ++e) {
                const std::size_t at = b.empty() ? 0 : rng() % (b.size() + 1);
                switch (rng() % 3) {
                    case 0: b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), line(rng)); break;
                    case 1:
                        if (at < b.size()) b.erase(b.begin() + static_cast<std::ptrdiff_t>(at));
                        break;
                    default:
                        if (at < b.size()) b[at] = line(rng);
                        break;
                }
            }
        }
        checkScript(a, b);
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "pair " << k;
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ShortestEditRandom,
                         ::testing::Values(Shape{"TwoLines", 2, 40, 3000},
                                           Shape{"FewLines", 4, 60, 3000},
                                           Shape{"ManyLines", 50, 80, 2000},
                                           Shape{"Long", 6, 600, 60}),
                         [](const auto& p) { return std::string(p.param.name); });

// Lines found on one side only leave the search, whatever their number.
TEST(ShortestEdit, DisjointSidesAreAllEdits) {
    std::vector<LineId> a(200000), b(150000);
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<LineId>(i);
    for (std::size_t j = 0; j < b.size(); ++j) b[j] = static_cast<LineId>(a.size() + j);
    const kwelt::EditMarks marks = kwelt::shortestEdit(a, b, a.size() + b.size());
    EXPECT_EQ(std::count(marks.deleted.begin(), marks.deleted.end(), 1), 200000);
    EXPECT_EQ(std::count(marks.added.begin(), marks.added.end(), 1), 150000);
}

}  // namespace
