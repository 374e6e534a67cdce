// kwelt-count --history over a version too big to hold whole (above 512 MiB,
// git's core.bigFileThreshold): counted as it is read, and compared with
// the versions beside it as --diff compares such files.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/files.h"

namespace {

using kwelt::test::readAll;
using kwelt::test::shellQuote;
using kwelt::test::TempTree;
using kwelt::test::writeAll;

// A loose blob of `lines` copies of `line` written in pieces (a process that
// holds it whole would need its size in memory); prints its id.
constexpr const char* kLooseBlob =
    "import hashlib, os, sys, zlib\n"
    "line = sys.argv[1].encode() + b'\\n'\n"
    "lines = int(sys.argv[2])\n"
    "head = b'blob %d\\0' % (len(line) * lines)\n"
    "piece = line * (1 << 16)\n"
    "h = hashlib.sha1(head)\n"
    "z = zlib.compressobj(1)\n"
    "out = [z.compress(head)]\n"
    "left = lines\n"
    "while left:\n"
    "    n = min(left, 1 << 16)\n"
    "    h.update(piece[:n * len(line)])\n"
    "    out.append(z.compress(piece[:n * len(line)]))\n"
    "    left -= n\n"
    "out.append(z.flush())\n"
    "name = h.hexdigest()\n"
    "os.makedirs('.git/objects/' + name[:2], exist_ok=True)\n"
    "with open('.git/objects/' + name[:2] + '/' + name[2:], 'wb') as f:\n"
    "    f.write(b''.join(out))\n"
    "print(name)\n";

// A 520 MiB file added, then replaced by a two-line one, counted with 390 MiB
// of address space: the history's counts are its lines, read in pieces, and
// the replacement deletes all of them and adds two, as --diff compares a
// file above the size.
TEST(HistoryLargeBlob, CountedInPiecesNeverHeldWhole) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory needs the address space";
#else
    TempTree dir("kwelt-history-large");
    const std::string repo = dir.folder("repo");
    const std::string git = "cd " + shellQuote(repo) +
                            " && GIT_CONFIG_NOSYSTEM=1 git -c user.name=t -c user.email=t@t ";
    auto commit = [&](const std::string& date, const std::string& message) {
        return std::system(("cd " + shellQuote(repo) + " && GIT_COMMITTER_DATE=" + date +
                            " GIT_AUTHOR_DATE=" + date +
                            " GIT_CONFIG_NOSYSTEM=1 git -c user.name=t -c user.email=t@t commit "
                            "-qm " +
                            message + " >/dev/null")
                               .c_str());
    };
    ASSERT_EQ(std::system((git + "init -q .").c_str()), 0);
    writeAll(repo + "/a.c", "int a;\n");
    ASSERT_EQ(std::system((git + "add a.c").c_str()), 0);
    ASSERT_EQ(commit("2024-01-10T10:00:00+0000", "one"), 0);

    const std::string line = "int value = 1; /* a comment */";
    const long long lines = (520LL << 20) / static_cast<long long>(line.size() + 1);
    writeAll(dir / "blob.py", kLooseBlob);
    ASSERT_EQ(std::system(("cd " + shellQuote(repo) + " && id=$(" KWELT_TEST_PYTHON " " +
                           shellQuote(dir / "blob.py") + " " + shellQuote(line) + " " +
                           std::to_string(lines) + ") && " + git +
                           "update-index --add --cacheinfo 100644,$id,big.c")
                              .c_str()),
              0);
    ASSERT_EQ(commit("2024-02-10T10:00:00+0000", "two"), 0);
    writeAll(repo + "/big.c", "int b;\n// end\n");
    ASSERT_EQ(std::system((git + "add big.c").c_str()), 0);
    ASSERT_EQ(commit("2024-03-10T10:00:00+0000", "three"), 0);

    const std::string command = "cd " + shellQuote(repo) + " && ulimit -v 400000 && TZ=UTC " +
                                shellQuote(KWELT_COUNT_EXE) + " --history --by month >" +
                                shellQuote(dir / "out") + " 2>" + shellQuote(dir / "err");
    const int raw = std::system(("sh -c " + shellQuote(command)).c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(raw), 0) << readAll(dir / "err");
    EXPECT_EQ(readAll(dir / "err"), "");
    const std::string out = readAll(dir / "out");
    // Period, files, the five totals, then added, changed, deleted (five each).
    auto row = [&](const std::string& period) {
        const std::size_t at = out.find("\n" + period + ",");
        if (at == std::string::npos) return std::string();
        std::string cells = out.substr(at + 1, out.find('\n', at + 1) - at - 1);
        // Leave out the commit and its date.
        const std::size_t date = cells.find(",\"");
        const std::size_t files = cells.find("\",", date + 2);
        return period + cells.substr(files + 1);
    };
    const std::string n = std::to_string(lines);
    const std::string n1 = std::to_string(lines + 1);
    EXPECT_EQ(row("2024/01"), "2024/01,1,1,1,0,0,0,1,1,0,0,0,0,0,0,0,0,0,0,0,0,0") << out;
    EXPECT_EQ(row("2024/02"),
              "2024/02,2," + n1 + "," + n1 + ",0,0,0," + n + "," + n + ",0,0,0,0,0,0,0,0,0,0,0,0,0")
        << out;
    EXPECT_EQ(row("2024/03"), "2024/03,2,3,2,1,0,0,2,1,1,0,0,0,0,0,0,0," + n + "," + n + ",0,0,0")
        << out;
#endif
}

}  // namespace
