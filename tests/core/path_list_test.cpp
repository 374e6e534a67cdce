/*
 * Holds a list of paths to giving back the exact bytes it was given, however it is read: by index,
 * by iterating, as a vector or through a cursor that moves forward. The builders supply long walks
 * with shared heads as well as awkward shapes, and one helper compares a list with the plain
 * vector it was filled from. The tests then copy, clear, cut and regrow lists, read them while
 * they grow, and bound the memory they hold.
 */
#include "analysis/path_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kwelt::PathList;

// Paths as a folder walk hands them on: folder after folder, long shared heads.
std::vector<std::string> walkedPaths(int folders, int filesEach) {
    std::vector<std::string> paths;
    for (int d = 0; d < folders; ++d) {
        // The vendor number repeats every 7 folders while the part number keeps rising: folder 7
        // gives "vendor0/part7". Neighbouring folders thus share a long head and differ near its
        // end.
        const std::string folder = "/home/user/src/project/drivers/net/ethernet/vendor" +
                                   std::to_string(d % 7) + "/part" + std::to_string(d) + "/";
        for (int f = 0; f < filesEach; ++f)
            paths.push_back(folder + "file_" + std::to_string(f) + (f % 2 ? ".c" : ".h"));
    }
    return paths;
}

// A failed ASSERT leaves only this helper, not the test that called it. Callers that must stop at
// the first mismatch wrap the call in ASSERT_NO_FATAL_FAILURE.
void expectHolds(const PathList& list, const std::vector<std::string>& paths, const char* what) {
    ASSERT_EQ(list.size(), paths.size()) << what;
    for (std::size_t i = 0; i < paths.size(); ++i) ASSERT_EQ(list[i], paths[i]) << what << " " << i;
    std::size_t i = 0;
    for (const std::string& path : list) {
        ASSERT_LT(i, paths.size()) << what;
        ASSERT_EQ(path, paths[i]) << what << " walking, " << i;
        ++i;
    }
    // The check inside the loop catches an iteration that runs too far; this one catches an
    // iteration that ends too early.
    EXPECT_EQ(i, paths.size()) << what;
    EXPECT_EQ(list.toVector(), paths) << what;
}

struct Shape {
    const char* what;
    std::vector<std::string> paths;
};

std::vector<Shape> shapes() {
    std::vector<Shape> s;
    s.push_back({"none", {}});
    s.push_back({"one", {"a.c"}});
    s.push_back({"empty paths among others", {"", "a.c", "", "", "a.c", ""}});
    s.push_back({"each a head of the next, then shorter again",
                 {"a", "ab", "abc", "abcd", "abc", "ab", "a", "", "abcd"}});
    // The explicit lengths keep the NUL bytes, at which a plain literal would end. The fourth path
    // shares three bytes with the third and then has a lone lead byte, so the paths are not all
    // valid UTF-8.
    s.push_back({"bytes of every value, NULs too",
                 {std::string("x\0y", 3), std::string("x\0z\xFF\x80", 5), "\xE8\xA1\xA8.c",
                  "\xE8\xA1\xA8\xE8.c", std::string(1, '\0')}});
    // A path longer than a block, and paths around it sharing its head.
    const std::string longPath = "/deep" + std::string(70000, 'd') + "/x.c";
    // The long path follows short ones, then grows by one byte, and comes back after "b.c", with
    // which it shares no head.
    s.push_back({"longer than a block", {"a.c", longPath, longPath + "2", "b.c", longPath}});
    s.push_back({"walked, across groups and blocks", walkedPaths(40, 37)});
    std::vector<std::string> same(100, "/the/same/path.c");
    s.push_back({"one path again and again", same});
    return s;
}

TEST(PathList, GivesBackEveryPathAsPushed) {
    for (const Shape& shape : shapes()) {
        PathList list;
        for (const std::string& path : shape.paths) list.push_back(path);
        expectHolds(list, shape.paths, shape.what);
        expectHolds(PathList(shape.paths), shape.paths, shape.what);
        // A copy is the same and stands alone.
        PathList copy = list;
        // The source is emptied before the copy is read, so a copy leaning on the source's storage
        // would show.
        list.clear();
        expectHolds(copy, shape.paths, shape.what);
        EXPECT_TRUE(list.empty());
        EXPECT_EQ(copy, PathList(shape.paths)) << shape.what;
    }
}

TEST(PathList, CutAtAnyPointAndGrownAgain) {
    const std::vector<std::string> paths = walkedPaths(12, 23);  // 276: blocks and groups
    const std::vector<std::string> more = {"/elsewhere/a.c",
                                           paths.back() + "x",  // shares with the cut-off tail
                                           paths.front()};
    // Runs from 0 to 276 inclusive, so cutting everything and cutting nothing are both covered.
    for (std::size_t n = 0; n <= paths.size(); ++n) {
        PathList list(paths);
        list.truncate(n);
        std::vector<std::string> expected(paths.begin(), paths.begin() + static_cast<long>(n));
        ASSERT_NO_FATAL_FAILURE(expectHolds(list, expected, "cut"));
        for (const std::string& path : more) {
            list.push_back(path);
            expected.push_back(path);
        }
        ASSERT_NO_FATAL_FAILURE(expectHolds(list, expected, "grown after the cut"));
    }
}

// As a run takes them: each path read as soon as it is pushed, or in bursts
// behind the pushing, while the list grows into new blocks.
TEST(PathList, ReadInOrderWhileItGrows) {
    const std::vector<std::string> paths = walkedPaths(30, 41);
    // With lag 17 the first path is read only once path 17 has been pushed. When pushing ends, as
    // many paths as the lag are still unread, and the second loop drains them.
    for (std::size_t lag : {std::size_t{0}, std::size_t{1}, std::size_t{17}, std::size_t{500}}) {
        PathList list;
        PathList::Cursor cursor;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            list.push_back(paths[i]);
            while (cursor.index + lag <= i) {
                // The index is taken before the read because readNext moves the cursor on; both
                // loops depend on that to end.
                const std::size_t at = cursor.index;
                list.readNext(cursor);
                ASSERT_EQ(cursor.path, paths[at]) << "lag " << lag;
            }
        }
        while (cursor.index < list.size()) {
            const std::size_t at = cursor.index;
            list.readNext(cursor);
            ASSERT_EQ(cursor.path, paths[at]) << "lag " << lag;
        }
        EXPECT_THROW(list.readNext(cursor), std::out_of_range);
    }
}

TEST(PathList, WalkedPathsTakeAFractionOfTheirBytes) {
    const std::vector<std::string> paths = walkedPaths(500, 100);
    std::size_t bytes = 0;
    for (const std::string& path : paths) bytes += path.size();
    const PathList list(paths);
    // Strings alone would take their bytes, their 32-byte objects and a heap
    // block each; the list keeps about what differs from path to path.
    EXPECT_LT(list.bytesHeld(), bytes / 3) << bytes;
    // The last of the 50000 paths must still read back, so the small size is not reached by
    // dropping the tail.
    EXPECT_EQ(list[paths.size() - 1], paths.back());
}

TEST(PathList, ReadingPastTheEndIsRefused) {
    const PathList list{"a.c", "b.c"};
    EXPECT_THROW(list[2], std::out_of_range);
    EXPECT_THROW(PathList()[0], std::out_of_range);
}

}  // namespace
