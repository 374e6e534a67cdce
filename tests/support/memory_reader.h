// Bytes in memory as a PositionalReader, for tests and fuzzing of the counting
// in pieces: it can claim more bytes than it has (a file cut shorter while it
// is read) and fail from a chosen offset on.
#pragma once

#include <cstring>
#include <string>

#include "count/piece_count.h"

namespace kwelt::test {

class MemoryReader : public PositionalReader {
public:
    explicit MemoryReader(std::string bytes) : bytes_(std::move(bytes)) {}

    // Reads that reach `offset` or beyond fail.
    void failFrom(std::uint64_t offset) { failFrom_ = offset; }

    long readAt(std::uint64_t offset, char* buffer, std::size_t capacity) const override {
        if (offset + capacity > failFrom_) return -1;
        if (offset >= bytes_.size()) return 0;
        const std::size_t n = capacity < bytes_.size() - offset ? capacity : bytes_.size() - offset;
        std::memcpy(buffer, bytes_.data() + offset, n);
        return static_cast<long>(n);
    }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
    std::uint64_t failFrom_ = ~std::uint64_t{0};
};

}  // namespace kwelt::test
