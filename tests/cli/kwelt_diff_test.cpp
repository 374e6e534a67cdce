// kwelt-count --diff end to end: two folders compared as a user runs it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/options.h"
#include "support/files.h"
#include "support/xlsx_check.h"

namespace {

using kwelt::test::readAll;
using kwelt::test::TempTree;
using kwelt::test::writeAll;

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A diff CSV's table of files: the output from its header on (the summary's
// blocks come first).
std::string fileTable(const std::string& csv) {
    const std::size_t header = csv.find("\nNo.,");
    return header == std::string::npos ? std::string() : csv.substr(header + 1);
}

// The files and statuses of a diff CSV, "path:状態" in row order.
std::vector<std::string> fileRows(const std::string& output) {
    const std::string csv = fileTable(output);
    std::vector<std::string> rows;
    std::size_t at = csv.find('\n') + 1;
    while (at < csv.size()) {
        const std::size_t end = csv.find('\n', at);
        const std::string line = csv.substr(at, end - at);
        at = end + 1;
        const std::size_t a = line.find(','), b = line.find(',', a + 1), c = line.find(',', b + 1);
        if (a == 0) continue;  // the totals row
        rows.push_back(line.substr(a + 1, b - a - 1) + ":" + line.substr(b + 1, c - b - 1));
    }
    return rows;
}

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

class KweltDiff : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"old/sub", "new/sub"}) dir_.folder(d);
        writeAll(dir_ / "old/a.c", "int a;\n// c\n#define X\n\n");
        writeAll(dir_ / "new/a.c", "int a;\n// C changed\n#define X\n\nint b;\n");
        writeAll(dir_ / "new/n.cpp", "x;\n");
        writeAll(dir_ / "old/gone.h", "#x\n\n");
        writeAll(dir_ / "old/sub/s.c", "s;\n");
        writeAll(dir_ / "new/sub/s.c", "s;\n");
    }
    // `env`: assignments put before the program ("NAME=value ...").
    Outcome run(const std::vector<std::string>& args, const std::string& cwd = "/",
                const std::string& env = "") {
        // A hang fails the case (status 124) instead of stopping the suite.
        // The report's time fixed (2025-12-16 08:37:24 in Tokyo): outputs made
        // apart are compared.
        std::string cmd = "cd " + quote(cwd) + " && SOURCE_DATE_EPOCH=1765841844 " + env +
                          " timeout 300 " + quote(KWELT_COUNT_EXE);
        for (const auto& a : args) cmd += " " + quote(a);
        cmd += " </dev/null >" + quote(dir_ / "stdout") + " 2>" + quote(dir_ / "stderr");
        int raw = std::system(cmd.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readAll(dir_ / "stdout"),
                readAll(dir_ / "stderr")};
    }
    // A repository in folder `name` whose tag `name` is a commit of the tree
    // that `trees` (Python, calling put(kind, body) to write a loose object and
    // leaving the top tree's id in t) makes: a process per object would take
    // half a minute for the trees these tests need.
    std::string taggedHandMadeTree(const std::string& name, const std::string& trees) {
        const std::string repo = dir_ / name;
        dir_.folder(name);
        writeAll(dir_ / (name + ".py"),
                 "import hashlib, os, zlib\n"
                 "def put(kind, body):\n"
                 "    data = kind + b' ' + str(len(body)).encode() + b'\\0' + body\n"
                 "    h = hashlib.sha1(data).hexdigest()\n"
                 "    os.makedirs('.git/objects/' + h[:2], exist_ok=True)\n"
                 "    with open('.git/objects/' + h[:2] + '/' + h[2:], 'wb') as f:\n"
                 "        f.write(zlib.compress(data))\n"
                 "    return h\n" +
                     trees + "print(t)\n");
        const std::string script =
            "cd " + quote(repo) + " && git init -q . && t=$(" KWELT_TEST_PYTHON " " +
            quote(dir_ / (name + ".py")) + ") && c=$(git -c user.name=t -c user.email=t@t " +
            "commit-tree $t -m " + name + ") && git tag " + name + " $c";
        EXPECT_EQ(std::system(script.c_str()), 0);
        return repo;
    }
    TempTree dir_{"kwelt-cli-diff"};
};

