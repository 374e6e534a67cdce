// Throughput of the line classifier alone, on bytes already in memory: real C
// code, and inputs built to hit every slow corner the rules could have (runs
// of marks, reads cut at the 1022-byte limit, NULs and CRs everywhere). The
// default path is the one the processor gets; BM_RealC/<path> runs real C
// once on every path this processor has.
//
// Real C comes from the folder named by KWELT_BENCH_C_DIR or by
// --c-dir=DIR (the unpacked kernel tree in `make bench`): its .c files, in
// name order, up to kCorpusBytes. Without one, a generated C-like text stands
// in, and the benchmark's label says so.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "count/line_classifier.h"

namespace {

constexpr std::size_t kCorpusBytes = 8u << 20;

std::string g_cDir;

// A fixed generator, so every run measures the same bytes.
class Lcg {
public:
    std::uint32_t next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state_ >> 33);
    }

private:
    std::uint64_t state_ = 0x4b77656c74ull;
};

std::string generatedC(std::size_t size) {
    static const char* const kLines[] = {
        "#include <stdio.h>\n",
        "\n",
        "/* A block comment that opens and closes on one line. */\n",
        "static int count_items(const struct item *list, size_t n)\n",
        "{\n",
        "\tint total = 0; // running sum\n",
        "\tfor (size_t i = 0; i < n; ++i) {\n",
        "\t\tif (list[i].flags & ITEM_VALID)\n",
        "\t\t\ttotal += list[i].weight * 2 / 3;\n",
        "\t}\n",
        "\tprintf(\"total: %d\\n\", total);\n",
        "\treturn total;\n",
        "}\n",
        "/*\n",
        " * A comment over several lines, the way the kernel writes them,\n",
        " * with a star at the start of each line.\n",
        " */\n",
        "#define ITEM_VALID 0x01\n",
        "    \n",
        "char *s = \"a string with /* no comment */ inside\";\n",
    };
    Lcg rng;
    std::string out;
    out.reserve(size + 128);
    while (out.size() < size) out += kLines[rng.next() % std::size(kLines)];
    out.resize(size);
    return out;
}

// Up to kCorpusBytes of the folder's .c files, walked in name order.
std::string realC(const std::string& dir) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().extension() == ".c") files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    std::string out;
    for (const fs::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        out.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (out.size() >= kCorpusBytes) break;
    }
    out.resize(std::min(out.size(), kCorpusBytes));
    return out;
}

const std::string& cCorpus() {
    static const std::string corpus = [] {
        std::string text = g_cDir.empty() ? std::string() : realC(g_cDir);
        if (text.size() < (1u << 20)) {
            if (!g_cDir.empty())
                std::fprintf(stderr,
                             "classifier_bench: too few .c bytes under %s; using generated C\n",
                             g_cDir.c_str());
            g_cDir.clear();
            text = generatedC(kCorpusBytes);
        }
        return text;
    }();
    return corpus;
}

std::string repeatPattern(const std::string& unit, std::size_t size) {
    std::string out;
    out.reserve(size + unit.size());
    while (out.size() < size) out += unit;
    out.resize(size);
    return out;
}

// Bytes drawn at random from `alphabet`.
std::string randomOf(const char* alphabet, std::size_t size) {
    const std::size_t n = std::strlen(alphabet);
    Lcg rng;
    std::string out(size, '\0');
    for (char& c : out) c = alphabet[rng.next() % n];
    return out;
}

// Physical lines of 1021, 1022 and 1023 bytes (LF included) in turn: around
// the read limit, where one line becomes two reads and a read straddles the
// LF. The lines hold code with marks, so the scan cannot skip them whole.
std::string limitLines(std::size_t size) {
    const std::string body = repeatPattern("x = a / b * c; s = \"q\"; ", 1022);
    std::string out;
    out.reserve(size + 1024);
    for (std::size_t k = 0; out.size() < size; ++k) {
        std::size_t len = 1021 + k % 3;
        out.append(body, 0, len - 1);
        out += '\n';
    }
    out.resize(size);
    return out;
}

// Real C with a NUL in every line, and every eighth byte a NUL.
std::string nulRich(std::size_t size) {
    std::string out = cCorpus();
    out.resize(std::min(out.size(), size));
    for (std::size_t i = 3; i < out.size(); i += 8) out[i] = '\0';
    return out;
}

