/*
 * Stores paths front-coded in byte blocks. push_back writes how many leading bytes a path shares
 * with last_, the length of the rest, and the rest itself; decode turns such an entry back into a
 * path, given the one before it. At the start of each group the shared count is 0 and groups_
 * notes the place, so read, truncate and the iterator start there and decode forward, while
 * readNext goes on from its cursor. blocks_, groups_, size_ and last_ must therefore change
 * together.
 */
#include "analysis/path_list.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace kwelt {

namespace {

// Blocks start small, so that a list of a few paths costs little, and grow
// to a size where the waste at each block's end stays small.
constexpr std::size_t kFirstBlock = 512;
constexpr std::size_t kLargestBlock = 64 * 1024;
// An entry's place is kept in 32 bits.
constexpr std::size_t kLongestPath = std::size_t{1} << 30;

std::size_t varintSize(std::size_t v) {
    std::size_t n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}

// Seven bits a byte, lowest first, with the high bit set on all but the last: 300 becomes AC 02 in
// hex. varintSize must count the same bytes, as push_back finds room by it.
char* putVarint(char* out, std::size_t v) {
    while (v >= 0x80) {
        *out++ = static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    *out++ = static_cast<char>(v);
    return out;
}

const char* getVarint(const char* in, std::size_t& v) {
    v = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*in++);
        v |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return in;
    }
}

}  // namespace

PathList::PathList(std::initializer_list<std::string_view> paths) {
    for (std::string_view path : paths) push_back(path);
}

PathList::PathList(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) push_back(path);
}

PathList::PathList(const PathList& other)
    : groups_(other.groups_), size_(other.size_), last_(other.last_) {
    blocks_.reserve(other.blocks_.size());
    for (const Block& b : other.blocks_) {
        Block copy;
        // The copy has no room to spare, so the first push to it opens a new block.
        copy.capacity = b.used;
        copy.used = b.used;
        copy.bytes.reset(new char[b.used > 0 ? b.used : 1]);
        if (b.used > 0) std::memcpy(copy.bytes.get(), b.bytes.get(), b.used);
        blocks_.push_back(std::move(copy));
    }
}

PathList& PathList::operator=(const PathList& other) {
    if (this != &other) *this = PathList(other);
    return *this;
}

void PathList::push_back(std::string_view path) {
    if (path.size() > kLongestPath) throw std::length_error("path too long to be held");
    const bool groupStart = size_ % kGroup == 0;
    std::size_t shared = 0;
    if (!groupStart) {
        const std::size_t most = std::min(path.size(), last_.size());
        while (shared < most && path[shared] == last_[shared]) ++shared;
    }
    // After "src/a.cpp", the path "src/b.cpp" shares 4 bytes and has 5 left, so it needs 1 + 1 + 5
    // = 7 bytes.
    const std::size_t rest = path.size() - shared;
    const std::size_t need = varintSize(shared) + varintSize(rest) + rest;
    // Whatever can throw comes before the first byte is written: a push that
    // fails leaves the list as it was.
    std::string next(path);
    if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < need) {
        std::size_t capacity =
            blocks_.empty() ? kFirstBlock : std::min(kLargestBlock, 2 * blocks_.back().capacity);
        capacity = std::max(capacity, need);
        Block block;
        block.bytes.reset(new char[capacity]);
        block.capacity = capacity;
        blocks_.push_back(std::move(block));
    }
    // Taken only now, as adding a block may move the Block objects. The group's place, too, must
    // name the block finally chosen.
    Block& block = blocks_.back();
    if (groupStart)
        groups_.push_back({static_cast<std::uint32_t>(blocks_.size() - 1),
                           static_cast<std::uint32_t>(block.used)});
    char* out = block.bytes.get() + block.used;
    out = putVarint(out, shared);
    out = putVarint(out, rest);
    std::memcpy(out, path.data() + shared, rest);
    block.used += need;
    last_.swap(next);
    ++size_;
}

// `path` must hold the previous path, except at a group's first entry: there shared is 0 and
// whatever `path` held is dropped, so cursors and iterators can run on from one group to the next.
void PathList::decode(std::uint32_t& block, std::size_t& offset, std::string& path) const {
    // A block's end is the next block's start: an entry that did not fit
    // went to a new block.
    if (offset == blocks_[block].used) {
        ++block;
        offset = 0;
    }
    const char* const start = blocks_[block].bytes.get() + offset;
    std::size_t shared = 0;
    std::size_t rest = 0;
    const char* in = getVarint(getVarint(start, shared), rest);
    path.resize(shared);
    path.append(in, rest);
    offset += static_cast<std::size_t>(in - start) + rest;
}

// Path 37 lies in group 2, which starts at path 32, so six entries are decoded, 32 to 37.
void PathList::read(std::size_t i, std::string& out) const {
    if (i >= size_) throw std::out_of_range("PathList::read");
    const Place& group = groups_[i / kGroup];
    std::uint32_t block = group.block;
    std::size_t offset = group.offset;
    out.clear();
    for (std::size_t k = i - i % kGroup; k <= i; ++k) decode(block, offset, out);
}

void PathList::readNext(Cursor& cursor) const {
    if (cursor.index >= size_) throw std::out_of_range("PathList::readNext");
    decode(cursor.block, cursor.offset, cursor.path);
    ++cursor.index;
}

std::string PathList::operator[](std::size_t i) const {
    std::string path;
    read(i, path);
    return path;
}

void PathList::truncate(std::size_t n) {
    if (n >= size_) return;
    if (n == 0) {
        clear();
        return;
    }
    // Where path n starts: the first byte no longer held.
    const Place& group = groups_[n / kGroup];
    std::uint32_t block = group.block;
    std::size_t offset = group.offset;
    std::string path;
    // For n = 40 this decodes paths 32 to 39 and ends just behind 39. For n = 32 it decodes
    // nothing, as the group's place is already the cut.
    for (std::size_t k = n - n % kGroup; k < n; ++k) decode(block, offset, path);
    blocks_[block].used = offset;
    blocks_.resize(block + 1);
    groups_.resize((n + kGroup - 1) / kGroup);
    size_ = n;
    // The next push takes its prefix from last_, so it must be path n - 1 again; `path` is empty
    // when n is a multiple of kGroup.
    read(n - 1, last_);
}

std::vector<std::string> PathList::toVector() const { return {begin(), end()}; }

std::size_t PathList::bytesHeld() const {
    std::size_t held =
        groups_.capacity() * sizeof(Place) + blocks_.capacity() * sizeof(Block) + last_.capacity();
    for (const Block& b : blocks_) held += b.capacity;
    return held;
}

// Leaves block and offset just behind the path it holds, ready for ++. At size() it decodes
// nothing; comparison looks at the index alone, so it still equals an iterator that ran to the
// end.
PathList::const_iterator::const_iterator(const PathList* list, std::size_t index)
    : list_(list), index_(index) {
    if (index_ < list_->size_) {
        const Place& group = list_->groups_[index_ / kGroup];
        block_ = group.block;
        offset_ = group.offset;
        for (std::size_t k = index_ - index_ % kGroup; k < index_; ++k)
            list_->decode(block_, offset_, path_);
        load();
    }
}

void PathList::const_iterator::load() { list_->decode(block_, offset_, path_); }

PathList::const_iterator& PathList::const_iterator::operator++() {
    if (++index_ < list_->size_) load();
    return *this;
}

bool operator==(const PathList& a, const PathList& b) {
    // Compares paths, not blocks, as equal lists may be split differently. The sizes go first,
    // since std::equal gets no end for `b`.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace kwelt