// The summary first (the versions, the files per status, the lines by
// kind and class, each block followed by an empty line), then one row per
// file and the totals.
TEST_F(KweltDiff, CsvSummaryThenOneRowPerFileThenTotals) {
    Outcome o =
        run({"--diff", "-r", dir_ / "old", dir_ / "new"}, "/", "TZ=UTC SOURCE_DATE_EPOCH=0");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out,
              "版,名前,コミット,日時\n"
              "旧," +
                  dir_ / "old" +
                  ",,\n"
                  "新," +
                  dir_ / "new" +
                  ",,\n"
                  "\n"
                  "項目,内容\n"
                  "マスク,*.c;*.cc;*.cpp;*.cxx;*.c++;*.h;*.hh;*.hpp;*.hxx;*.h++;*.inl;*.ipp;*.tcc\n"
                  "サブフォルダ,含む\n除外,なし\n追跡ファイルのみ,いいえ\n移動の追跡,する\n"
                  "プログラム,\"Kwelt-Strandel " KWELT_DISPLAY_VERSION " (" KWELT_VERSION
                  ")\"\n"
                  "作成日時,\"1970/01/01 00:00:00 +00:00\"\n"
                  "\n"
                  "合計,全行数,実効行数,コメント行数,マクロ行数,空行数\n"
                  "旧,7,2,1,2,2\n新,7,4,1,1,1\n増減,0,2,0,-1,-1\n"
                  "\n"
                  "状態,ファイル数\n追加,1\n変更,1\n移動,0\n移動・変更,0\n削除,1\n同一,1\n合計,4\n"
                  "\n"
                  "行,全行数,実効行数,コメント行数,マクロ行数,空行数\n"
                  "追加,2,2,0,0,0\n変更,1,0,1,0,0\n削除,2,0,0,1,1\n同一,4,2,0,1,1\n"
                  "\n"
                  "No.,ファイル名,状態,"
                  "追加全行数,追加実効行数,追加コメント行数,追加マクロ行数,追加空行数,"
                  "変更全行数,変更実効行数,変更コメント行数,変更マクロ行数,変更空行数,"
                  "削除全行数,削除実効行数,削除コメント行数,削除マクロ行数,削除空行数,"
                  "同一全行数,同一実効行数,同一コメント行数,同一マクロ行数,同一空行数\n"
                  "1,sub/s.c,同一,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,1,0,0,0\n"
                  "2,a.c,変更,1,1,0,0,0,1,0,1,0,0,0,0,0,0,0,3,1,0,1,1\n"
                  "3,n.cpp,追加,1,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n"
                  "4,gone.h,削除,0,0,0,0,0,0,0,0,0,0,2,0,0,1,1,0,0,0,0,0\n"
                  ",合計,,2,2,0,0,0,1,0,1,0,0,2,0,0,1,1,4,2,0,1,1\n");
}

// The mask list and the subfolder option select the files of both versions
// as they select a count's; json and table carry the same rows.
TEST_F(KweltDiff, MaskAndFormats) {
    Outcome o = run({"--diff", "-m", "*.h", "-f", "json", dir_ / "old", dir_ / "new"}, "/",
                    "TZ=Asia/Tokyo");
    EXPECT_EQ(o.status, 0) << o.err;
    const std::string zeros =
        "{\"total\": 0, \"effective\": 0, \"comment\": 0, \"macro\": 0, \"blank\": 0}";
    const std::string gone =
        "{\"added\": " + zeros + ", \"changed\": " + zeros +
        ", \"deleted\": {\"total\": 2, \"effective\": 0, \"comment\": 0, \"macro\": 1, "
        "\"blank\": 1}, \"same\": " +
        zeros;
    EXPECT_EQ(o.out,
              "{\n  \"schema\": 2,\n  \"old\": \"" + dir_ / "old" + "\",\n  \"new\": \"" +
                  dir_ / "new" + "\",\n  \"versions\": {\"old\": {\"name\": \"" + dir_ / "old" +
                  "\", \"commit\": null, \"date\": null}, \"new\": {\"name\": \"" + dir_ / "new" +
                  "\", \"commit\": null, \"date\": null}},\n"
                  "  \"report\": {\"masks\": \"*.h\", \"subfolders\": true, \"exclusions\": [], "
                  "\"tracked_only\": false, \"renames\": true, \"program\": "
                  "\"Kwelt-Strandel " KWELT_DISPLAY_VERSION " (" KWELT_VERSION
                  ")\", \"time\": "
                  "\"2025-12-16T08:37:24+09:00\"},\n"
                  "  \"statuses\": {\"added\": 0, \"changed\": 0, \"moved\": 0, "
                  "\"moved-changed\": 0, \"deleted\": 1, \"unchanged\": 0},\n"
                  "  \"files\": [\n"
                  "    {\"no\": 1, \"path\": \"gone.h\", \"status\": \"deleted\", " +
                  gone.substr(1) + "}\n  ],\n  \"totals\": " + gone +
                  ", \"old\": {\"total\": 2, \"effective\": 0, \"comment\": 0, \"macro\": 1, "
                  "\"blank\": 1}, \"new\": " +
                  zeros +
                  ", \"growth\": {\"total\": -2, \"effective\": 0, \"comment\": 0, "
                  "\"macro\": -1, \"blank\": -1}}\n}\n");

    o = run({"--diff", "-f", "table", dir_ / "old", dir_ / "new"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("  a.c         変更           1"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("  合計"), std::string::npos) << o.out;
}

TEST_F(KweltDiff, BadTargetsAreUsageErrors) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::string old = dir_ / "old", missing = dir_ / "missing";
    const std::vector<Case> cases = {
        {{"--diff", old, missing}, "not a folder: '" + missing + "'"},
        {{"--diff", old, missing, old}, "--diff takes two targets, OLD and NEW"},
        {{"--diff", old, dir_ / "old/a.c"}, "not a folder: '" + dir_ / "old/a.c" + "'"},
        {{"--diff", old, dir_ / "old/sub/.."},
         "'" + old + "' and '" + dir_ / "old/sub/.." + "' are the same folder"},
        {{"--diff", old}, "--diff takes two targets, OLD and NEW"},
        {{"--diff", old, dir_ / "new", old}, "--diff takes two targets, OLD and NEW"},
    };
    for (const Case& c : cases) {
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, 2) << c.message;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
    }
}

