// Symbolic links in a revision, end to end: git keeps a link as a blob of its
// target's text, yet a revision's rows must be those of its clean checkout,
// where the walk reads a file link's target and enters a folder link. So a
// clean work tree against its own HEAD is the same file for file, with
// --git and --no-follow too, and --history ends on the checkout's count.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "run_kwelt_count.h"
#include "support/files.h"

namespace {

using kwelt::test::readAll;
using kwelt::test::shellQuote;
using kwelt::test::TempTree;
using kwelt::test::writeAll;

using kwelt::test::Outcome;

// The cells of each line of a CSV (no quoted commas in these outputs).
std::vector<std::vector<std::string>> csvCells(const std::string& csv) {
    std::vector<std::vector<std::string>> rows;
    for (std::size_t at = 0; at < csv.size();) {
        std::size_t end = csv.find('\n', at);
        if (end == std::string::npos) end = csv.size();
        std::vector<std::string> cells;
        std::string cell;
        for (const char c : csv.substr(at, end - at)) {
            if (c == ',') {
                cells.push_back(cell);
                cell.clear();
            } else if (c != '"') {
                cell += c;
            }
        }
        cells.push_back(cell);
        rows.push_back(cells);
        at = end + 1;
    }
    return rows;
}

// A diff's files as "path:状態", sorted.
std::vector<std::string> diffRows(const std::string& csv) {
    std::vector<std::string> rows;
    bool files = false;
    for (const auto& cells : csvCells(csv)) {
        if (!files) {
            files = !cells.empty() && cells[0] == "No.";
            continue;
        }
        if (cells.size() > 2 && !cells[0].empty()) rows.push_back(cells[1] + ":" + cells[2]);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// A count's files relative to its target, each with the status a clean
// comparison gives it, sorted.
std::vector<std::string> countRows(const std::string& csv, const std::string& target) {
    std::vector<std::string> rows;
    const auto cells = csvCells(csv);
    for (std::size_t i = 1; i < cells.size(); ++i) {
        if (cells[i].size() < 2 || cells[i][0].empty()) continue;
        std::string path = cells[i][1];
        if (path.compare(0, target.size() + 1, target + "/") == 0)
            path = path.substr(target.size() + 1);
        rows.push_back(path + ":同一");
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

class RevisionLinks : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no git";
        repo_ = dir_.folder("repo");
        for (const char* folder : {"sub/deep", ".hid"}) dir_.folder("repo/" + std::string(folder));
        ASSERT_EQ(git("init -q ."), 0);
        writeAll(repo_ + "/real.c", "int r;\n// r\n");
        writeAll(repo_ + "/sub/s.c", "int s;\n");
        writeAll(repo_ + "/sub/deep/d.c", "int d;\n\nint e;\n");
        writeAll(repo_ + "/.hid/h.c", "int h;\n");
        const char* links[][2] = {
            {"link.c", "real.c"},           // a file
            {"chain.c", "link.c"},          // a link to a link
            {"through.c", "dirlink/s.c"},   // through a folder link
            {"dirlink", "sub"},             // a folder
            {"slash", "sub/"},              // a folder, named with its slash
            {"hidlink", ".hid"},            // a hidden folder under a name that is not
            {"sub/upfile.c", "../real.c"},  // from the folder holding the link
            {"sub/up", ".."},               // back to a folder being walked
            {"sub/deep/top", "../../sub"},
            {"dangling.c", "nowhere.c"},  // nothing
            {"fileslash.c", "real.c/"},   // a file named as a folder
            {"loop1.c", "loop2.c"},       // round in a loop
            {"loop2.c", "loop1.c"},
            {"abs.c", "/nonexistent/kwelt/abs.c"},  // outside the revision
            {"out.c", "../../nonexistent.c"},
        };
        for (const auto& link : links) dir_.link("repo/" + std::string(link[0]), link[1]);
        ASSERT_EQ(commit("one"), 0);
    }
    int git(const std::string& args) { return kwelt::test::gitIn(repo_, args); }
    int commit(const std::string& message) { return git("add -A && git commit -qm " + message); }
    // A run that does not end in a minute fails as status 124.
    Outcome run(const std::vector<std::string>& args, const std::string& cwd = "") {
        return kwelt::test::runKweltCountIn(cwd.empty() ? repo_ : cwd, args, dir_.path(),
                                            "TZ=UTC timeout 60");
    }
    TempTree dir_{"kwelt-revision-links"};
    std::string repo_;
};

// HEAD against its own clean checkout: every file the same, and the files
// those a count of the checkout lists, whichever way links are taken and
// from whichever folder. Links that lead nowhere cannot be read on either
// side (exit 3), each named with why.
TEST_F(RevisionLinks, ACleanTreeIsTheSameAsItsHead) {
    struct Case {
        std::vector<std::string> options;
        std::string folder;  // where it runs
        bool folderLinks;    // a file below a folder link is listed
        int status;          // 3: a file that cannot be read on both sides
    };
    const Case cases[] = {
        {{}, "", true, 3},
        {{"--git"}, "", false, 3},
        {{"--no-follow"}, "", false, 3},
        // The revision's part below sub/, where up/ leads out of it (but not
        // out of the commit) and dirlink/ back to it.
        {{}, "sub", true, 3},
        {{"--git"}, "sub", false, 0},
        {{"--exclude", "deep"}, "", true, 3},
    };
    for (const Case& c : cases) {
        const std::string where = c.folder.empty() ? repo_ : repo_ + "/" + c.folder;
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-f", "csv", "."});
        const Outcome count = run(args, where);
        args = c.options;
        args.insert(args.end(), {"--diff", "HEAD", "."});
        const Outcome diff = run(args, where);
        SCOPED_TRACE(c.folder + (c.options.empty() ? "" : " " + c.options[0]));
        EXPECT_EQ(diff.status, c.status) << diff.err;
        const auto rows = diffRows(diff.out);
        EXPECT_EQ(rows, countRows(count.out, "."));
        const std::string below = c.folder.empty() ? "dirlink/s.c:同一" : "up/real.c:同一";
        const bool followed = std::find(rows.begin(), rows.end(), below) != rows.end();
        EXPECT_EQ(followed, c.folderLinks);
        if (c.folder.empty()) {
            for (const char* row : {"link.c:同一", "chain.c:同一", "through.c:同一",
                                    "sub/upfile.c:同一", "dangling.c:同一"})
                EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end()) << row;
            EXPECT_EQ(std::find(rows.begin(), rows.end(), "hidlink/h.c:同一") != rows.end(),
                      c.folderLinks);
            EXPECT_NE(diff.err.find("dangling.c: a symbolic link to 'nowhere.c': no such file "
                                    "in the revision"),
                      std::string::npos)
                << diff.err;
            EXPECT_NE(diff.err.find("loop1.c: a symbolic link to 'loop2.c': too many levels of "
                                    "symbolic links"),
                      std::string::npos)
                << diff.err;
        }
    }
}

// Two revisions: a link read as what it leads to in each, a folder link
// bringing its folder's files, a link that became a file and back.
TEST_F(RevisionLinks, TwoRevisionsCompareWhatTheLinksLeadTo) {
    writeAll(repo_ + "/other.c", "int r;\nint o;\nint p;\n");
    ASSERT_EQ(::unlink((repo_ + "/link.c").c_str()), 0);
    dir_.link("repo/link.c", "other.c");
    ASSERT_EQ(::unlink((repo_ + "/fileslash.c").c_str()), 0);
    writeAll(repo_ + "/fileslash.c", "real.c\n");  // the text its link held
    dir_.link("repo/more", "sub/deep");
    ASSERT_EQ(commit("two"), 0);
    const Outcome o = run({"--diff", "HEAD~1", "HEAD", "--no-renames"});
    EXPECT_EQ(o.status, 3) << o.err;
    const auto rows = diffRows(o.out);
    for (const char* row :
         {"link.c:変更", "chain.c:変更", "more/d.c:追加", "fileslash.c:変更", "other.c:追加"})
        EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end()) << row << "\n" << o.out;
    // link.c: "int r;" kept, the comment changed into "int o;", "int p;" added.
    for (const auto& cells : csvCells(o.out))
        if (cells.size() > 22 && cells[1] == "link.c") {
            EXPECT_EQ(cells[3], "1");   // added
            EXPECT_EQ(cells[8], "1");   // changed
            EXPECT_EQ(cells[18], "1");  // same
        }
}

// A history's rows end on the count of the checkout, whichever way links
// are taken; a commit that changes only a link's target changes the link's
// file too, and one that only turns a link elsewhere is a change.
TEST_F(RevisionLinks, HistoryCountsTheLinksAsTheCheckoutDoes) {
    writeAll(repo_ + "/sub/deep/d.c", "int d;\n\nint e;\nint f;\n");
    ASSERT_EQ(commit("two"), 0);
    ASSERT_EQ(::unlink((repo_ + "/link.c").c_str()), 0);
    dir_.link("repo/link.c", "sub/s.c");
    ASSERT_EQ(commit("three"), 0);
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, {"--no-follow"}, {"--exclude", "deep"}, {"--no-recursive"}}) {
        std::vector<std::string> args = options;
        args.insert(args.end(), {"--history", "--by", "commit"});
        const Outcome h = run(args);
        args = options;
        args.insert(args.end(), {"--summary", "."});
        const Outcome n = run(args);
        SCOPED_TRACE(options.empty() ? "" : options[0]);
        EXPECT_EQ(h.status, 3) << h.err;
        EXPECT_NE(h.err.find("dangling.c (a symbolic link to 'nowhere.c': no such file in the "
                             "revision): cannot be read"),
                  std::string::npos)
            << h.err;
        const auto history = csvCells(h.out), count = csvCells(n.out);
        ASSERT_EQ(history.size(), 5u) << h.out;
        // ファイル数 and the five counts at HEAD against the count's summary.
        EXPECT_EQ(std::vector<std::string>(history[3].begin() + 3, history[3].begin() + 9),
                  std::vector<std::string>(count.back().begin() + 1, count.back().begin() + 7));
        if (options.empty()) {
            // d.c is met at sub/deep, dirlink/deep and slash/deep: one line
            // added to each.
            EXPECT_EQ(history[2][9], "3");
            // link.c: "int r;" -> "int s;" and the comment gone; chain.c too.
            EXPECT_EQ(history[3][14], "2");
            EXPECT_EQ(history[3][19], "2");
        }
    }
    // The same rows again from the cache, which keeps which change is a link.
    TempTree cache("kwelt-links-cache");
    const std::string env = "XDG_CACHE_HOME=" + shellQuote(cache.path()) + " ";
    const Outcome first = run({"--history", "--by", "commit"});
    std::string cmd = "cd " + shellQuote(repo_) + " && " + env + "TZ=UTC timeout 60 " +
                      shellQuote(KWELT_COUNT_EXE) + " --history --by commit --cache >" +
                      shellQuote(dir_ / "cached") + " 2>/dev/null";
    std::system(cmd.c_str());
    std::system(cmd.c_str());
    EXPECT_EQ(readAll(dir_ / "cached"), first.out);
}

