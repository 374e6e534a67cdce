#include "count/CVornAnalyze.h"

#include <cstring>
#include <new>
#include <optional>

namespace kwelt {

namespace {
// Big enough that almost every source file is one read, small enough to stay
// in cache while it is classified.
constexpr std::size_t kBlockSize = 256 * 1024;

class FileReader : public PositionalReader {
public:
    explicit FileReader(const platform::InputFile& file) : file_(file) {}
    long readAt(std::uint64_t offset, char* buffer, std::size_t capacity) const override {
        return file_.readAt(offset, buffer, capacity);
    }

private:
    const platform::InputFile& file_;
};
}  // namespace

CVornAnalyze::CVornAnalyze() : buffer(new char[kBlockSize]) {}

CVornAnalyze::~CVornAnalyze() { delete[] fileName; }

bool CVornAnalyze::SetFileName(const char* name) {
    delete[] fileName;
    fileName = nullptr;
    listedAsRegularFile = false;
    if (name == nullptr) return false;
    std::size_t size = std::strlen(name) + 1;
    char* copy = new (std::nothrow) char[size];
    if (copy == nullptr) return false;
    std::memcpy(copy, name, size);
    fileName = copy;
    return true;
}

LineCounts CVornAnalyze::Analyze() {
    counts = LineCounts{};
    stopped = false;
    classifier.reset();
    const auto stopAsked = [this] {
        return stop != nullptr && stop->load(std::memory_order_relaxed);
    };

    platform::InputFile file;
    lastStatus = file.open(fileName, listedAsRegularFile);
    if (lastStatus == platform::OpenStatus::ok) {
        if (!observed && pieces.takes(file.size())) {
            const FileReader reader(file);
            if (std::optional<LineCounts> whole = countInPieces(reader, file.size(), pieces)) {
                file.close();
                counts = *whole;
                return counts;
            }
            if (stopAsked()) {
                file.close();
                stopped = true;
                return counts;
            }
            // A read that failed or came short, or a file that changed under
            // the pieces: the reading in one go decides what it gives.
            if (!file.rewind()) {
                file.close();
                lastStatus = platform::OpenStatus::readError;
                return counts;
            }
        }
        bool failed = false;
        // The reader stops at the size the file had when it was opened, so a
        // file that grows while it is counted is still finished, and the read
        // that would only confirm the end costs no system call.
        for (;;) {
            if (stopAsked()) {
                stopped = true;
                break;
            }
            long n = file.read(buffer.get(), kBlockSize);
            if (n < 0) {
                failed = true;
                break;
            }
            if (n == 0) break;
            classifier.feed(buffer.get(), static_cast<std::size_t>(n));
            if (classifier.ended()) break;
        }
        file.close();
        if (stopped) return counts;
        counts = classifier.finish(failed);
        if (failed) lastStatus = platform::OpenStatus::readError;
    }

    return counts;
}

}  // namespace kwelt
