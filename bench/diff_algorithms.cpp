// Which line diff to build on: our Myers search (analysis/line_diff.h) against
// Debian's dtl (header-only, Wu-Manber-Myers O(NP)) and libgit2's xdiff with
// its minimal option, on the same pairs of texts. Each benchmark reports its
// time and, as the counter "edits", the deleted plus added lines it found: the
// smallest figure is the minimal one, and the figure the line counts rest on.
//
// Pairs: real C from the folder given with --c-dir=DIR (the kernel tree in
// `make bench`) or generated C, edited at 1 % and 10 % of its lines; the two
// sides of a rewritten region around a repeated line (where xdiff's discarding
// of repeated lines gives a longer script); and random texts of few distinct
// lines.
#include <benchmark/benchmark.h>
#include <git2.h>
#include <dtl/dtl.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/line_diff.h"

namespace {

std::string g_cDir;

using Lines = std::vector<std::string>;

struct Pair {
    Lines a, b;
    std::string aText, bText;  // the lines joined with LF, for libgit2
};

std::string joined(const Lines& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

Lines realLines(std::size_t count) {
    Lines lines;
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    std::error_code ec;
    if (!g_cDir.empty()) {
        for (fs::recursive_directory_iterator it(g_cDir, ec), end; !ec && it != end;
             it.increment(ec)) {
            if (it->is_regular_file(ec) && it->path().extension() == ".c")
                files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        for (std::string l; std::getline(in, l) && lines.size() < count;) lines.push_back(l);
        if (lines.size() >= count) return lines;
    }
    static const char* const kPool[] = {
        "{",  "}",       "",    "\treturn 0;", "#include <linux/x.h>",
        "/*", " * text", " */", "\tif (err)",  "\t\tgoto out;"};
    std::mt19937 rng(5);
    while (lines.size() < count) {
        lines.push_back(rng() % 3 ? std::string(kPool[rng() % std::size(kPool)])
                                  : "\tv" + std::to_string(rng() % 5000) + " = f(v);");
    }
    return lines;
}

// Edits `share` of the lines: inserts, deletes and edits in place, in runs of 1 to 5.
Lines edited(const Lines& base, double share, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Lines v = base;
    std::size_t budget = static_cast<std::size_t>(static_cast<double>(base.size()) * share);
    while (budget > 0) {
        const std::size_t run = std::min<std::size_t>(budget, 1 + rng() % 5);
        const std::size_t at = rng() % (v.size() + 1);
        switch (rng() % 3) {
            case 0:
                for (std::size_t k = 0; k < run; ++k)
                    v.insert(v.begin() + static_cast<std::ptrdiff_t>(at),
                             "\tnew" + std::to_string(rng()) + ";");
                break;
            case 1:
                v.erase(v.begin() + static_cast<std::ptrdiff_t>(std::min(at, v.size())),
                        v.begin() + static_cast<std::ptrdiff_t>(std::min(at + run, v.size())));
                break;
            default:
                for (std::size_t k = at; k < at + run && k < v.size(); ++k) v[k] += " /* edited */";
                break;
        }
        budget -= run;
    }
    return v;
}

Pair makePair(Lines a, Lines b) {
    Pair p{std::move(a), std::move(b), {}, {}};
    p.aText = joined(p.a);
    p.bText = joined(p.b);
    return p;
}

const Pair& realPair(int percent) {
    static const Lines base = realLines(200000);
    static std::unordered_map<int, Pair> pairs;
    auto it = pairs.find(percent);
    if (it == pairs.end())
        it = pairs.emplace(percent, makePair(base, edited(base, percent / 100.0, 77))).first;
    return it->second;
}

// Old: lines of its own around one "}"; new: "}" after each of its own lines.
// The fewest edits keep the "}"; xdiff drops it as a repeated line amid
// unmatched ones.
const Pair& rewrittenAroundRepeatedLine() {
    static const Pair p = [] {
        Lines a, b;
        for (int i = 0; i < 8; ++i) a.push_back("old" + std::to_string(i));
        a.push_back("}");
        for (int i = 8; i < 16; ++i) a.push_back("old" + std::to_string(i));
        for (int i = 0; i < 10; ++i) {
            b.push_back("new" + std::to_string(i));
            b.push_back("}");
        }
        return makePair(a, b);
    }();
    return p;
}

const Pair& fewDistinctLines() {
    static const Pair p = [] {
        std::mt19937 rng(9);
        Lines a(3000), b(3000);
        for (auto& l : a) l = std::string(1, static_cast<char>('a' + rng() % 4));
        for (auto& l : b) l = std::string(1, static_cast<char>('a' + rng() % 4));
        return makePair(a, b);
    }();
    return p;
}

// Few distinct lines differing everywhere (random "}" and blank lines), and
// neighbouring lines swapped throughout: where the exact search would cost
// O((N+M)·D) with D near N and its work budget takes over.
const Pair& randomBraces(std::size_t n) {
    static std::unordered_map<std::size_t, Pair> pairs;
    auto it = pairs.find(n);
    if (it == pairs.end()) {
        std::mt19937 rng(5);
        Lines a(n), b(n);
        for (auto& l : a) l = rng() % 2 ? "}" : "";
        for (auto& l : b) l = rng() % 2 ? "}" : "";
        it = pairs.emplace(n, makePair(a, b)).first;
    }
    return it->second;
}

const Pair& swappedNeighbours() {
    static const Pair p = [] {
        Lines a(1000000);
        for (std::size_t i = 0; i < a.size(); ++i)
            a[i] = i % 1000 == 0 ? "}" : "line " + std::to_string(i);
        Lines b = a;
        for (std::size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
        return makePair(a, b);
    }();
    return p;
}

// ---- the three candidates, each from two lists of lines to deleted + added --------

std::size_t ourEdits(const Pair& p) {
    std::unordered_map<std::string_view, kwelt::LineId> ids;
    ids.reserve(p.a.size() + p.b.size());
    std::vector<kwelt::LineId> a(p.a.size()), b(p.b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i] = ids.try_emplace(p.a[i], ids.size()).first->second;
    for (std::size_t j = 0; j < b.size(); ++j)
        b[j] = ids.try_emplace(p.b[j], ids.size()).first->second;
    const kwelt::EditMarks m = kwelt::shortestEdit(a, b, ids.size());
    return static_cast<std::size_t>(std::count(m.deleted.begin(), m.deleted.end(), 1) +
                                    std::count(m.added.begin(), m.added.end(), 1));
}

std::size_t dtlEdits(const Pair& p) {
    // Same ids as ours, so that dtl compares integers, not strings.
    std::unordered_map<std::string_view, kwelt::LineId> ids;
    std::vector<kwelt::LineId> a(p.a.size()), b(p.b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i] = ids.try_emplace(p.a[i], ids.size()).first->second;
    for (std::size_t j = 0; j < b.size(); ++j)
        b[j] = ids.try_emplace(p.b[j], ids.size()).first->second;
    dtl::Diff<kwelt::LineId, std::vector<kwelt::LineId>> diff(a, b);
    diff.compose();
    std::size_t edits = 0;
    for (const auto& e : diff.getSes().getSequence()) edits += e.second.type != dtl::SES_COMMON;
    return edits;
}

template <bool minimal>
std::size_t xdiffEditsOf(const Pair& p) {
    git_diff_options options;
    git_diff_options_init(&options, GIT_DIFF_OPTIONS_VERSION);
    options.flags = (minimal ? GIT_DIFF_MINIMAL : 0) | GIT_DIFF_FORCE_TEXT;
    options.context_lines = 0;
    std::size_t edits = 0;
    git_diff_buffers(
        p.aText.data(), p.aText.size(), "a", p.bText.data(), p.bText.size(), "b", &options, nullptr,
        nullptr, nullptr,
        [](const git_diff_delta*, const git_diff_hunk*, const git_diff_line* line, void* payload) {
            if (line->origin == GIT_DIFF_LINE_ADDITION || line->origin == GIT_DIFF_LINE_DELETION)
                ++*static_cast<std::size_t*>(payload);
            return 0;
        },
        &edits);
    return edits;
}

std::size_t xdiffEdits(const Pair& p) { return xdiffEditsOf<true>(p); }
// git's own default, with its cost cut-offs: the time to be within a few times of.
std::size_t xdiffDefaultEdits(const Pair& p) { return xdiffEditsOf<false>(p); }

template <std::size_t (*Edits)(const Pair&)>
void run(benchmark::State& state, const Pair& p) {
    std::size_t edits = 0;
    for (auto _ : state) {
        edits = Edits(p);
        benchmark::DoNotOptimize(edits);
    }
    state.counters["edits"] = static_cast<double>(edits);
    state.counters["lines"] = static_cast<double>(p.a.size() + p.b.size());
}

#define KWELT_CANDIDATES(name, pair)                                                 \
    void BM_##name##_Ours(benchmark::State& s) { run<ourEdits>(s, pair); }           \
    void BM_##name##_Dtl(benchmark::State& s) { run<dtlEdits>(s, pair); }            \
    void BM_##name##_XdiffMinimal(benchmark::State& s) { run<xdiffEdits>(s, pair); } \
    BENCHMARK(BM_##name##_Ours)->Unit(benchmark::kMillisecond);                      \
    BENCHMARK(BM_##name##_Dtl)->Unit(benchmark::kMillisecond);                       \
    BENCHMARK(BM_##name##_XdiffMinimal)->Unit(benchmark::kMillisecond)

KWELT_CANDIDATES(Real1Percent, realPair(1));
KWELT_CANDIDATES(Real10Percent, realPair(10));
KWELT_CANDIDATES(RewrittenAroundRepeatedLine, rewrittenAroundRepeatedLine());
KWELT_CANDIDATES(FewDistinctLines, fewDistinctLines());

// Only ours and xdiff without its minimal flag: the exact searches take
// minutes here.
#define KWELT_COSTLY(name, pair)                                                     \
    void BM_##name##_Ours(benchmark::State& s) { run<ourEdits>(s, pair); }           \
    void BM_##name##_Xdiff(benchmark::State& s) { run<xdiffDefaultEdits>(s, pair); } \
    BENCHMARK(BM_##name##_Ours)->Unit(benchmark::kMillisecond)->Iterations(1);       \
    BENCHMARK(BM_##name##_Xdiff)->Unit(benchmark::kMillisecond)->Iterations(1)

KWELT_COSTLY(RandomBraces40k, randomBraces(40000));
KWELT_COSTLY(RandomBraces160k, randomBraces(160000));
KWELT_COSTLY(SwappedNeighbours1M, swappedNeighbours());

}  // namespace

int main(int argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--c-dir=", 8) == 0) {
            g_cDir = argv[i] + 8;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    git_libgit2_init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    git_libgit2_shutdown();
    return 0;
}