// A folder reached through links more often than the walk enters one
// (kMaxFolderVisits) is left out at the same places in the revision as in
// the checkout, its own place included when the links come first, and
// named the same.
TEST_F(RevisionLinks, AFolderLinkedTooOftenIsCutWhereTheWalkCutsIt) {
    dir_.folder("repo/zcommon");
    writeAll(repo_ + "/zcommon/c.h", "#define C\n");
    for (const char* place : {"a1", "a2", "a3", "a4", "a5"}) {
        dir_.folder("repo/" + std::string(place));
        dir_.link("repo/" + std::string(place) + "/com", "../zcommon");
    }
    ASSERT_EQ(commit("two"), 0);
    const Outcome count = run({"-f", "csv", "."});
    const Outcome diff = run({"--diff", "HEAD", "."});
    EXPECT_EQ(diffRows(diff.out), countRows(count.out, "."));
    for (const char* cut : {"a5/com: folder not searched", "zcommon: folder not searched"}) {
        EXPECT_NE(count.err.find(cut), std::string::npos) << cut << count.err;
        // Once for the revision, once for the work tree.
        const std::size_t first = diff.err.find(cut);
        ASSERT_NE(first, std::string::npos) << cut << diff.err;
        EXPECT_NE(diff.err.find(cut, first + 1), std::string::npos) << cut << diff.err;
    }
}

}  // namespace
