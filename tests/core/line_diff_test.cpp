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

// Texts on which the exact search costs O((N+M)·D) with D near N: few
// distinct lines differing everywhere, and neighbouring lines swapped
// throughout (with one line repeated, so that the search cannot leave them
// out). Past a budget of exact work each split stops after a bounded number
// of edits, so the work done is the budget plus a bounded amount per line,
// and the script stays valid and close to the shortest.
struct CostlyCase {
    const char* name;
    std::vector<LineId> a, b;
};

void PrintTo(const CostlyCase& c, std::ostream* os) { *os << c.name; }

CostlyCase randomBraces(std::size_t n) {
    std::mt19937 rng(5);
    CostlyCase c{"RandomBracesAndBlanks", std::vector<LineId>(n), std::vector<LineId>(n)};
    for (LineId& x : c.a) x = rng() % 2;
    for (LineId& x : c.b) x = rng() % 2;
    return c;
}

CostlyCase swappedNeighbours(std::size_t n) {
    CostlyCase c{"NeighboursSwapped", std::vector<LineId>(n), {}};
    for (std::size_t i = 0; i < n; ++i) c.a[i] = i % 1000 == 0 ? 0 : i;
    c.b = c.a;
    for (std::size_t i = 0; i + 1 < n; i += 2) std::swap(c.b[i], c.b[i + 1]);
    return c;
}

class ShortestEditBound : public ::testing::TestWithParam<CostlyCase> {};

TEST_P(ShortestEditBound, WorkPastTheBudgetGrowsWithTheLinesNotTheirSquare) {
    const CostlyCase& c = GetParam();
    kwelt::EditLimits limits;
    limits.exactWork = 1'000'000;
    const kwelt::EditMarks marks = kwelt::shortestEdit(c.a, c.b, idBound(c.a, c.b), limits);
    const std::uint64_t lines = c.a.size() + c.b.size();
    // A split explores at most max(256, the square root of the lines rounded
    // up to a power of two) edits once past the budget: 512 here.
    const std::uint64_t splitCost = 512;
    EXPECT_LE(marks.work, limits.exactWork + 2 * lines * splitCost);
    EXPECT_FALSE(marks.shortest);
    std::vector<LineId> keptA, keptB;
    for (std::size_t i = 0; i < c.a.size(); ++i)
        if (!marks.deleted[i]) keptA.push_back(c.a[i]);
    for (std::size_t j = 0; j < c.b.size(); ++j)
        if (!marks.added[j]) keptB.push_back(c.b[j]);
    EXPECT_TRUE(keptA == keptB) << "the kept lines are not common to both sides";
}

INSTANTIATE_TEST_SUITE_P(Shapes, ShortestEditBound,
                         ::testing::Values(randomBraces(20000), swappedNeighbours(50000)),
                         [](const auto& p) { return std::string(p.param.name); });

// Where the budget does run out, the script is still within a few per cent
// of the shortest (small texts and a tiny budget, so the textbook programme
// can say what the shortest is).
TEST(ShortestEditBound, NearShortestPastTheBudget) {
    std::mt19937 rng(11);
    for (int k = 0; k < 20; ++k) {
        std::vector<LineId> a(3000), b(3000);
        for (LineId& x : a) x = rng() % 3;
        for (LineId& x : b) x = rng() % 3;
        kwelt::EditLimits limits;
        limits.exactWork = 1000;
        limits.minSplitCost = 16;
        const kwelt::EditMarks marks = kwelt::shortestEdit(a, b, 3, limits);
        std::vector<LineId> keptA, keptB;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!marks.deleted[i]) keptA.push_back(a[i]);
        for (std::size_t j = 0; j < b.size(); ++j)
            if (!marks.added[j]) keptB.push_back(b[j]);
        ASSERT_TRUE(keptA == keptB) << "pair " << k;
        const std::size_t shortest = a.size() + b.size() - 2 * lcsLength(a, b);
        const std::size_t edits = a.size() + b.size() - 2 * keptA.size();
        EXPECT_GE(edits, shortest);
        EXPECT_LE(edits, shortest + shortest / 10) << "pair " << k;
    }
}

// The ordinary case stays exact: a tenth of 20,000 lines edited is well
// within the budget.
TEST(ShortestEditBound, OrdinaryEditsStayShortest) {
    std::mt19937 rng(3);
    std::vector<LineId> a(20000);
    for (LineId& x : a) x = rng() % 500;
    std::vector<LineId> b = a;
    for (int e = 0; e < 2000; ++e) b[rng() % b.size()] = rng() % 500;
    const kwelt::EditMarks marks = kwelt::shortestEdit(a, b, 500);
    EXPECT_TRUE(marks.shortest);
    EXPECT_LT(marks.work, kwelt::EditLimits{}.exactWork / 10);
}

}  // namespace