// A listed file that cannot be read (here a link whose file is gone, as a
// file that vanishes after the listing) is named on standard error and
// compared as an empty file; the other rows stand, and the exit status is 3
// as for a count.
TEST_F(KweltDiff, UnreadableFileReported) {
    ASSERT_EQ(::symlink((dir_ / "nowhere.cpp").c_str(), (dir_ / "new/d.cpp").c_str()), 0);
    Outcome o = run({"--diff", "-m", "*.cpp", dir_ / "old", dir_ / "new"});
    EXPECT_EQ(o.status, 3);
    EXPECT_NE(o.err.find(dir_ / "new/d.cpp"), std::string::npos) << o.err;
    EXPECT_NE(o.out.find("\n1,d.cpp,追加,0,0,0,0,0,"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\n2,n.cpp,追加,1,1,0,0,0,"), std::string::npos) << o.out;
}

// Two revisions inside a repository: both read from git's objects, so the
// working tree (here emptied) plays no part; an unknown revision is named.
TEST_F(KweltDiff, RevisionsOfARepository) {
    const std::string repo = dir_ / "repo";
    const std::string git = "cd " + quote(repo) + " && git -c user.name=t -c user.email=t@t ";
    dir_.folder("repo/sub");
    ASSERT_EQ(std::system(("cd " + quote(repo) + " && git init -q .").c_str()), 0);
    writeAll(repo + "/a.c", "int a;\n// c\n#define X\n\n");
    writeAll(repo + "/gone.h", "#x\n\n");
    writeAll(repo + "/sub/s.c", "s;\n");
    ASSERT_EQ(std::system((git + "add -A && " + git + "commit -qm one").c_str()), 0);
    writeAll(repo + "/a.c", "int a;\n// C changed\n#define X\n\nint b;\n");
    writeAll(repo + "/n.cpp", "x;\n");
    ASSERT_EQ(std::system((git + "rm -q gone.h && " + git + "add -A && " + git +
                           "commit -qm two && " + git + "tag two && rm -r a.c n.cpp sub")
                              .c_str()),
              0);
    Outcome o = run({"--diff", "-r", "HEAD~1", "two"}, repo, "TZ=UTC");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    const std::string table = fileTable(o.out);
    EXPECT_EQ(table.substr(table.find('\n') + 1),
              "1,sub/s.c,同一,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,1,0,0,0\n"
              "2,a.c,変更,1,1,0,0,0,1,0,1,0,0,0,0,0,0,0,3,1,0,1,1\n"
              "3,n.cpp,追加,1,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n"
              "4,gone.h,削除,0,0,0,0,0,0,0,0,0,0,2,0,0,1,1,0,0,0,0,0\n"
              ",合計,,2,2,0,0,0,1,0,1,0,0,2,0,0,1,1,4,2,0,1,1\n");

    // The summary names each revision as given, with its commit and date as
    // git gives them in local time (here UTC), named by its offset.
    const std::string kLocalDate =
        "log -1 --date='format-local:%Y/%m/%d %H:%M:%S +00:00' --format='%H,\"%cd\"'";
    auto gitSays = [&](const std::string& args) {
        const std::string out = dir_ / "git-says";
        EXPECT_EQ(std::system(("export TZ=UTC; " + git + args + " >" + quote(out)).c_str()), 0);
        std::string text = readAll(out);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    };
    EXPECT_EQ(o.out.substr(0, o.out.find("\n\n")),
              "版,名前,コミット,日時\n"
              "旧,HEAD~1," +
                  gitSays(kLocalDate + " HEAD~1") +
                  "\n"
                  "新,two," +
                  gitSays(kLocalDate + " two"));

    // --exclude on the trees: names, and paths from the repository's root.
    o = run({"--diff", "--exclude", "sub", "--exclude", "gone.h", "HEAD~1", "two"}, repo);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(fileRows(o.out), (std::vector<std::string>{"a.c:変更", "n.cpp:追加"}));
    o = run({"--diff", "--exclude", "sub/s.c", "--exclude", "a.*", "HEAD~1", "two"}, repo);
    EXPECT_EQ(fileRows(o.out), (std::vector<std::string>{"n.cpp:追加", "gone.h:削除"}));

    o = run({"--diff", "HEAD", "nosuchrev"}, repo);
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("not a folder or a revision: 'nosuchrev'"), std::string::npos) << o.err;
    o = run({"--diff", "HEAD", "two"}, dir_.path());  // not inside the repository
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("not a folder: 'HEAD', 'two'"), std::string::npos) << o.err;
}

