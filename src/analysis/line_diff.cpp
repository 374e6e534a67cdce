#include "analysis/line_diff.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace kwelt {

namespace {

// The search proper, over two sequences in which every id occurs on both
// sides or not at all (the caller has marked the others).
class MiddleSnakeSearch {
public:
    MiddleSnakeSearch(const LineId* a, std::ptrdiff_t n, const LineId* b, std::ptrdiff_t m,
                      std::uint8_t* deleted, std::uint8_t* added, const EditLimits& limits)
        : a_(a),
          b_(b),
          deleted_(deleted),
          added_(added),
          forward_(static_cast<std::size_t>(n + m + 3)),
          backward_(static_cast<std::size_t>(n + m + 3)),
          kf_(forward_.data() + m + 1),
          kb_(backward_.data() + m + 1),
          exactWork_(limits.exactWork),
          splitCost_(std::max(limits.minSplitCost, rootOf(n + m + 3))) {}

    std::uint64_t work() const { return work_; }
    bool cutShort() const { return cutShort_; }

    // Marks the edits that turn a[off1, lim1) into b[off2, lim2).
    void compare(std::ptrdiff_t off1, std::ptrdiff_t lim1, std::ptrdiff_t off2,
                 std::ptrdiff_t lim2) {
        for (;;) {
            while (off1 < lim1 && off2 < lim2 && a_[off1] == b_[off2]) ++off1, ++off2;
            while (off1 < lim1 && off2 < lim2 && a_[lim1 - 1] == b_[lim2 - 1]) --lim1, --lim2;
            if (off1 == lim1) {
                for (std::ptrdiff_t j = off2; j < lim2; ++j) added_[j] = 1;
                return;
            }
            if (off2 == lim2) {
                for (std::ptrdiff_t i = off1; i < lim1; ++i) deleted_[i] = 1;
                return;
            }
            // Each half holds at most half the edits, so the recursion is
            // O(log D) deep; the second half is taken by the loop.
            const Point mid = split(off1, lim1, off2, lim2);
            compare(off1, mid.i1, off2, mid.i2);
            off1 = mid.i1;
            off2 = mid.i2;
        }
    }

private:
    struct Point {
        std::ptrdiff_t i1, i2;
    };

    // A point on a shortest path from (off1, off2) to (lim1, lim2) where the
    // furthest-reaching forward and backward paths of D/2 edits meet. Diagonal
    // d holds the points with i1 - i2 == d; kf_[d] / kb_[d] is the furthest
    // i1 reached on it going forward / backward.
    // Past the budget of exact work, a split that has spent splitCost_ edits
    // without the two paths meeting settles for the furthest point either has
    // reached, as xdiff does: each split then costs O((N+M)·splitCost_) and
    // the script stays a valid one, close to the shortest.
    static std::ptrdiff_t rootOf(std::ptrdiff_t x) {
        std::ptrdiff_t r = 1;
        while (r * r < x) r *= 2;  // a power of two at or above the square root
        return r;
    }

    Point furthestReached(std::ptrdiff_t off1, std::ptrdiff_t lim1, std::ptrdiff_t off2,
                          std::ptrdiff_t lim2, std::ptrdiff_t fmin, std::ptrdiff_t fmax,
                          std::ptrdiff_t bmin, std::ptrdiff_t bmax) const {
        std::ptrdiff_t fbest = -1, fbest1 = -1;
        for (std::ptrdiff_t d = fmax; d >= fmin; d -= 2) {
            std::ptrdiff_t i1 = std::min(kf_[d], lim1);
            std::ptrdiff_t i2 = i1 - d;
            if (lim2 < i2) i1 = lim2 + d, i2 = lim2;
            if (fbest < i1 + i2) fbest = i1 + i2, fbest1 = i1;
        }
        std::ptrdiff_t bbest = std::numeric_limits<std::ptrdiff_t>::max(), bbest1 = -1;
        for (std::ptrdiff_t d = bmax; d >= bmin; d -= 2) {
            std::ptrdiff_t i1 = std::max(off1, kb_[d]);
            std::ptrdiff_t i2 = i1 - d;
            if (i2 < off2) i1 = off2 + d, i2 = off2;
            if (i1 + i2 < bbest) bbest = i1 + i2, bbest1 = i1;
        }
        const Point forward{fbest1, fbest - fbest1};
        const Point backward{bbest1, bbest - bbest1};
        // The split must leave two smaller boxes, or the search would not end.
        auto inside = [&](Point p) {
            return !(p.i1 == off1 && p.i2 == off2) && !(p.i1 == lim1 && p.i2 == lim2);
        };
        const bool forwardFurther = (lim1 + lim2) - bbest < fbest - (off1 + off2);
        if (forwardFurther && inside(forward)) return forward;
        if (inside(backward)) return backward;
        if (inside(forward)) return forward;
        return {-1, -1};
    }

