// The memory budget the jobs of one diff share: its admission rule over a
// table of books, then scripted turns of real holds on threads whose outcome
// does not depend on how the threads are scheduled. What the jobs really hold
// at their peak is measured by bench/diff_memory.cpp (make bench).
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "analysis/diff.h"
#include "analysis/memory_budget.h"
#include "support/unrelated_pairs.h"

namespace {

using kwelt::MemoryBudget;

struct Case {
    const char* what;
    MemoryBudget::Book book;
    std::uint64_t held, bytes;
    bool admitted;
};

TEST(DiffMemoryBudget, AdmissionRule) {
    const Case cases[] = {
        // A row's first take.
        {"fits an empty budget", {100, 0, 0, 0}, 0, 40, true},
        {"larger than the whole budget, alone", {100, 0, 0, 0}, 0, 500, true},
        {"larger than the whole budget, beside another", {100, 10, 1, 0}, 0, 500, false},
        {"fits beside the others", {100, 60, 1, 0}, 0, 40, true},
        {"one byte past the budget", {100, 60, 1, 0}, 0, 41, false},
        {"fits, but a row waits to grow", {100, 60, 2, 1}, 0, 10, false},
        // A holding row's growth.
        {"growth that fits", {100, 60, 2, 1}, 20, 40, true},
        {"growth past the budget beside others", {100, 60, 2, 1}, 20, 41, false},
        {"growth past the budget, alone", {100, 60, 1, 1}, 60, 500, true},
        {"every holder waits to grow: this one goes", {100, 90, 2, 2}, 50, 30, true},
        {"three holders, two wait to grow", {100, 90, 3, 2}, 50, 30, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MemoryBudget::admits(c.book, c.held, c.bytes), c.admitted) << c.what;
}

// Spins until the budget's book says `ready`; the rule, not the timing, then
// decides what the waiting thread may do.
template <typename Ready>
void awaitBook(const MemoryBudget& budget, Ready ready) {
    while (!ready(budget.book())) std::this_thread::yield();
}

TEST(DiffMemoryBudget, ARowThatDoesNotFitWaitsForTheBytesGivenBack) {
    MemoryBudget budget(100);
    std::atomic<bool> secondTook{false};
    std::thread second;
    {
        MemoryBudget::Hold first(budget);
        first.take(60);
        second = std::thread([&] {
            MemoryBudget::Hold hold(budget);
            hold.take(50);
            secondTook = true;
        });
        // Whenever the second row asks, 60 + 50 does not fit: it cannot
        // have taken while the first holds.
        EXPECT_FALSE(secondTook.load());
        EXPECT_EQ(budget.book().inUse, 60u);
    }
    second.join();
    EXPECT_TRUE(secondTook.load());
    EXPECT_EQ(budget.peak(), 60u);
    EXPECT_EQ(budget.book().inUse, 0u);
    EXPECT_EQ(budget.book().holders, 0u);
}

TEST(DiffMemoryBudget, RowsThatAllWaitToGrowLetOneGoOn) {
    MemoryBudget budget(100);
    MemoryBudget::Hold a(budget);
    std::optional<MemoryBudget::Hold> b(std::in_place, budget);
    a.take(60);
    b->take(40);
    std::thread grower([&] { a.take(30); });  // 130 > 100: waits
    awaitBook(budget, [](const MemoryBudget::Book& book) { return book.growing == 1; });
    EXPECT_EQ(budget.book().inUse, 100u);
    // Every holder now waits to grow: the second goes on past the budget
    // rather than both waiting for ever.
    b->take(30);
    EXPECT_EQ(b->held(), 70u);
    EXPECT_EQ(budget.book().growing, 1u);  // the first still waits
    // It goes once the second row's bytes come back.
    b.reset();
    grower.join();
    EXPECT_EQ(a.held(), 90u);
    EXPECT_EQ(budget.peak(), 130u);
}

TEST(DiffMemoryBudget, ANewRowLetsAGrowingRowGoFirst) {
    MemoryBudget budget(100);
    MemoryBudget::Hold a(budget);
    std::optional<MemoryBudget::Hold> b(std::in_place, budget);
    a.take(50);
    b->take(30);
    std::atomic<bool> newcomerTook{false};
    std::thread grower([&] { a.take(40); });  // 120 > 100: waits for b
    awaitBook(budget, [](const MemoryBudget::Book& book) { return book.growing == 1; });
    std::thread newcomer([&] {
        MemoryBudget::Hold c(budget);
        c.take(10);  // fits (90), but a row waits to grow
        newcomerTook = true;
    });
    // Whenever the newcomer asks, a row waits to grow: it cannot have taken.
    EXPECT_FALSE(newcomerTook.load());
    // b's 30 back: a grows to 90, and only then the newcomer's 10 fits.
    b.reset();
    grower.join();
    newcomer.join();
    EXPECT_TRUE(newcomerTook.load());
    EXPECT_EQ(budget.peak(), 100u);
}

// Eight pairs of unrelated files compared by eight jobs under budgets from
// none to one pair: the rows are the same, and the budget's own book never
// holds more than the budget allows (a pair that needs more goes alone).
TEST(DiffMemoryBudget, BudgetsChangeNoRowAndBoundTheBook) {
    kwelt::test::TempTree dir("kwelt-diff-memory");
    const auto [oldPaths, newPaths] = kwelt::test::writeUnrelatedPairs(dir, 8, 6000);
    const auto run = [&](unsigned jobs, std::uint64_t budget) {
        kwelt::DiffOptions options;
        options.jobs = jobs;
        options.memoryBudget = budget;
        return kwelt::diffPathLists(dir / "old", oldPaths, dir / "new", newPaths, options);
    };
    const kwelt::DiffResult one = run(1, kwelt::DiffOptions{}.memoryBudget);
    const kwelt::DiffResult twoPairs = run(8, 2 * one.mostHeld);
    const kwelt::DiffResult tight = run(8, 1);  // every pair alone
    const kwelt::DiffResult unbounded = run(8, ~std::uint64_t{0});
    EXPECT_EQ(one.sums.changed.totalLines, 8 * 6000);  // unrelated: every line changed
    for (const kwelt::DiffResult* r : {&twoPairs, &tight, &unbounded}) {
        EXPECT_EQ(r->sums, one.sums);
        ASSERT_EQ(r->rows.size(), one.rows.size());
        for (std::size_t i = 0; i < one.rows.size(); ++i)
            EXPECT_EQ(r->rows[i].counts, one.rows[i].counts) << i;
    }
    EXPECT_GT(one.mostHeld, 0u);
    EXPECT_EQ(tight.mostHeld, one.mostHeld);
    EXPECT_LE(twoPairs.mostHeld, 2 * one.mostHeld);
}

}  // namespace
