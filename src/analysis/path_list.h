// PathList: a run's paths, held front-coded. Paths from a folder walk come
// folder by folder, so each shares most of its bytes with the one before it;
// holding only what differs keeps the kernel tree's 56,000 paths in about a
// megabyte instead of the six that strings with their heap blocks took.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kwelt {

class PathList {
public:
    PathList() = default;
    PathList(std::initializer_list<std::string_view> paths);
    PathList(const std::vector<std::string>& paths);  // NOLINT: a ready list is a path list

    PathList(PathList&&) noexcept = default;
    PathList& operator=(PathList&&) noexcept = default;
    PathList(const PathList& other);
    PathList& operator=(const PathList& other);

    void push_back(std::string_view path);
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Path i, made whole again: a copy, never a view into the list.
    std::string operator[](std::size_t i) const;
    // The same into `out`, whose buffer is reused.
    void read(std::size_t i, std::string& out) const;

    // Where a reader taking the paths one after another stands, and the path
    // it read last: each next one costs one step, not a walk from its group's
    // whole path. Stays valid while paths are pushed behind it.
    struct Cursor {
        std::size_t index = 0;  // of the next path
        std::uint32_t block = 0;
        std::size_t offset = 0;
        std::string path;
    };
    // Reads path cursor.index (< size()) into cursor.path and moves on.
    void readNext(Cursor& cursor) const;

    // Keeps the first n paths (n <= size()).
    void truncate(std::size_t n);
    void clear() { *this = PathList(); }

    std::vector<std::string> toVector() const;

    // Bytes held, for the benchmarks and their tests.
    std::size_t bytesHeld() const;

    // Goes through the paths in order, each made from the one before it.
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string*;
        using reference = const std::string&;

        const_iterator() = default;
        reference operator*() const { return path_; }
        pointer operator->() const { return &path_; }
        const_iterator& operator++();
        void operator++(int) { ++*this; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.index_ == b.index_;
        }

    private:
        friend class PathList;
        const_iterator(const PathList* list, std::size_t index);
        void load();

        const PathList* list_ = nullptr;
        std::size_t index_ = 0;
        std::uint32_t block_ = 0;
        std::size_t offset_ = 0;
        std::string path_;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size_); }

    friend bool operator==(const PathList& a, const PathList& b);

private:
    // Every 16th path is held whole, so that any path is made from at most
    // 15 others.
    static constexpr std::size_t kGroup = 16;

    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t capacity = 0;
        std::size_t used = 0;
    };
    struct Place {
        std::uint32_t block;
        std::uint32_t offset;
    };

    // Reads the entry at (block, offset) onto `path` (which holds the path
    // before it) and moves past it.
    void decode(std::uint32_t& block, std::size_t& offset, std::string& path) const;

    std::vector<Block> blocks_;  // entries never span two; blocks never move
    std::vector<Place> groups_;  // where path 16k starts
    std::size_t size_ = 0;
    std::string last_;  // the last path, for the prefix the next one shares
};

}  // namespace kwelt
