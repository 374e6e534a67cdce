// kwelt-piece-check: every file of a list (one path a line on standard input)
// counted in one go and in pieces on several threads, with layouts whose
// pieces are small enough that every file of a source tree has many of them,
// so that the pieces' guesses are put to real C. Prints each file whose counts
// differ and a summary; exits 1 if any did.
//
//   kwelt-expand -r -p KERNEL_TREE | kwelt-piece-check
//   echo BIG_FILE | kwelt-piece-check --default   (the layout kwelt-count uses)
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "analysis/worker_pool.h"
#include "count/CVornAnalyze.h"
#include "count/piece_count.h"
#include "platform/file_input.h"

namespace {

class FileReader : public kwelt::PositionalReader {
public:
    explicit FileReader(const kwelt::platform::InputFile& file) : file_(file) {}
    long readAt(std::uint64_t offset, char* buffer, std::size_t capacity) const override {
        return file_.readAt(offset, buffer, capacity);
    }

private:
    const kwelt::platform::InputFile& file_;
};

kwelt::PieceLayout layout(unsigned threads, std::uint64_t pieceSize, std::size_t blockSize) {
    kwelt::PieceLayout l;
    l.threads = threads;
    l.pieceSize = pieceSize;
    l.blockSize = blockSize;
    return l;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<kwelt::PieceLayout> layouts = {layout(2, 4096, 512), layout(2, 65536, 4096),
                                               layout(3, 1000, 100)};
    if (argc == 2 && std::strcmp(argv[1], "--default") == 0) {
        layouts = {layout(2, kwelt::PieceLayout{}.pieceSize, kwelt::PieceLayout{}.blockSize)};
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: kwelt-piece-check [--default] <LIST\n");
        return 2;
    }
    kwelt::CVornAnalyze one;  // reads in one go
    std::size_t files = 0, differ = 0, unread = 0;
    std::uint64_t bytes = 0;
    std::string path;
    while (std::getline(std::cin, path)) {
        one.SetFileName(path.c_str());
        const kwelt::LineCounts expected = one.Analyze();
        kwelt::platform::InputFile file;
        if (one.LastStatus() != kwelt::platform::OpenStatus::ok ||
            file.open(path.c_str()) != kwelt::platform::OpenStatus::ok) {
            ++unread;
            continue;
        }
        ++files;
        bytes += file.size();
        const FileReader reader(file);
        for (const kwelt::PieceLayout& l : layouts) {
            const std::optional<kwelt::LineCounts> got =
                kwelt::countInPiecesOnThreads(reader, file.size(), l);
            if (!got || !(*got == expected)) {
                ++differ;
                std::printf("DIFFERS (pieces of %llu): %s\n",
                            static_cast<unsigned long long>(l.pieceSize), path.c_str());
            }
        }
    }
    std::printf("%zu files, %llu bytes, %zu layouts: %zu differ, %zu unreadable\n", files,
                static_cast<unsigned long long>(bytes), layouts.size(), differ, unread);
    return differ == 0 ? 0 : 1;
}
