// A history selects each commit's files by the rules a count of its folders
// follows (FolderRules): a folder item's own mask list (the window's folder
// rows carry one) in place of the run's, subfolders, exclusions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/history.h"
#include "analysis/sources.h"
#include "support/files.h"

namespace {

using kwelt::test::shellQuote;
using kwelt::test::writeAll;

class HistorySelection : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no git";
        ::setenv("TZ", "UTC", 1);
        repo_ = dir_.folder("repo");
        dir_.folder("repo/src/deep");
        dir_.folder("repo/lib");
        git_ = "cd " + shellQuote(repo_) + " && HOME=" + shellQuote(dir_.path()) +
               " GIT_CONFIG_NOSYSTEM=1 git -c user.name=t -c user.email=t@t ";
        ASSERT_EQ(std::system((git_ + "init -q .").c_str()), 0);
        writeAll(repo_ + "/src/a.c", "int a;\n");                                   // 1 line
        writeAll(repo_ + "/src/b.h", "int b;\nint bb;\n");                          // 2 lines
        writeAll(repo_ + "/src/deep/d.h", "int d;\n\n\n");                          // 3 lines
        writeAll(repo_ + "/lib/l.c", "int l;\nint ll;\nint x;\nint y;\n");          // 4 lines
        writeAll(repo_ + "/lib/m.h", "int m;\nint mm;\nint n;\nint o;\nint p;\n");  // 5
        ASSERT_EQ(commit("2024-01-10"), 0);
        writeAll(repo_ + "/src/b.h", "int b;\nint bb;\nint bbb;\n");  // one line added
        writeAll(repo_ + "/src/a.c", "int a;\nint aa;\n");
        ASSERT_EQ(commit("2024-02-10"), 0);
    }

    int commit(const std::string& day) {
        const std::string date = day + "T10:00:00+0000";
        return std::system((git_ + "add -A && GIT_COMMITTER_DATE=" + date + " " + git_ +
                            "commit -qm c --date " + date)
                               .c_str());
    }

    kwelt::HistoryResult history(const kwelt::Sources& sources) {
        kwelt::HistoryOptions options;
        options.by = kwelt::HistoryPeriod::commit;
        kwelt::HistoryResult result;
        std::string error;
        EXPECT_TRUE(kwelt::runHistory(repo_, "HEAD", sources, options, result, error)) << error;
        return result;
    }

    kwelt::test::TempTree dir_{"kwelt-history-selection"};
    std::string repo_, git_;
};

TEST_F(HistorySelection, AFolderItemsOwnMasksChooseItsFiles) {
    struct Case {
        const char* name;
        const char* runMasks;
        const char* srcMasks;  // src's own; "" takes the run's
        bool recursive;
        std::int64_t files;  // at HEAD, src and lib together
        std::int64_t lines;
        std::int64_t added;  // in the second commit
    };
    const Case cases[] = {
        // src: a.c; lib: l.c.
        {"the run's masks", "*.c", "", true, 2, 2 + 4, 1},
        // src: b.h, deep/d.h; lib: l.c.
        {"src's own masks", "*.c", "*.h", true, 3, 3 + 3 + 4, 1},
        // src: b.h; lib: l.c.
        {"src's own masks, no subfolders", "*.c", "*.h", false, 2, 3 + 4, 1},
        // src: a.c, b.h, deep/d.h; lib: l.c.
        {"src's own two masks", "*.c", "*.h;*.c", true, 4, 2 + 3 + 3 + 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kwelt::Sources sources;
        sources.masks = c.runMasks;
        sources.folders.recursive = c.recursive;
        sources.items = {kwelt::Source::of(kwelt::Source::Kind::folder, repo_ + "/src", c.srcMasks),
                         kwelt::Source::of(kwelt::Source::Kind::folder, repo_ + "/lib")};
        const kwelt::HistoryResult result = history(sources);
        ASSERT_EQ(result.rows.size(), 2u);
        EXPECT_EQ(result.rows[1].files, c.files);
        EXPECT_EQ(result.rows[1].totals.totalLines, c.lines);
        EXPECT_EQ(result.rows[1].changes.added.totalLines, c.added);
        EXPECT_TRUE(result.unreadable.empty());
    }
}

}  // namespace
