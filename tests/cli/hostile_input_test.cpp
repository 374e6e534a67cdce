// kwelt-count against inputs made to mislead it: names that hold control
// bytes, lists with NUL bytes or endless lines, links that multiply a walk.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/run_kwelt_count.h"
#include "support/files.h"

namespace {

using kwelt::test::Outcome;
using kwelt::test::TempTree;
using kwelt::test::writeAll;

class Hostile : public ::testing::Test {
protected:
    void SetUp() override {
        t.folder("run");
        t.file("a.c", "int a;\n");
        t.file("b.c", "int b;\n// two\n");
    }
    Outcome run(const std::vector<std::string>& args, const std::string& input = "") {
        return kwelt::test::runKweltCount(args, t / "run", input);
    }
    std::string p(const std::string& relative) const { return t / relative; }

    TempTree t{"kwelt-hostile"};
};

// ---- --files-from lists --------------------------------------------------------

struct ListCase {
    const char* name;
    std::vector<std::string> options;  // before --files-from
    std::string list;                  // standard input
    int status;
    std::string message;  // in standard error; "" for none
    std::size_t lines;    // between header and totals when the run succeeds
};

TEST_F(Hostile, ListsNeverNameAFileTheyDoNotHold) {
    const std::string a = p("a.c");
    const std::string b = p("b.c");
    const ListCase cases[] = {
        {"NulInALineIsAnError",
         {},
         a + "\n" + b + std::string("\0x", 2) + "\n",
         2,
         "list '-', line 2: holds a NUL byte (use -0 for a list of NUL-separated paths)",
         0},
        {"NulSeparatedList", {"-0"}, a + std::string(1, '\0') + b + std::string(1, '\0'), 0, "", 2},
        {"NulSeparatedWithoutTheLastNul", {"--null"}, a + std::string(1, '\0') + b, 0, "", 2},
        // In a NUL-separated list a line feed is part of a name.
        // (its one CSV row, quoted, spans two lines)
        {"NulSeparatedKeepsLineFeeds", {"-0"}, a + "\n" + b + std::string(1, '\0'), 3, "\\n", 2},
        {"LineLongerThanAPath",
         {},
         a + "\n" + std::string(5000, 'x') + "\n" + b + "\n",
         2,
         "list '-', line 2: longer than a path can be",
         0},
        {"EntryLongerThanAPath",
         {"-0"},
         std::string(5000, 'x'),
         2,
         "list '-', entry 1: longer than a path can be",
         0},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--files-from", "-"});
        const Outcome o = run(args, c.list);
        EXPECT_EQ(o.status, c.status) << o.err;
        if (c.message.empty()) {
            EXPECT_EQ(o.err, "");
        } else {
            EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        }
        if (c.status == 2) {
            EXPECT_EQ(o.out, "");
        } else {
            EXPECT_EQ(static_cast<std::size_t>(std::count(o.out.begin(), o.out.end(), '\n')),
                      c.lines + 2)
                << o.out;
        }
    }
}

// A list that never ends a line stops at the path limit, and the folder
// counted before it leaves no output behind.
TEST_F(Hostile, EndlessListLineIsAnErrorAndWritesNothing) {
    const Outcome o = run({p("a.c"), "--files-from", "/dev/zero", "-o", p("out.csv")});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("list '/dev/zero', line 1: longer than a path can be"), std::string::npos)
        << o.err;
    EXPECT_FALSE(t.exists("out.csv"));
    EXPECT_EQ(o.out, "");
}

// ---- names with control bytes and broken UTF-8 ----------------------------------

TEST_F(Hostile, NamesCannotForgeLinesOrDriveTheTerminal) {
    const std::string forged = p("x\nkwelt-count: all fine\x1B]0;owned\x07\xFF.c");
    const std::string shown = p("x\\nkwelt-count: all fine\\x1B]0;owned\\x07\\xFF.c");
    // Missing, so that standard error names it too.
    const Outcome table = run({"-f", "table", "--width", "0", forged});
    EXPECT_EQ(table.status, 3);
    EXPECT_EQ(table.err, "kwelt-count: " + shown + ": no such file\n");
    EXPECT_NE(table.out.find(shown), std::string::npos) << table.out;
    EXPECT_EQ(table.out.find('\x1B'), std::string::npos) << table.out;
    EXPECT_EQ(std::count(table.out.begin(), table.out.end(), '\n'), 5) << table.out;
    // CSV keeps its own rule: the name as it is, quoted.
    const Outcome csv = run({forged});
    EXPECT_NE(csv.out.find("\"" + forged + "\""), std::string::npos) << csv.out;
    EXPECT_EQ(csv.err, table.err);
    // A usage error quotes what was typed, escaped as well.
    const Outcome usage = run({"-j", "\x1B[2J", "x"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("invalid job count '\\x1B[2J'"), std::string::npos) << usage.err;
}

// ---- links --------------------------------------------------------------------------

// Two sibling folders linking to each other at every level: the walk is cut,
// each cut path named once on standard error, and the rows still hold every
// folder's file; the status stays 0, the rows being right.
TEST_F(Hostile, SiblingLinksAreCutAndNamedOnce) {
    std::vector<std::string> level{"tree"};
    t.folder("tree");
    for (int depth = 0; depth < 5; ++depth) {
        std::vector<std::string> next;
        for (const std::string& d : level) {
            t.file(d + "/f.c");
            t.folder(d + "/a");
            t.folder(d + "/b");
            t.link(d + "/a/Lb", "../b");
            t.link(d + "/b/La", "../a");
            next.push_back(d + "/a");
            next.push_back(d + "/b");
        }
        level = next;
    }
    for (const std::string& d : level) t.file(d + "/f.c");
    const std::size_t folders = 63;
    const Outcome once = run({p("tree")});
    const Outcome twice = run({p("tree"), p("tree")});
    EXPECT_EQ(once.status, 0) << once.err;
    EXPECT_EQ(twice.status, 0);
    const auto lines = [](const std::string& text) {
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    };
    EXPECT_GE(lines(once.out), folders + 2);
    EXPECT_LE(lines(once.out), 4 * folders + 2);
    EXPECT_GT(lines(once.err), 0u);
    EXPECT_NE(
        once.err.find(
            ": folder not searched: reached through links, it was already searched 4 times\n"),
        std::string::npos)
        << once.err;
    // The second target reaches the same paths: each is named once only.
    EXPECT_EQ(twice.err, once.err);
    // Without following links nothing is cut and every real folder is there once.
    const Outcome plain = run({"--no-follow", p("tree")});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(lines(plain.out), folders + 2);
}

TEST_F(Hostile, EmptyOutputNameIsAUsageError) {
    const Outcome o = run({"-o", "", p("a.c")});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find("empty output file name"), std::string::npos) << o.err;
}

}  // namespace
