// kwelt-count --history over repositories a first-parent walk can trip on:
// commits damaged by hand (a loop, a date libgit2 refuses, a missing or cut
// parent), replacements git follows, and a repository of another owner.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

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

std::size_t lineCount(const std::string& text) {
    std::size_t n = 0;
    for (const char c : text) n += c == '\n';
    return n;
}

// Objects written by hand, as a damaged repository may hold them: put()
// stores a loose object under any name (its own id unless one is given),
// commit() makes a commit of the first commit's tree, ref() points a branch
// at an id without git checking it.
constexpr const char* kObjects =
    "import hashlib, os, subprocess, zlib\n"
    "def git(*a): return subprocess.check_output(('git',) + a).decode().strip()\n"
    "TREE = git('rev-parse', 'HEAD^{tree}')\n"
    "HEAD = git('rev-parse', 'HEAD')\n"
    "def path(name): return '.git/objects/' + name[:2] + '/' + name[2:]\n"
    "def put(kind, body, name=None):\n"
    "    data = kind + b' ' + str(len(body)).encode() + b'\\0' + body\n"
    "    name = name or hashlib.sha1(data).hexdigest()\n"
    "    os.makedirs(os.path.dirname(path(name)), exist_ok=True)\n"
    "    with open(path(name), 'wb') as f: f.write(zlib.compress(data))\n"
    "    return name\n"
    "def commit(parents, date='1700000000', name=None):\n"
    "    body = 'tree ' + TREE + '\\n' + ''.join('parent ' + p + '\\n' for p in parents)\n"
    "    body += 'author t <t@t> 1700000000 +0000\\ncommitter t <t@t> ' + date\n"
    "    return put(b'commit', (body + ' +0000\\n\\nmade\\n').encode(), name)\n"
    "def cut(name):\n"
    "    data = open(path(name), 'rb').read()\n"
    "    os.chmod(path(name), 0o644)\n"
    "    open(path(name), 'wb').write(data[:len(data) // 2])\n"
    "def ref(name, id): open('.git/refs/heads/' + name, 'w').write(id + '\\n')\n";

class HistoryWalk : public ::testing::Test {
protected:
    void SetUp() override {
        repo_ = dir_.folder("repo");
        ASSERT_EQ(git("init -q ."), 0);
        for (int k = 1; k <= 6; ++k) {
            writeAll(repo_ + "/a.c", std::string(static_cast<std::size_t>(k), '\n') + "int a;\n");
            ASSERT_EQ(git("add a.c && GIT_COMMITTER_DATE=2024-01-0" + std::to_string(k) +
                          "T10:00:00 git -c user.name=t -c user.email=t@t commit -qm c" +
                          std::to_string(k)),
                      0);
        }
    }
    int git(const std::string& args, const std::string& environment = "") {
        return std::system(("cd " + shellQuote(repo_) + " && GIT_CONFIG_NOSYSTEM=1 " + environment +
                            " git " + args + " >/dev/null 2>&1")
                               .c_str());
    }
    // Runs Python with kObjects in the repository; what it printed.
    std::string python(const std::string& code) {
        writeAll(dir_ / "objects.py", std::string(kObjects) + code);
        const std::string cmd = "cd " + shellQuote(repo_) + " && " KWELT_TEST_PYTHON " " +
                                shellQuote(dir_ / "objects.py") + " >" +
                                shellQuote(dir_ / "printed");
        EXPECT_EQ(std::system(cmd.c_str()), 0) << code;
        return readAll(dir_ / "printed");
    }
    // A walk that does not end is a failure (status 124), not a stuck suite.
    Outcome run(const std::vector<std::string>& args, const std::string& environment = "") {
        return kwelt::test::runKweltCountIn(repo_, args, dir_.path(),
                                            "TZ=UTC " + environment + " timeout 120");
    }
    TempTree dir_{"kwelt-history-walk"};
    std::string repo_;
};