// The diff's table is the count's table writer: names cannot drive the
// terminal, and --width narrows the name column as for a count.
TEST_F(KweltDiff, TableEscapesNamesAndTakesTheWidth) {
    writeAll(dir_ / "new/\x1B]0;title\x07.c", "int t;\n");
    const Outcome wide = run({"--diff", "-f", "table", dir_ / "old", dir_ / "new"});
    EXPECT_EQ(wide.status, 0) << wide.err;
    EXPECT_EQ(wide.out.find('\x1B'), std::string::npos);
    EXPECT_NE(wide.out.find("\\x1B]0;title\\x07.c"), std::string::npos) << wide.out;
    const Outcome narrow =
        run({"--diff", "-f", "table", "--width", "80", dir_ / "old", dir_ / "new"});
    std::size_t longest = 0, widest = 0;
    for (std::size_t at = 0; at < narrow.out.size();) {
        const std::size_t end = narrow.out.find('\n', at);
        longest = std::max(longest, end - at);
        at = end + 1;
    }
    for (std::size_t at = 0; at < wide.out.size();) {
        const std::size_t end = wide.out.find('\n', at);
        widest = std::max(widest, end - at);
        at = end + 1;
    }
    EXPECT_LT(longest, widest);  // the name column gave way; numbers are never cut
}

// A tree object missing from the repository is named, never a quiet diff
// that lost every file below it; an unknown revision keeps libgit2's reason.
TEST_F(KweltDiff, UnreadableTreesAndRevisionsAreNamed) {
    const std::string repo = dir_ / "damaged";
    const std::string git = "cd " + quote(repo) + " && git -c user.name=t -c user.email=t@t ";
    dir_.folder("damaged/sub");
    ASSERT_EQ(std::system(("cd " + quote(repo) + " && git init -q .").c_str()), 0);
    writeAll(repo + "/a.c", "int a;\n");
    writeAll(repo + "/sub/s.c", "s;\n");
    ASSERT_EQ(std::system((git + "add -A && " + git + "commit -qm one && " + git +
                           "commit -q --allow-empty -m two")
                              .c_str()),
              0);
    const Outcome unknown = run({"--diff", "HEAD", "nosuchrev"}, repo);
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("'nosuchrev': "), std::string::npos) << unknown.err;

    ASSERT_EQ(std::system(("cd " + quote(repo) +
                           " && id=$(git rev-parse HEAD:sub) && rm -f .git/objects/$(echo $id | "
                           "cut -c1-2)/$(echo $id | cut -c3-)")
                              .c_str()),
              0);
    const Outcome o = run({"--diff", "HEAD~1", "HEAD"}, repo);
    EXPECT_EQ(o.status, 2) << o.out;
    EXPECT_NE(o.err.find("cannot read the tree of 'sub'"), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
}

// A revision whose trees nest past any source tree's depth is refused with
// the place it happens, not walked until the stack gives out.
TEST_F(KweltDiff, TreesNestedTooDeepAreRefused) {
    const std::string repo = taggedHandMadeTree(
        "deep",
        "t = put(b'tree', b'100644 a.c\\0' + bytes.fromhex(put(b'blob', b'x;\\n')))\n"
        "for i in range(1100):\n"
        "    t = put(b'tree', b'40000 d\\0' + bytes.fromhex(t))\n");
    const Outcome o = run({"--diff", "deep", "deep"}, repo);
    EXPECT_EQ(o.status, 2) << o.out;
    EXPECT_NE(o.err.find("nested more than 1024 folders deep at 'd/d/d/"), std::string::npos)
        << o.err.substr(0, 300);
}

