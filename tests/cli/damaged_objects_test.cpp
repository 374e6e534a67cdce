// A repository whose objects are damaged, loose or packed: --history and
// --diff end at once with a message naming the object (and its pack), never
// a loop, never a row of zeros said nowhere. A damaged commit or tree is the
// whole revision (exit 2, nothing written); a damaged blob is one file that
// cannot be read (exit 3, counted as empty and named, the rest counted).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "run_kwelt_count.h"
#include "support/files.h"

namespace {

using kwelt::test::gitIn;
using kwelt::test::Outcome;
using kwelt::test::runKweltCountIn;
using kwelt::test::shellQuote;
using kwelt::test::TempTree;
using kwelt::test::writeAll;

// Numbers that do not repeat, so that a blob's object is some kilobytes and
// a cut or a few bytes overwritten land inside its compressed data.
std::string numbers(int lines, unsigned seed) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        seed = seed * 1103515245u + 12345u;
        text += "int v" + std::to_string(i) + " = " + std::to_string(seed) + ";\n";
    }
    return text;
}

// What a shell command printed, its last newline dropped; empty on failure.
std::string output(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
    if (::pclose(pipe) != 0) return {};
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

class DamagedObjects : public ::testing::Test {
protected:
    // Three commits with fixed dates: src/a.c in all (changed in the second),
    // src/b.c added in the second, src/c.c in the third.
    std::string makeRepository(const std::string& name, bool packed) {
        const std::string repo = dir_.folder(name);
        dir_.folder(name + "/src");
        const std::string dated =
            "GIT_AUTHOR_DATE='2024-01-01T00:00:00' GIT_COMMITTER_DATE='2024-01-01T00:00:00' git "
            "-c user.name=t -c user.email=t@t ";
        EXPECT_EQ(gitIn(repo, "init -q ."), 0);
        writeAll(repo + "/src/a.c", numbers(1000, 1));
        writeAll(repo + "/src/other.c", "int other;\n");
        EXPECT_EQ(gitIn(repo, "add -A && " + dated + "commit -qm one"), 0);
        writeAll(repo + "/src/a.c", numbers(1000, 1) + "int last;\n");
        writeAll(repo + "/src/b.c", numbers(300, 2));
        EXPECT_EQ(gitIn(repo, "add -A && " + dated + "commit -qm two"), 0);
        writeAll(repo + "/src/c.c", "int c;\n");
        EXPECT_EQ(gitIn(repo, "add -A && " + dated + "commit -qm three"), 0);
        if (packed) {
            EXPECT_EQ(gitIn(repo, "repack -adq"), 0);
        }
        return repo;
    }

    // Damages the object `what` names: its loose file cut to 30 bytes, or 8
    // bytes of its packed data overwritten. Its id.
    std::string damage(const std::string& repo, const std::string& what, bool packed) {
        const std::string in = "cd " + shellQuote(repo) + " && ";
        const std::string id = output(in + "git rev-parse " + shellQuote(what));
        EXPECT_EQ(id.size(), 40u) << what;
        if (!packed) {
            const std::string file = ".git/objects/" + id.substr(0, 2) + "/" + id.substr(2);
            EXPECT_EQ(
                std::system((in + "chmod u+w " + file + " && truncate -s 30 " + file).c_str()), 0);
            return id;
        }
        const std::string offset =
            output(in + "git verify-pack -v .git/objects/pack/*.idx | awk '$1 == \"" + id +
                   "\" { print $5 }'");
        EXPECT_FALSE(offset.empty()) << id << " is not packed";
        EXPECT_EQ(std::system((in +
                               "p=$(ls .git/objects/pack/*.pack) && chmod u+w $p && printf "
                               "XXXXXXXX | dd of=$p bs=1 seek=$((" +
                               offset + " + 6)) conv=notrunc 2>/dev/null")
                                  .c_str()),
                  0);
        return id;
    }

    // kwelt-count in `repo` under a guard that turns a hang into status 124.
    // libgit2 1.5 leaks a reference when a damaged commit ends a revision's
    // lookup (tools/lsan-libgit2.supp): a sanitizer build is told so.
    Outcome run(const std::string& repo, const std::vector<std::string>& args) {
        return runKweltCountIn(
            repo, args, dir_.path(),
            "LSAN_OPTIONS=suppressions=" +
                shellQuote(std::string(KWELT_SOURCE_DIR) + "/tools/lsan-libgit2.supp") +
                " ASAN_OPTIONS=fast_unwind_on_malloc=0 timeout 60");
    }

    TempTree dir_{"kwelt-damaged"};
};

std::size_t lines(const std::string& text) {
    std::size_t n = 0;
    for (const char c : text) n += c == '\n';
    return n;
}

// Each kind of object, loose and packed, under both commands.
TEST_F(DamagedObjects, EndAtOnceNamingTheObjectAndItsPack) {
    struct Case {
        const char* object;  // as git rev-parse names it
        int status;
    };
    const Case cases[] = {
        {"HEAD~1", 2},          // a commit of the chain, the diff's old side
        {"HEAD~1^{tree}", 2},   // its root tree
        {"HEAD~1:src", 2},      // a tree below it
        {"HEAD~1:src/a.c", 3},  // a blob: one file
    };
    int made = 0;
    for (const bool packed : {false, true}) {
        for (const Case& c : cases) {
            const std::string repo = makeRepository("r" + std::to_string(made++), packed);
            const std::string id = damage(repo, c.object, packed);
            for (const std::vector<std::string>& args :
                 {std::vector<std::string>{"--history", "--by", "commit"},
                  std::vector<std::string>{"--diff", "HEAD~1", "HEAD"}}) {
                SCOPED_TRACE(std::string(packed ? "packed " : "loose ") + c.object + " " + args[0]);
                const Outcome o = run(repo, args);
                EXPECT_EQ(o.status, c.status) << o.err;
                EXPECT_NE(o.err.find("damaged object " + id + " in "), std::string::npos) << o.err;
                if (packed) {
                    EXPECT_NE(o.err.find(" in pack " + repo + "/.git/objects/pack/pack-"),
                              std::string::npos)
                        << o.err;
                }
                if (c.status == 2) {
                    EXPECT_EQ(o.out, "");
                } else {
                    // The other files are still counted: a header, rows, totals.
                    EXPECT_GT(lines(o.out), 2u) << o.out;
                    EXPECT_NE(o.err.find("src/a.c"), std::string::npos) << o.err;
                }
            }
        }
    }
}

// A range's files that no commit of it changes are counted at its base: one
// that cannot be read there is named too, not left as a file of no lines.
TEST_F(DamagedObjects, AnUnchangedFileAtTheRangesBaseIsNamed) {
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "loose");
        const std::string repo = makeRepository(packed ? "base-packed" : "base-loose", packed);
        const std::string id = damage(repo, "HEAD:src/a.c", packed);
        const Outcome o = run(repo, {"--history", "--by", "commit", "HEAD~1..HEAD"});
        EXPECT_EQ(o.status, 3) << o.err;
        EXPECT_NE(o.err.find("src/a.c (" + id + "): cannot read a blob: damaged object " + id),
                  std::string::npos)
            << o.err;
        EXPECT_NE(o.err.find("; counted as empty"), std::string::npos) << o.err;
    }
}

// Tags cut a history into periods: a tag whose object cannot be read is
// named, not left out so that two periods run together in silence.
TEST_F(DamagedObjects, ATagThatCannotBeReadIsNamed) {
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "loose");
        const std::string repo = makeRepository(packed ? "tag-packed" : "tag-loose", false);
        ASSERT_EQ(gitIn(repo,
                        "tag -a v1 -m one HEAD~1 && git -c user.name=t -c user.email=t@t "
                        "tag -a v2 -m two HEAD"),
                  0);
        if (packed) {
            ASSERT_EQ(gitIn(repo, "repack -adq"), 0);
        }
        const std::string id = damage(repo, "v1", packed);
        const Outcome o = run(repo, {"--history", "--by", "tag"});
        EXPECT_EQ(o.status, 2) << o.err;
        EXPECT_EQ(o.out, "");
        EXPECT_NE(o.err.find("cannot read tag 'v1' (" + id + "): damaged object " + id),
                  std::string::npos)
            << o.err;
    }
}

}  // namespace