// Real C with CRLF line ends and a lone CR after every fifth byte besides.
std::string crRich(std::size_t size) {
    const std::string& c = cCorpus();
    std::string out;
    out.reserve(size + 8);
    for (std::size_t i = 0; out.size() < size; i = (i + 1) % c.size()) {
        if (c[i] == '\n') out += '\r';
        out += c[i];
        if (i % 5 == 4) out += '\r';
    }
    out.resize(size);
    return out;
}

void runClassifier(benchmark::State& state, const std::string& input) {
    std::int64_t lines = 0;
    for (auto _ : state) {
        kwelt::LineCounts counts = kwelt::countBytes(input.data(), input.size());
        benchmark::DoNotOptimize(counts);
        lines = counts.totalLines;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(input.size()));
    state.counters["lines"] = static_cast<double>(lines);
}

void BM_RealC(benchmark::State& state) {
    const std::string& input = cCorpus();
    state.SetLabel(g_cDir.empty() ? "generated C" : "C files under " + g_cDir);
    runClassifier(state, input);
}
BENCHMARK(BM_RealC)->Unit(benchmark::kMillisecond);

// Real C on one chosen path; registered in main() for each available one.
void BM_RealCOnPath(benchmark::State& state, kwelt::ClassifierPath path) {
    const kwelt::ClassifierPath before = kwelt::classifierPath();
    kwelt::setClassifierPath(path);
    BM_RealC(state);
    kwelt::setClassifierPath(before);
}

// The same bytes with an observer told of every line (what a line diff or a
// line-by-line listing pays on top of counting); it only sums the lengths.
void BM_RealCObserved(benchmark::State& state) {
    struct LengthSum : kwelt::LineObserver {
        std::size_t bytes = 0;
        void line(kwelt::LineClass, std::string_view content) override { bytes += content.size(); }
    };
    const std::string& input = cCorpus();
    kwelt::LineClassifier classifier;
    LengthSum sum;
    for (auto _ : state) {
        classifier.reset();
        classifier.setObserver(&sum);
        classifier.feedConst(input.data(), input.size());
        benchmark::DoNotOptimize(classifier.finish());
    }
    benchmark::DoNotOptimize(sum.bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(input.size()));
}
BENCHMARK(BM_RealCObserved)->Unit(benchmark::kMillisecond);

#define KWELT_ADVERSARIAL(name, make)          \
    void BM_##name(benchmark::State& state) {  \
        static const std::string input = make; \
        runClassifier(state, input);           \
    }                                          \
    BENCHMARK(BM_##name)->Unit(benchmark::kMillisecond)

// Every line's first quote flips the string flag; the rest of a read is quotes.
KWELT_ADVERSARIAL(OnlyQuotes, std::string(kCorpusBytes, '"'));
// Slashes and stars in random order: comments opening and closing, a new
// segment every few bytes, stray "*/" outside comments.
KWELT_ADVERSARIAL(OnlySlashesAndStars, randomOf("/*", kCorpusBytes));
// The densest segment cutting: "/*" then "*/" back to back.
KWELT_ADVERSARIAL(SlashStarPairs, repeatPattern("/**/", kCorpusBytes));
KWELT_ADVERSARIAL(LinesAroundReadLimit, limitLines(kCorpusBytes));
KWELT_ADVERSARIAL(NulRich, nulRich(kCorpusBytes));
KWELT_ADVERSARIAL(CrRich, crRich(kCorpusBytes));
// Not an edge of the rules, only of per-line cost: every byte ends a line.
KWELT_ADVERSARIAL(EmptyLines, std::string(kCorpusBytes, '\n'));

}  // namespace

int main(int argc, char** argv) {
    if (const char* dir = std::getenv("KWELT_BENCH_C_DIR")) g_cDir = dir;
    // Take our own option out before Google Benchmark sees the arguments.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--c-dir=", 8) == 0) {
            g_cDir = argv[i] + 8;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    for (kwelt::ClassifierPath path : kwelt::kClassifierPaths) {
        if (!kwelt::classifierPathAvailable(path)) continue;
        benchmark::RegisterBenchmark(
            (std::string("BM_RealC/") + kwelt::classifierPathName(path)).c_str(), BM_RealCOnPath,
            path)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