// A loose object cut short is refused at once, naming it: libgit2 1.5 alone
// loops in inflate for ever on such a file. A blob is one file that cannot
// be read (exit 3, the other files compared); a tree or a commit is the whole
// revision (exit 2, nothing written).
TEST_F(KweltDiff, DamagedLooseObjectsAreNamedNotLoopedOver) {
    struct Case {
        const char* object;  // what is cut, as git rev-parse names it
        long keep;           // bytes of its file kept
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"HEAD:sub/a.c", 2, 3, "a.c: cannot read a blob: corrupt loose object "},
        {"HEAD:sub/a.c", 50, 3, "a.c: cannot read a blob: corrupt loose object "},
        {"HEAD:sub/a.c", 500, 3, "a.c: cannot read a blob: corrupt loose object "},
        {"HEAD:sub/a.c", 2000, 3, "a.c: cannot read a blob: corrupt loose object "},
        {"HEAD:sub", 50, 2, "cannot read the tree of 'sub' ("},
        {"HEAD", 30, 2, "cannot read revision 'HEAD~1': corrupt loose object "},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.object) + " cut to " + std::to_string(c.keep) + " bytes");
        const std::string repo = dir_ / ("cut" + std::to_string(made++));
        const std::string git = "cd " + quote(repo) + " && git -c user.name=t -c user.email=t@t ";
        dir_.folder(repo.substr(dir_.path().size() + 1) + "/sub");
        ASSERT_EQ(std::system(("cd " + quote(repo) + " && git init -q .").c_str()), 0);
        // Numbers that do not repeat, so the blob's file is some 17 KB.
        std::string text;
        unsigned x = 12345;
        for (int i = 0; i < 2000; ++i) {
            x = x * 1103515245u + 12345u;
            text += "int v" + std::to_string(i) + " = " + std::to_string(x) + ";\n";
        }
        writeAll(repo + "/sub/a.c", text);
        for (int i = 0; i < 6; ++i) writeAll(repo + "/sub/f" + std::to_string(i) + ".c", "x;\n");
        ASSERT_EQ(std::system((git + "add -A && " + git + "commit -qm one").c_str()), 0);
        writeAll(repo + "/sub/a.c", text + "int last;\n");
        ASSERT_EQ(std::system((git + "commit -qam two").c_str()), 0);
        const std::string cut = "cd " + quote(repo) + " && id=$(git rev-parse " + c.object +
                                ") && f=.git/objects/$(echo $id | cut -c1-2)/$(echo $id | "
                                "cut -c3-) && chmod u+w $f && truncate -s " +
                                std::to_string(c.keep) + " $f && echo $id";
        FILE* pipe = ::popen(cut.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char id[64] = {};
        const bool gotId = std::fgets(id, sizeof id, pipe) != nullptr;
        ASSERT_EQ(::pclose(pipe), 0);
        ASSERT_TRUE(gotId);
        // libgit2 1.5 leaks a reference when a damaged commit ends a
        // revision's lookup (tools/lsan-libgit2.supp): a sanitizer build is
        // told so, with the full stacks the suppression needs. Other builds
        // ignore both settings.
        const Outcome o =
            run({"--diff", "HEAD~1", "HEAD"}, repo,
                "LSAN_OPTIONS=suppressions=" +
                    quote(std::string(KWELT_SOURCE_DIR) + "/tools/lsan-libgit2.supp") +
                    " ASAN_OPTIONS=fast_unwind_on_malloc=0");
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_NE(o.err.find(std::string(id, 40)), std::string::npos) << o.err;
        if (c.status == 3) {
            // The other files are still compared.
            EXPECT_EQ(fileRows(o.out).size(), 7u) << o.out;
        } else {
            EXPECT_EQ(o.out, "");
        }
    }
}

// Trees are shared by id, so 220 KB of objects can hold a billion paths (ten
// entries a level, nine levels, one subtree): refused at once, by a walk that
// only counts, with the bound named, never listed until memory gives out.
TEST_F(KweltDiff, TreesSharingOneSubtreeAreBounded) {
    const std::string repo = taggedHandMadeTree(
        "shared",
        "blob = bytes.fromhex(put(b'blob', b'int x;\\n'))\n"
        "t = put(b'tree', b''.join(b'100644 f%d.c\\0' % i + blob for i in range(10)))\n"
        "for level in range(8):\n"
        "    t = put(b'tree', b''.join(b'40000 d%d\\0' % i + bytes.fromhex(t) for i in "
        "range(10)))\n");
    const Outcome o = run({"--diff", "shared", "shared"}, repo);
    EXPECT_EQ(o.status, 2) << o.out.substr(0, 300);
    EXPECT_NE(o.err.find("the tree holds more than 10000000 files and folders"), std::string::npos)
        << o.err;
    EXPECT_EQ(o.out, "");
}

// A range A..B is two revisions; a revision beside a folder of its work tree
// compares that folder's part of the revision with the files on disk, the
// folder's own files only when it is a subfolder.
TEST_F(KweltDiff, RangesAndTheFilesOnDisk) {
    const std::string repo = dir_ / "wt";
    const std::string git = "cd " + quote(repo) + " && git -c user.name=t -c user.email=t@t ";
    dir_.folder("wt/src");
    ASSERT_EQ(std::system(("cd " + quote(repo) + " && git init -q .").c_str()), 0);
    writeAll(repo + "/top.c", "int t;\n");
    writeAll(repo + "/src/a.c", "int a;\n");
    ASSERT_EQ(std::system((git + "add -A && " + git + "commit -qm one").c_str()), 0);
    writeAll(repo + "/src/a.c", "int a;\nint b;\n");
    ASSERT_EQ(std::system((git + "commit -qam two").c_str()), 0);
    writeAll(repo + "/src/new.c", "x;\n");  // on disk only

    const Outcome range = run({"--diff", "HEAD~1..HEAD"}, repo);
    const Outcome two = run({"--diff", "HEAD~1", "HEAD"}, repo);
    EXPECT_EQ(range.status, 0) << range.err;
    EXPECT_EQ(range.out, two.out);
    EXPECT_EQ(fileRows(run({"--diff", "HEAD~1.."}, repo).out), fileRows(two.out));

    EXPECT_EQ(fileRows(run({"--diff", "HEAD", "."}, repo).out),
              (std::vector<std::string>{"src/a.c:同一", "src/new.c:追加", "top.c:同一"}));
    EXPECT_EQ(fileRows(run({"--diff", "HEAD~1", "."}, repo + "/src").out),
              (std::vector<std::string>{"a.c:変更", "new.c:追加"}));
    EXPECT_EQ(fileRows(run({"--diff", "HEAD~1", repo + "/src"}).out),
              (std::vector<std::string>{"a.c:変更", "new.c:追加"}));
    const Outcome outside = run({"--diff", "HEAD", dir_ / "old"});
    EXPECT_EQ(outside.status, 2);
    EXPECT_NE(outside.err.find("not a folder: 'HEAD'"), std::string::npos) << outside.err;
}