    Point split(std::ptrdiff_t off1, std::ptrdiff_t lim1, std::ptrdiff_t off2,
                std::ptrdiff_t lim2) {
        constexpr std::ptrdiff_t kFar = std::numeric_limits<std::ptrdiff_t>::max();
        std::ptrdiff_t* const kf = kf_;
        std::ptrdiff_t* const kb = kb_;
        const std::ptrdiff_t dmin = off1 - lim2;
        const std::ptrdiff_t dmax = lim1 - off2;
        const std::ptrdiff_t fmid = off1 - off2;
        const std::ptrdiff_t bmid = lim1 - lim2;
        const bool odd = ((fmid - bmid) & 1) != 0;
        std::ptrdiff_t fmin = fmid, fmax = fmid, bmin = bmid, bmax = bmid;
        kf[fmid] = off1;
        kb[bmid] = lim1;
        for (std::ptrdiff_t cost = 1;; ++cost) {
            if (work_ > exactWork_ && cost > splitCost_) {
                const Point p = furthestReached(off1, lim1, off2, lim2, fmin, fmax, bmin, bmax);
                if (p.i1 >= 0) {
                    cutShort_ = true;
                    return p;
                }
            }
            // One more edit forward; diagonals outside the box are walled off.
            if (fmin > dmin) {
                kf[--fmin - 1] = -1;
            } else {
                ++fmin;
            }
            if (fmax < dmax) {
                kf[++fmax + 1] = -1;
            } else {
                --fmax;
            }
            for (std::ptrdiff_t d = fmax; d >= fmin; d -= 2) {
                std::ptrdiff_t i1 = kf[d - 1] >= kf[d + 1] ? kf[d - 1] + 1 : kf[d + 1];
                std::ptrdiff_t i2 = i1 - d;
                const std::ptrdiff_t from = i1;
                while (i1 < lim1 && i2 < lim2 && a_[i1] == b_[i2]) ++i1, ++i2;
                work_ += static_cast<std::uint64_t>(1 + i1 - from);
                kf[d] = i1;
                if (odd && bmin <= d && d <= bmax && kb[d] <= i1) return {i1, i2};
            }
            // One more edit backward.
            if (bmin > dmin) {
                kb[--bmin - 1] = kFar;
            } else {
                ++bmin;
            }
            if (bmax < dmax) {
                kb[++bmax + 1] = kFar;
            } else {
                --bmax;
            }
            for (std::ptrdiff_t d = bmax; d >= bmin; d -= 2) {
                std::ptrdiff_t i1 = kb[d - 1] < kb[d + 1] ? kb[d - 1] : kb[d + 1] - 1;
                std::ptrdiff_t i2 = i1 - d;
                const std::ptrdiff_t from = i1;
                while (i1 > off1 && i2 > off2 && a_[i1 - 1] == b_[i2 - 1]) --i1, --i2;
                work_ += static_cast<std::uint64_t>(1 + from - i1);
                kb[d] = i1;
                if (!odd && fmin <= d && d <= fmax && i1 <= kf[d]) return {i1, i2};
            }
        }
    }

    const LineId* a_;
    const LineId* b_;
    std::uint8_t* deleted_;
    std::uint8_t* added_;
    std::vector<std::ptrdiff_t> forward_;
    std::vector<std::ptrdiff_t> backward_;
    std::ptrdiff_t* kf_;
    std::ptrdiff_t* kb_;
    std::uint64_t exactWork_;
    std::ptrdiff_t splitCost_;
    std::uint64_t work_ = 0;
    bool cutShort_ = false;
};

}  // namespace

EditMarks shortestEdit(std::span<const LineId> oldIds, std::span<const LineId> newIds,
                       std::size_t idCount, const EditLimits& limits) {
    EditMarks marks;
    const std::size_t n = oldIds.size();
    const std::size_t m = newIds.size();
    marks.deleted.assign(n, 0);
    marks.added.assign(m, 0);

    // Matching the common head and tail never lengthens a script, and they
    // cost nothing to find.
    std::size_t head = 0;
    while (head < n && head < m && oldIds[head] == newIds[head]) ++head;
    std::size_t tail = 0;
    while (tail < n - head && tail < m - head && oldIds[n - 1 - tail] == newIds[m - 1 - tail])
        ++tail;
    const std::size_t oldEnd = n - tail;
    const std::size_t newEnd = m - tail;
    if (head == oldEnd && head == newEnd) return marks;

    // A line whose id the other side lacks is an edit in every script; the
    // search runs on the lines that can still match.
    std::vector<std::uint8_t> sides(idCount, 0);  // bit 0: on the old side, bit 1: on the new
    for (std::size_t i = head; i < oldEnd; ++i) sides[oldIds[i]] |= 1;
    for (std::size_t j = head; j < newEnd; ++j) sides[newIds[j]] |= 2;

    std::vector<LineId> a, b;
    std::vector<std::size_t> aAt, bAt;  // where each kept line stands in the full sequence
    for (std::size_t i = head; i < oldEnd; ++i) {
        if (sides[oldIds[i]] == 3) {
            a.push_back(oldIds[i]);
            aAt.push_back(i);
        } else {
            marks.deleted[i] = 1;
        }
    }
    for (std::size_t j = head; j < newEnd; ++j) {
        if (sides[newIds[j]] == 3) {
            b.push_back(newIds[j]);
            bAt.push_back(j);
        } else {
            marks.added[j] = 1;
        }
    }
    sides = {};

    std::vector<std::uint8_t> aDeleted(a.size(), 0), bAdded(b.size(), 0);
    {
        const auto an = static_cast<std::ptrdiff_t>(a.size());
        const auto bn = static_cast<std::ptrdiff_t>(b.size());
        MiddleSnakeSearch search(a.data(), an, b.data(), bn, aDeleted.data(), bAdded.data(),
                                 limits);
        search.compare(0, an, 0, bn);
        marks.work = search.work();
        marks.shortest = !search.cutShort();
    }
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (aDeleted[k]) marks.deleted[aAt[k]] = 1;
    }
    for (std::size_t k = 0; k < b.size(); ++k) {
        if (bAdded[k]) marks.added[bAt[k]] = 1;
    }
    return marks;
}

}  // namespace kwelt
