// The memory a diff's jobs hold together, by the bytes they hold: every
// allocation of this program is counted (operator new replaced below), so
// the peak is what the jobs really held, not an estimate and not a timing.
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "analysis/diff.h"
#include "support/files.h"

namespace {

std::atomic<std::int64_t> liveBytes{0};
std::atomic<std::int64_t> peakBytes{0};

void* counted(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    const std::int64_t now = liveBytes.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p))) +
                             static_cast<std::int64_t>(malloc_usable_size(p));
    for (std::int64_t peak = peakBytes.load();
         now > peak && !peakBytes.compare_exchange_weak(peak, now);) {
    }
    return p;
}

void uncounted(void* p) {
    if (p == nullptr) return;
    liveBytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }

namespace {

// Eight pairs of unrelated files of some 1.5 MB each, compared at once by
// eight jobs: the budget keeps what they hold together near what one job
// holds, where without it each job holds a pair of its own.
TEST(DiffMemoryBudget, ManyJobsHoldAboutWhatOneHolds) {
    kwelt::test::TempTree dir("kwelt-diff-memory");
    dir.folder("old");
    dir.folder("new");
    std::vector<std::string> oldPaths, newPaths;
    for (int f = 0; f < 8; ++f) {
        std::string oldText, newText;
        for (int i = 0; i < 60000; ++i) {
            oldText += "int old_" + std::to_string(f) + "_" + std::to_string(i) + " = 1;\n";
            newText += "int new_" + std::to_string(f) + "_" + std::to_string(i) + " = 2;\n";
        }
        const std::string name = "f" + std::to_string(f) + ".c";
        kwelt::test::writeAll(dir / ("old/" + name), oldText);
        kwelt::test::writeAll(dir / ("new/" + name), newText);
        oldPaths.push_back(dir / ("old/" + name));
        newPaths.push_back(dir / ("new/" + name));
    }
    struct Run {
        std::int64_t peak;  // bytes really held at most, above those before the run
        std::uint64_t mostHeld;
        kwelt::DiffCounts sums;
    };
    const auto run = [&](unsigned jobs, std::uint64_t budget) {
        kwelt::DiffOptions options;
        options.jobs = jobs;
        options.memoryBudget = budget;
        const std::int64_t before = liveBytes.load();
        peakBytes.store(before);
        kwelt::DiffResult r =
            kwelt::diffPathLists(dir / "old", oldPaths, dir / "new", newPaths, options);
        return Run{peakBytes.load() - before, r.mostHeld, r.sums};
    };
    const Run one = run(1, kwelt::DiffOptions{}.memoryBudget);
    const Run unbounded = run(8, ~std::uint64_t{0});
    const Run twoPairs = run(8, 2 * one.mostHeld);
    const Run tight = run(8, 1);  // every pair alone
    for (const Run* r : {&unbounded, &twoPairs, &tight}) EXPECT_EQ(r->sums, one.sums);
    EXPECT_EQ(one.sums.changed.totalLines, 8 * 60000);  // unrelated: every line changed

    // Without a budget eight jobs hold several pairs at once: the measure
    // sees what the jobs hold together.
    ASSERT_GT(one.peak, 0);
    EXPECT_GT(unbounded.peak, 4 * one.peak) << "one pair " << one.peak;
    // With a budget of one pair, eight jobs hold what one holds; of two
    // pairs, about twice that.
    EXPECT_LT(tight.peak, one.peak + one.peak / 2) << "one pair " << one.peak;
    EXPECT_LT(twoPairs.peak, 3 * one.peak) << "one pair " << one.peak;
    // The budget's own count stays within it, but for a pair alone.
    EXPECT_LE(twoPairs.mostHeld, 2 * one.mostHeld);
    EXPECT_EQ(tight.mostHeld, one.mostHeld);
}

}  // namespace