// A chain git cannot follow to its root is refused, naming the commit where
// it breaks and why; never walked for ever, never taken for a shallow end.
TEST_F(HistoryWalk, ABrokenChainNamesTheCommitWhereItBreaks) {
    struct Case {
        const char* name;
        // Makes the branch "walk"; prints the texts the message must hold,
        // one a line.
        const char* objects;
        const char* reason;
        const char* range = "walk";
    };
    const Case cases[] = {
        {"a commit that names itself as its parent",
         "x = 'ab' * 20\ncommit([x], name=x)\nref('walk', x)\nprint(x)\n",
         "names itself as its first parent"},
        {"a commit that names a later commit as its parent",
         "x = 'cd' * 20\ny = commit([x])\ncommit([y], name=x)\nref('walk', y)\nprint(x)\n"
         "print(y)\n",
         "the history loops"},
        {"a parent dated past what libgit2 reads",
         "b = commit([HEAD], date='18446744073709551615')\nc = commit([b])\nref('walk', c)\n"
         "print(b)\nprint(c)\n",
         "invalid Unix timestamp"},
        {"a parent that is not in the repository",
         "c = commit(['0123456789' * 4])\nref('walk', c)\nprint('0123456789' * 4)\nprint(c)\n",
         "not found"},
        {"a parent whose loose object is cut short",
         "b = commit([HEAD])\ncut(b)\nc = commit([b])\nref('walk', c)\nprint(b)\nprint(c)\n",
         "cut short"},
        // What the range leaves out is read as carefully: a commit there
        // that cannot be read would leave in commits git leaves out.
        {"a commit the range leaves out that cannot be read",
         "b = commit([git('rev-parse', 'HEAD~3')], date='18446744073709551615')\n"
         "ref('hide', commit([b]))\nprint(b)\nprint('hide')\n",
         "invalid Unix timestamp", "hide..HEAD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string named = python(c.objects);
        const Outcome o = run({"--history", "--by", "commit", c.range});
        EXPECT_EQ(o.status, 2) << o.err;
        EXPECT_EQ(o.out, "");
        EXPECT_NE(o.err.find(c.reason), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find("shallow"), std::string::npos) << o.err;
        for (std::size_t at = 0; at < named.size(); at = named.find('\n', at) + 1) {
            const std::string id = named.substr(at, named.find('\n', at) - at);
            EXPECT_NE(o.err.find(id), std::string::npos) << id << " not named: " << o.err;
        }
    }
}

// git log follows replace refs and grafts; these rows read the commits as
// stored, and say so whenever git would have read them otherwise.
TEST_F(HistoryWalk, ReplacementsGitFollowsAreNamed) {
    struct Case {
        const char* name;
        const char* setup;        // git arguments; "" for none
        const char* grafts;       // info/grafts, a Python expression; "" for none
        const char* environment;  // of the run
        const char* note;         // in standard error; "" for none
    };
    const Case cases[] = {
        {"none", "", "", "", ""},
        {"a graft by git replace", "replace --graft HEAD~3", "", "", "refs/replace/"},
        {"with GIT_NO_REPLACE_OBJECTS", "", "", "GIT_NO_REPLACE_OBJECTS=1", ""},
        {"another replace namespace", "", "", "GIT_REPLACE_REF_BASE=refs/elsewhere/", ""},
        {"with core.useReplaceRefs false", "config core.useReplaceRefs false", "", "", ""},
        {"info/grafts", "config core.useReplaceRefs false", "git('rev-parse', 'HEAD~3') + '\\n'",
         "", "info/grafts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.setup != '\0') {
            ASSERT_EQ(git(c.setup), 0);
        }
        if (*c.grafts != '\0') {
            python(std::string("g = ") + c.grafts + "\nopen('.git/info/grafts', 'w').write(g)\n");
        }
        const Outcome o = run({"--history", "--by", "commit"}, c.environment);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(lineCount(o.out), 8u) << o.out;  // header, six commits, totals
        if (*c.note == '\0') {
            EXPECT_EQ(o.err, "");
        } else {
            EXPECT_NE(o.err.find(c.note), std::string::npos) << o.err;
            EXPECT_NE(o.err.find("not followed"), std::string::npos) << o.err;
        }
    }
}

// A repository of another owner is refused as git refuses it, with git's
// way to trust it, which then works: root reading one given to "nobody", and
// "nobody" reading root's.
TEST_F(HistoryWalk, ARepositoryOfAnotherOwnerSaysHowToTrustIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "a repository of another owner needs root to make";
    struct Case {
        const char* name;
        const char* owner;  // given the repository; "" keeps root's
        const char* runAs;  // put before the program; "" runs it as root
    };
    const Case cases[] = {
        {"root, on nobody's", "65534", ""},
        {"nobody, on root's", "", "setpriv --reuid=65534 --regid=65534 --clear-groups"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.owner != '\0') {
            ASSERT_EQ(
                std::system(("chown -R " + std::string(c.owner) + " " + shellQuote(repo_)).c_str()),
                0);
        }
        const std::string home = dir_.folder(std::string("home-") + (*c.owner ? "root" : "nobody"));
        ASSERT_EQ(::chown(home.c_str(), *c.runAs != '\0' ? 65534 : 0, 0), 0);
        const std::string as = "HOME=" + shellQuote(home) + " XDG_CONFIG_HOME= " + c.runAs;
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--history"}, std::vector<std::string>{"--git", "."}}) {
            SCOPED_TRACE(args.front());
            const Outcome o = run(args, as);
            EXPECT_EQ(o.status, 2) << o.err;
            EXPECT_NE(o.err.find("owned by someone else"), std::string::npos) << o.err;
            EXPECT_NE(o.err.find("git config --global --add safe.directory " + repo_),
                      std::string::npos)
                << o.err;
        }
        ASSERT_EQ(
            std::system(
                (as + " git config --global --add safe.directory " + shellQuote(repo_)).c_str()),
            0);
        const Outcome trusted = run({"--history"}, as);
        EXPECT_EQ(trusted.status, 0) << trusted.err;
        ASSERT_EQ(std::system(("chown -R 0 " + shellQuote(repo_)).c_str()), 0);
    }
}

}  // namespace