// A revision's tree gives its files in the order a folder of the same files
// gives them (names compared with letters upper-cased, subfolders first,
// hidden folders left out), so two revisions compare row for row as their
// checkouts do, whatever byte order git keeps its trees in.
TEST_F(KweltDiff, RevisionsInTheOrderOfTheirCheckouts) {
    const std::string repo = dir_ / "ordered";
    const std::string git = "cd " + quote(repo) + " && git -c user.name=t -c user.email=t@t ";
    dir_.folder("ordered/Sub");
    dir_.folder("ordered/.hidden");
    dir_.folder("ordered/_gen");
    ASSERT_EQ(std::system(("cd " + quote(repo) + " && git init -q .").c_str()), 0);
    for (const char* name : {"Zeta.c", "alpha.c", "_under.c", "B.h", "a.h", "Sub/x.c", "_gen/y.c",
                             ".hidden/h.c", "[x].c"})
        writeAll(repo + "/" + name, "int v;\n");
    ASSERT_EQ(std::system((git + "add -A && " + git + "commit -qm one").c_str()), 0);
    writeAll(repo + "/alpha.c", "int v;\nint w;\n");
    writeAll(repo + "/b.c", "x;\n");
    ASSERT_EQ(std::system(
                  (git + "rm -q Zeta.c && " + git + "add -A && " + git + "commit -qm two").c_str()),
              0);
    ASSERT_EQ(std::system(("mkdir " + quote(dir_ / "one") + " " + quote(dir_ / "two") + " && " +
                           git + "archive HEAD~1 | tar -x -C " + quote(dir_ / "one") + " && " +
                           git + "archive HEAD | tar -x -C " + quote(dir_ / "two"))
                              .c_str()),
              0);
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, {"--no-recursive"}, {"-m", "*.c"}, {"--exclude", "_*"}}) {
        std::vector<std::string> revisions{"--diff"}, folders{"--diff"};
        revisions.insert(revisions.end(), options.begin(), options.end());
        folders.insert(folders.end(), options.begin(), options.end());
        revisions.insert(revisions.end(), {"HEAD~1", "HEAD"});
        folders.insert(folders.end(), {dir_ / "one", dir_ / "two"});
        const Outcome byRevision = run(revisions, repo);
        const Outcome byFolder = run(folders);
        EXPECT_EQ(byRevision.status, 0) << byRevision.err;
        EXPECT_EQ(fileTable(byRevision.out), fileTable(byFolder.out))
            << testing::PrintToString(options);
    }
    const Outcome all = run({"--diff", "HEAD~1", "HEAD"}, repo);
    EXPECT_EQ(fileRows(all.out),
              (std::vector<std::string>{"Sub/x.c:同一", "_gen/y.c:同一", "alpha.c:変更", "b.c:追加",
                                        "[x].c:同一", "_under.c:同一", "a.h:同一", "B.h:同一",
                                        "Zeta.c:削除"}));
}

