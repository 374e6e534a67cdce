// The memory a diff's jobs hold together, by the bytes they hold: every
// allocation of this program is counted (operator new replaced below), so
// the peak is what the jobs really held, not an estimate. Eight pairs of
// unrelated files of some 1.5 MB each, compared at once by eight jobs under
// no budget, a budget of two pairs and one of a single pair, beside one job.
// The peaks depend on how the jobs take turns, so they are figures for
// `make bench`, not a test.

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "analysis/diff.h"
#include "support/unrelated_pairs.h"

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

struct Run {
    std::int64_t peak;  // bytes really held at most, above those before the run
    std::uint64_t mostHeld;
    kwelt::DiffCounts sums;
};

}  // namespace

int main() {
    kwelt::test::TempTree dir("kwelt-diff-memory");
    const auto [oldPaths, newPaths] = kwelt::test::writeUnrelatedPairs(dir, 8, 60000);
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
    const Run tight = run(8, 1);
    bool same = true;
    for (const Run* r : {&unbounded, &twoPairs, &tight}) same = same && r->sums == one.sums;
    const auto line = [&](const char* name, const Run& r) {
        std::printf("diff-memory %-10s peak %8.1f MiB  %.2fx one job  (budget's book %.1f MiB)\n",
                    name, static_cast<double>(r.peak) / (1 << 20),
                    static_cast<double>(r.peak) / static_cast<double>(one.peak),
                    static_cast<double>(r.mostHeld) / (1 << 20));
    };
    line("one-job", one);
    line("unbounded", unbounded);
    line("two-pairs", twoPairs);
    line("one-pair", tight);
    // What the budget is for: about what one job holds, twice that for two
    // pairs, and several pairs without it.
    const bool met = tight.peak < one.peak + one.peak / 2 && twoPairs.peak < 3 * one.peak;
    std::printf("diff-memory rows %s, budget targets %s\n", same ? "equal" : "DIFFER",
                met ? "met" : "MISSED");
    return same ? 0 : 1;
}
