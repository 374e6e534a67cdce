// kwelt-read-limit: the least any counter must do with a ready file list:
// open every file, read it to its end, count its line feeds, close it; on N
// threads that take files from a shared index, and nothing else. No
// classification, no result table, no output but one line. bench/run-bench.sh
// times kwelt-count against it over the same files.
//
//   kwelt-read-limit [-j N] LIST      LIST: one path per line, "-" for stdin
//
// Prints the number of files, of line feeds and of files that could not be
// opened. -j 1 reads on the calling thread; the default is one thread per core.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::size_t kBlockSize = 256 * 1024;  // as kwelt-count reads

struct alignas(64) Tally {  // one cache line per thread
    std::uint64_t lineFeeds = 0;
    std::uint64_t failed = 0;
};

// Line feeds in [p, p + n): 16 bytes a step where SSE2 is there, each match
// adding one to a byte counter that is folded into the total before it can
// overflow; as fast as `wc -l` counts, so that the limit is not set by a slow
// loop of our own.
std::uint64_t countLineFeeds(const char* p, std::size_t n) {
    std::uint64_t count = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    while (i + 16 <= n) {
        __m128i perByte = zero;
        for (int k = 0; k < 255 && i + 16 <= n; ++k, i += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            perByte = _mm_sub_epi8(perByte, _mm_cmpeq_epi8(block, lf));
        }
        const __m128i sums = _mm_sad_epu8(perByte, zero);
        count += static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
                 static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; i < n; ++i) count += p[i] == '\n';
    return count;
}

void readAll(const std::vector<std::string>& paths, std::atomic<std::size_t>& next, Tally& tally) {
    std::unique_ptr<char[]> buffer(new char[kBlockSize]);
    for (;;) {
        const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
        if (i >= paths.size()) break;
        const int fd = ::open(paths[i].c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            ++tally.failed;
            continue;
        }
        for (;;) {
            const ssize_t got = ::read(fd, buffer.get(), kBlockSize);
            if (got <= 0) {
                if (got < 0) ++tally.failed;
                break;
            }
            tally.lineFeeds += countLineFeeds(buffer.get(), static_cast<std::size_t>(got));
        }
        ::close(fd);
    }
}

int usage() {
    std::fprintf(stderr, "usage: kwelt-read-limit [-j N] LIST\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    const char* listName = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-j") == 0 && i + 1 < argc) {
            jobs = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
            if (jobs == 0) return usage();
        } else if (listName == nullptr) {
            listName = argv[i];
        } else {
            return usage();
        }
    }
    if (listName == nullptr) return usage();

    std::ifstream file;
    std::istream* in = &std::cin;
    if (std::strcmp(listName, "-") != 0) {
        file.open(listName, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "kwelt-read-limit: cannot read %s\n", listName);
            return 1;
        }
        in = &file;
    }
    std::vector<std::string> paths;
    for (std::string line; std::getline(*in, line);) {
        if (!line.empty()) paths.push_back(std::move(line));
    }

    std::atomic<std::size_t> next{0};
    std::vector<Tally> tallies(jobs);
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < jobs; ++t) {
        threads.emplace_back([&, t] { readAll(paths, next, tallies[t]); });
    }
    readAll(paths, next, tallies[0]);
    for (std::thread& t : threads) t.join();

    Tally total;
    for (const Tally& t : tallies) {
        total.lineFeeds += t.lineFeeds;
        total.failed += t.failed;
    }
    std::printf("%zu files, %llu line feeds, %llu unreadable\n", paths.size(),
                static_cast<unsigned long long>(total.lineFeeds),
                static_cast<unsigned long long>(total.failed));
    return 0;
}