// Both folders are expanded as a count expands a folder target: --exclude
// leaves out names and relative paths (an excluded folder is not entered),
// --git keeps the tracked files only.
TEST_F(KweltDiff, SelectionAsForACount) {
    writeAll(dir_ / "new/untracked.c", "u;\n");
    const std::string git =
        "cd " + quote(dir_.path()) + " && git -c user.name=t -c user.email=t@t ";
    ASSERT_EQ(std::system(("cd " + quote(dir_.path()) + " && git init -q . && " + git +
                           "add old new/a.c new/n.cpp new/sub && " + git + "commit -qm one")
                              .c_str()),
              0);
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {{}, {"sub/s.c:同一", "a.c:変更", "untracked.c:追加", "n.cpp:追加", "gone.h:削除"}},
        {{"--exclude", "sub"}, {"a.c:変更", "untracked.c:追加", "n.cpp:追加", "gone.h:削除"}},
        {{"--exclude", "sub/s.c", "--exclude", "*.h"},
         {"a.c:変更", "untracked.c:追加", "n.cpp:追加"}},
        {{"--exclude", "a.c", "--no-recursive"}, {"untracked.c:追加", "n.cpp:追加", "gone.h:削除"}},
        {{"--git"}, {"sub/s.c:同一", "a.c:変更", "n.cpp:追加", "gone.h:削除"}},
        {{"--git", "--exclude", "a.c"}, {"sub/s.c:同一", "n.cpp:追加", "gone.h:削除"}},
        {{"--git", "--no-recursive"}, {"a.c:変更", "n.cpp:追加", "gone.h:削除"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--diff"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {dir_ / "old", dir_ / "new"});
        Outcome o = run(args);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(fileRows(o.out), c.rows) << c.options.size() << " " << o.out;
    }

    // A --git folder outside any repository is named, as for a count.
    dir_.folder("elsewhere");
    Outcome o = run({"--diff", "--git", "/", dir_ / "new"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find("'/'"), std::string::npos) << o.err;
}

// --summary writes the summary alone; --by-folder the summary and one row
// per folder (its files and those below it, by status, and their lines),
// DEPTH levels deep; --sort orders the file rows by a column, counts
// largest first, the totals staying last.
TEST_F(KweltDiff, SummaryFoldersAndSort) {
    const std::string totals = ",合計,,2,2,0,0,0,1,0,1,0,0,2,0,0,1,1,4,2,0,1,1\n";
    const std::string summary = run({"--diff", dir_ / "old", dir_ / "new"}).out;
    const std::string blocks = summary.substr(0, summary.find("\n\nNo.,") + 1);
    Outcome o = run({"--diff", "--summary", dir_ / "old", dir_ / "new"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, blocks);
    EXPECT_NE(o.out.find("\n合計,4\n"), std::string::npos) << o.out;

    o = run({"--diff", "--summary", "-f", "json", dir_ / "old", dir_ / "new"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out.find("\"files\""), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\"statuses\": {\"added\": 1, \"changed\": 1, \"moved\": 0, "
                         "\"moved-changed\": 0, \"deleted\": 1, \"unchanged\": 1}"),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("\"totals\": {\"added\": {\"total\": 2, "), std::string::npos) << o.out;

    o = run({"--diff", "--summary", "-f", "table", dir_ / "old", dir_ / "new"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out.find("a.c"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\n合計                 4\n"), std::string::npos) << o.out;

    // The folders: "." holds a.c, n.cpp, gone.h and sub; sub holds s.c.
    const std::string folderHeader =
        "フォルダ名,ファイル数,追加ファイル数,変更ファイル数,移動ファイル数,"
        "移動・変更ファイル数,削除ファイル数,同一ファイル数,追加全行数,";
    const std::string root = ".,4,1,1,0,0,1,1,2,2,0,0,0,1,0,1,0,0,2,0,0,1,1,4,2,0,1,1\n";
    const std::string sub = "sub,1,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,1,0,0,0\n";
    const std::string folderTotals = "合計,4,1,1,0,0,1,1,2,2,0,0,0,1,0,1,0,0,2,0,0,1,1,4,2,0,1,1\n";
    struct FolderCase {
        std::string option;
        std::string rows;
    };
    for (const FolderCase& c : {FolderCase{"--by-folder", root + sub + folderTotals},
                                FolderCase{"--by-folder=0", root + folderTotals}}) {
        o = run({"--diff", c.option, dir_ / "old", dir_ / "new"});
        EXPECT_EQ(o.status, 0) << o.err;
        ASSERT_EQ(o.out.substr(0, blocks.size()), blocks);
        const std::string table = o.out.substr(blocks.size() + 1);
        EXPECT_EQ(table.substr(0, folderHeader.size()), folderHeader);
        EXPECT_EQ(table.substr(table.find('\n') + 1), c.rows) << c.option;
    }
    o = run({"--diff", "--by-folder", "-f", "json", dir_ / "old", dir_ / "new"});
    EXPECT_NE(o.out.find("{\"folder\": \"sub\", \"files\": 1, \"statuses\": {\"added\": 0, "),
              std::string::npos)
        << o.out;

    struct Case {
        std::string column;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {"path", {"a.c:変更", "gone.h:削除", "n.cpp:追加", "sub/s.c:同一"}},
        {"deleted", {"gone.h:削除", "sub/s.c:同一", "a.c:変更", "n.cpp:追加"}},
        {"same", {"a.c:変更", "sub/s.c:同一", "n.cpp:追加", "gone.h:削除"}},
        {"changed-comment", {"a.c:変更", "sub/s.c:同一", "n.cpp:追加", "gone.h:削除"}},
        {"no", {"sub/s.c:同一", "a.c:変更", "n.cpp:追加", "gone.h:削除"}},
    };
    for (const Case& c : cases) {
        o = run({"--diff", "--sort", c.column, dir_ / "old", dir_ / "new"});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(fileRows(o.out), c.rows) << c.column;
        EXPECT_EQ(o.out.substr(o.out.rfind(",合計")), totals.substr(0, totals.size()));
    }
}

// -f xlsx -o F: three sheets, "集計" (the summary's blocks, a blank row
// between), "フォルダ別" and "ファイル別" (the rows of the CSV's tables,
// numbers as numbers; read back with openpyxl), whatever the view. A
// workbook needs a file.
TEST_F(KweltDiff, WorkbookHasTheSummaryTheFoldersAndTheFiles) {
    auto part = [&](const std::string& output, const std::string& name, std::size_t block) {
        std::size_t at = 0;
        for (std::size_t b = 0; b < block; ++b) at = output.find("\n\n", at) + 2;
        const std::size_t end = output.find("\n\n", at);
        writeAll(dir_ / name, output.substr(at, end == std::string::npos ? end : end + 1 - at));
        return dir_ / name;
    };
    const std::string byFolders = run({"--diff", "--by-folder", dir_ / "old", dir_ / "new"}).out;
    for (const std::vector<std::string>& view :
         {std::vector<std::string>{"--sort", "same"}, std::vector<std::string>{"--summary"}}) {
        // The files as the view orders them.
        const std::string byFiles =
            run(view.front() == "--sort"
                    ? std::vector<std::string>{"--diff", "--sort", "same", dir_ / "old",
                                               dir_ / "new"}
                    : std::vector<std::string>{"--diff", dir_ / "old", dir_ / "new"})
                .out;
        // The summary sheet as CSV: its blocks with an empty row between them.
        writeAll(dir_ / "summary.csv", byFiles.substr(0, byFiles.find("\n\nNo.,") + 1));
        std::vector<std::string> args = {"--diff"};
        args.insert(args.end(), view.begin(), view.end());
        args.insert(args.end(), {dir_ / "old", dir_ / "new", "-o", dir_ / "d.xlsx", "-f", "xlsx"});
        Outcome xlsx = run(args);
        ASSERT_EQ(xlsx.status, 0) << xlsx.err;
        EXPECT_EQ(xlsx.out + xlsx.err, "");
        using kwelt::test::xlsxMismatches;
        const std::string sheets = "集計,フォルダ別,ファイル別";
        EXPECT_EQ(xlsxMismatches(dir_ / "d.xlsx", part(byFiles, "files.csv", 5), "ファイル別",
                                 "1,2", sheets),
                  "");
        EXPECT_EQ(xlsxMismatches(dir_ / "d.xlsx", part(byFolders, "folders.csv", 5), "フォルダ別",
                                 "0", sheets),
                  "");
        EXPECT_EQ(xlsxMismatches(dir_ / "d.xlsx", dir_ / "summary.csv", "集計", "0", sheets), "");
    }
    Outcome o = run({"--diff", "-f", "xlsx", dir_ / "old", dir_ / "new"});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("xlsx needs -o FILE"), std::string::npos) << o.err;
}

// The step report between two tags of a generated repository (edits, adds,
// deletes, renames with and without edits, a renamed folder): every changed
// file's figures are git's numstat, with and without renames; the summary,
// the folders and the workbook's 集計 sheet are what the file rows add up
// to (tests/cli/step_report_check.py says how).
TEST_F(KweltDiff, StepReportBetweenTwoTagsMatchesGit) {
    TempTree scratch("kwelt-step-report");
    const std::string cmd =
        std::string(KWELT_TEST_PYTHON) + " " +
        quote(std::string(KWELT_SOURCE_DIR) + "/tests/cli/step_report_check.py") + " " +
        quote(KWELT_COUNT_EXE) + " " + quote(scratch.path()) + " >" + quote(scratch / "report") +
        " 2>&1";
    const int raw = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << readAll(scratch / "report");
}

// What a diff cannot show is refused before anything is read.
TEST_F(KweltDiff, RefusedOptions) {
    struct Case {
        std::vector<std::string> options;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--by-folder", "--sort", "path"}, "--diff --by-folder takes no --sort"},
        {{"--compare", "x.json"}, "--diff takes no --compare"},
        {{"--explain"}, "--diff takes no --explain"},
        {{"--top", "2"}, "--diff takes no --top"},
        {{"--sort", "total"}, "unknown column 'total' for --diff"},
        {{"--sort", "added-lines"}, "unknown column 'added-lines' for --diff"},
        {{"--sort", "blank"}, "unknown column 'blank' for --diff"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--diff"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {dir_ / "old", dir_ / "new"});
        Outcome o = run(args);
        EXPECT_EQ(o.status, 2) << c.message;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
    }
}

TEST(DiffOption, ParsedWithTwoTargets) {
    auto parsed = kwelt::cli::parseCommandLine({"kwelt-count", "old", "--diff", "-r", "new"});
    ASSERT_EQ(parsed.action, kwelt::cli::ParsedCommandLine::Action::run) << parsed.error;
    EXPECT_TRUE(parsed.options.diff);
    EXPECT_EQ(parsed.options.targets.size(), 2u);
    parsed = kwelt::cli::parseCommandLine({"kwelt-count", "--diff", "--files-from", "l", "new"});
    EXPECT_EQ(parsed.action, kwelt::cli::ParsedCommandLine::Action::usageError);
}

}  // namespace
