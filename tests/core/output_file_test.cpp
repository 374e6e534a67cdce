// Writing an output: where a name leads, what a replacement keeps, and that
// no temporary file is ever seen or left behind.
#include "platform/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/unprivileged.h"
#include "support/whole_file.h"

namespace {

using kwelt::platform::OutputFile;
using kwelt::test::readAll;
using kwelt::test::TempTree;
using kwelt::test::writeAll;
using kwelt::test::writeFileSafely;

// Gives the sorted names in a folder, since readdir promises no order and the callers compare
// whole lists. Only "." and ".." are dropped, so a temporary file with a leading dot would still
// show. A folder that cannot be opened gives an empty list.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Runs `body` in a child process and gives back its exit status, or 128 plus
// the signal that ended it.
int inChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    // _exit and not exit: the child must not run the exit handlers or flush the output buffers it
    // copied from the test program.
    if (child == 0) ::_exit(body());
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by SIGTERM (15) gives 143, so a death by signal cannot pass for the 0 the
    // tests expect.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// ---- a name for an open descriptor writes to that descriptor ----------------------

struct DescriptorName {
    const char* name;
    // The name to write to, given the folder and the descriptor that holds the
    // log open for appending.
    std::function<std::string(const std::string& dir, int fd)> spell;
    // Lets GoogleTest print the row by name, as it cannot show a std::function in a useful way.
    friend void PrintTo(const DescriptorName& d, std::ostream* os) { *os << d.name; }
};

class DescriptorNames : public ::testing::TestWithParam<DescriptorName> {};

// `echo keep > log; kwelt-count f.c -o /dev/stdout >> log` must keep "keep".
TEST_P(DescriptorNames, AppendToWhatTheDescriptorHoldsAndTruncateNothing) {
    TempTree dir;
    const std::string log = writeAll(dir / "log", "keep\n");
    // Done in a child because the body replaces descriptor 1, which would otherwise send the test
    // program's own output into the log.
    const int status = inChild([&] {
        int fd = ::open(log.c_str(), O_WRONLY | O_APPEND);
        // After dup2, descriptor 1 shares the log's open file description, O_APPEND included, as
        // the shell's ">>" would set it up. The exit codes 10, 11 and 12 tell a failed setup, a
        // failed open and a failed write or commit apart.
        if (fd < 0 || ::dup2(fd, 1) != 1) return 10;
        OutputFile out;
        if (!out.open(GetParam().spell(dir.path(), 1))) return 11;
        return out.write("new\n") && out.commit() ? 0 : 12;
    });
    EXPECT_EQ(status, 0);
    // A truncated log would lack "keep", and a write from offset 0 would overwrite it.
    EXPECT_EQ(readAll(log), "keep\nnew\n");
    // out.csv is allowed because the two link rows create it; another name would be a leftover of
    // the writer.
    for (const std::string& name : namesIn(dir.path()))
        EXPECT_TRUE(name == "log" || name == "out.csv") << "left in the folder: " << name;
}

// Makes out.csv in the folder a symbolic link to the given name and returns the link's path, or ""
// if it could not be made.
std::string linkTo(const std::string& dir, const std::string& to) {
    const std::string link = dir + "/out.csv";
    return ::symlink(to.c_str(), link.c_str()) == 0 ? link : "";
}

INSTANTIATE_TEST_SUITE_P(
    Names, DescriptorNames,
    ::testing::Values(
        DescriptorName{"DevStdout",
                       [](const std::string&, int) { return std::string("/dev/stdout"); }},
        DescriptorName{"DevFd",
                       [](const std::string&, int fd) { return "/dev/fd/" + std::to_string(fd); }},
        DescriptorName{"ProcSelfFd", [](const std::string&,
                                        int fd) { return "/proc/self/fd/" + std::to_string(fd); }},
        DescriptorName{"ProcPidFd",
                       [](const std::string&, int fd) {
                           // getpid runs when the row is spelt, inside the child, so the path
                           // names the child's own descriptor table and not the parent's.
                           return "/proc/" + std::to_string(::getpid()) + "/fd/" +
                                  std::to_string(fd);
                       }},
        DescriptorName{"DoubledSlash",
                       [](const std::string&, int) { return std::string("//dev/fd/1"); }},
        DescriptorName{"LinkToDevStdout",
                       [](const std::string& dir, int) { return linkTo(dir, "/dev/stdout"); }},
        DescriptorName{"LinkToDevFd",
                       [](const std::string& dir, int) { return linkTo(dir, "/dev/fd/1"); }}),
    [](const testing::TestParamInfo<DescriptorName>& row) { return std::string(row.param.name); });

TEST(DescriptorNamesOfOthers, AnotherProgramsOutputIsAppendedTo) {
    // Here the parent's descriptor, seen from a child with a table of its own.
    TempTree dir;
    const std::string log = writeAll(dir / "log", "keep\n");
    // The parent keeps this descriptor open until the child has ended, as the /proc name is valid
    // only that long. O_CLOEXEC has no effect on fork, so the child gets a copy and closes it
    // itself.
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Built before the fork, so the process number is the parent's. Opening such a path gives a
    // new file description with its own offset and flags; the parent's O_APPEND does not carry
    // over to it.
    const std::string name = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd);
    const int status = inChild([&] {
        ::close(fd);
        return writeFileSafely(name, "new\n", nullptr) ? 0 : 1;
    });
    ::close(fd);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readAll(log), "keep\nnew\n");
}

TEST(DescriptorNamesOfOthers, ADescriptorThatIsNotOpenFails) {
    // 987 stands for a number nobody has opened. A plain open of the /proc name would report a
    // missing file, yet both spellings must give the text for EBADF.
    for (const char* name : {"/dev/fd/987", "/proc/self/fd/987"}) {
        std::string error;
        EXPECT_FALSE(writeFileSafely(name, "x", &error)) << name;
        EXPECT_NE(error.find("Bad file descriptor"), std::string::npos) << error;
    }
}

TEST(DescriptorNamesOfOthers, AnInputOnlyDescriptorFails) {
    TempTree dir;
    const std::string input = writeAll(dir / "in", "keep");
    // Opened for reading only: the refusal must follow from how the descriptor was opened, and the
    // file must keep its bytes.
    const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string error;
    EXPECT_FALSE(writeFileSafely("/dev/fd/" + std::to_string(fd), "x", &error));
    ::close(fd);
    EXPECT_EQ(readAll(input), "keep");
}

// ---- links: the link is kept and what it leads to is written -----------------------

struct LinkCase {
    const char* name;
    // Names are relative to the test's folder. The link text is stored as it stands, so a relative
    // one leads on from the folder its link lies in.
    std::vector<std::pair<std::string, std::string>> links;  // name -> link text
    std::vector<std::string> folders;
    std::string written;  // where the bytes must land; "" when the write must fail
    friend void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }
};

class ThroughLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ThroughLinks, TheLinkStaysAndItsTargetIsWritten) {
    TempTree dir;
    for (const auto& folder : GetParam().folders)
        ASSERT_EQ(::mkdir((dir / folder).c_str(), 0755), 0);
    // symlink does not look at its target, which is what lets the rows build dangling links and
    // loops. The folders come first because a link chain may lead into them.
    for (const auto& [name, text] : GetParam().links)
        ASSERT_EQ(::symlink(text.c_str(), (dir / name).c_str()), 0);
    std::string error;
    const bool ok = writeFileSafely(dir / "out.csv", "new", &error);
    struct stat st;
    // lstat looks at the link itself; stat would follow it and could not tell a kept link from a
    // regular file put in its place.
    ASSERT_EQ(::lstat((dir / "out.csv").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
    if (GetParam().written.empty()) {
        EXPECT_FALSE(ok);
        // The message must hold the name the caller gave, so that a failure further down the chain
        // can still be traced to it.
        EXPECT_NE(error.find("out.csv"), std::string::npos) << error;
    } else {
        EXPECT_TRUE(ok) << error;
        // For ChainEndingNowhere, out.csv leads to two and two to sub/three, so the bytes must be
        // found in sub/three.
        EXPECT_EQ(readAll(dir / GetParam().written), "new");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Links, ThroughLinks,
    ::testing::Values(
        LinkCase{"Dangling", {{"out.csv", "real.csv"}}, {}, "real.csv"},
        LinkCase{"DanglingIntoASubfolder", {{"out.csv", "sub/real.csv"}}, {"sub"}, "sub/real.csv"},
        LinkCase{"DanglingAbsolute", {{"out.csv", "/tmp/.kwelt-never-there/x"}}, {}, ""},
        LinkCase{
            "ChainEndingNowhere", {{"out.csv", "two"}, {"two", "sub/three"}}, {"sub"}, "sub/three"},
        LinkCase{"Loop", {{"out.csv", "two"}, {"two", "out.csv"}}, {}, ""}),
    [](const testing::TestParamInfo<LinkCase>& row) { return std::string(row.param.name); });

// ---- files that are not replaced ---------------------------------------------------

struct Kept {
    const char* name;
    // Called once the file exists with its first content, and with the test's own rights, before
    // any switch to an ordinary user.
    std::function<void(const std::string& file)> setUp;
    bool unprivileged;  // tried as an ordinary user
    bool needsRoot;     // to set up
    // A part of the expected error text. For HardLinked, the setup adds one more name to the file,
    // hence "2 hard links".
    const char* reason;
    friend void PrintTo(const Kept& k, std::ostream* os) { *os << k.name; }
};

class NotReplaced : public ::testing::TestWithParam<Kept> {};

TEST_P(NotReplaced, RefusedWithAReasonAndTheFileKeptWhole) {
    // SomeoneElsesFile needs a file made by root and then tried by an ordinary user, which a test
    // run without root cannot arrange.
    if (GetParam().needsRoot && ::geteuid() != 0) GTEST_SKIP() << "needs a file of another user";
    TempTree dir;
    ::chmod(dir.path().c_str(), 0777);  // the folder alone would allow the rename
    const std::string file = writeAll(dir / "out.csv", "precious");
    GetParam().setUp(file);
    struct stat before;
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    // Folds the result into one string so that it can come back through asUnprivileged. An
    // unexpected success gives "written", which contains none of the reasons and so fails the
    // checks below.
    auto attempt = [&] {
        std::string error;
        return writeFileSafely(file, "new", &error) ? std::string("written") : error;
    };
    const std::string outcome =
        GetParam().unprivileged ? kwelt::test::asUnprivileged(attempt) : attempt();
    EXPECT_NE(outcome.find(GetParam().reason), std::string::npos) << outcome;
    EXPECT_NE(outcome.find("out.csv"), std::string::npos) << outcome;
    struct stat after;
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // A replacement by rename would bring a new inode, and a write in place would keep the inode
    // but change the bytes, so both are checked.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(readAll(file), "precious");
}

INSTANTIATE_TEST_SUITE_P(
    Files, NotReplaced,
    ::testing::Values(Kept{"ReadOnly", [](const std::string& f) { ::chmod(f.c_str(), 0444); },
                           false, false, "read-only"},
                      Kept{"ReadOnlyForAnOrdinaryUser",
                           [](const std::string& f) {
                               ::chmod(f.c_str(), 0444);
                               // As root the test would otherwise leave a file owned by root;
                               // handing it to 65534 makes the read-only mode the matter under
                               // test, not root's ownership.
                               if (::geteuid() == 0) {
                                   [[maybe_unused]] int rc = ::chown(f.c_str(), 65534, 65534);
                               }
                           },
                           true, false, "read-only"},
                      Kept{"SomeoneElsesFile",
                           [](const std::string& f) { ::chmod(f.c_str(), 0644); }, true, true,
                           "Permission denied"},
                      Kept{"HardLinked",
                           [](const std::string& f) { ::link(f.c_str(), (f + ".other").c_str()); },
                           false, false, "2 hard links"}),
    [](const testing::TestParamInfo<Kept>& row) { return std::string(row.param.name); });

// A replacement made by root starts out as root's file, so the old owner, group and mode survive
// only if they are carried over to it.
TEST(Replacement, KeepsOwnerAndGroupWhenRootWrites) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can write a file another user owns this way";
    TempTree dir;
    const std::string file = writeAll(dir / "out.csv", "old");
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    ASSERT_TRUE(writeFileSafely(file, "new", nullptr));
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    // The mask 07777 strips the file type from st_mode and leaves the permission, set-id and
    // sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(readAll(file), "new");
}

// ---- the temporary file: never seen meanwhile, never left behind -------------------

// Both ways a replacement is made: an unnamed file where the file system
// allows it, a named one elsewhere.
class Temporary : public ::testing::TestWithParam<bool> {
protected:
    // The switch lives outside the fixture and outlasts a test, so TearDown turns unnamed files on
    // again for whatever runs next.
    void SetUp() override { kwelt::platform::allowUnnamedTemporaries(GetParam()); }
    void TearDown() override { kwelt::platform::allowUnnamedTemporaries(true); }
};

TEST_P(Temporary, NoNewNameInTheFolderBeforeTheBytesAreWrittenOut) {
    // kwelt-count opens its output before it searches the folders, and the
    // output may lie in one of them.
    TempTree dir;
    writeAll(dir / "a.c", "int a;\n");
    OutputFile out;
    ASSERT_TRUE(out.open(dir / "out.csv")) << out.error();
    ASSERT_TRUE(out.write("a,b\n"));
    // Checked between write and commit. This holds for the named way too: after these four bytes
    // no temporary name may be visible, or a search of the folder could pick it up.
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a.c"});
    ASSERT_TRUE(out.commit()) << out.error();
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.c", "out.csv"}));
    EXPECT_EQ(readAll(dir / "out.csv"), "a,b\n");
}

// Opening and committing with no write in between must still replace the old content, leaving a
// file of zero bytes.
TEST_P(Temporary, AnEmptyOutputIsWrittenToo) {
    TempTree dir;
    writeAll(dir / "out.csv", "old");
    OutputFile out;
    ASSERT_TRUE(out.open(dir / "out.csv"));
    ASSERT_TRUE(out.commit()) << out.error();
    EXPECT_EQ(readAll(dir / "out.csv"), "");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.csv"});
}

TEST_P(Temporary, ANewFileGetsTheUmaskModeAndAReplacedOneKeepsItsMode) {
    TempTree dir;
    // With umask 027 a new file asked for with 0666 becomes 0640. The umask would cut 0604 down to
    // 0600, so the replaced file shows that its mode is set explicitly.
    const mode_t before = ::umask(027);
    const bool made = writeFileSafely(dir / "new.csv", "x", nullptr);
    writeAll(dir / "old.csv", "old");
    ::chmod((dir / "old.csv").c_str(), 0604);
    const bool replaced = writeFileSafely(dir / "old.csv", "y", nullptr);
    ::umask(before);
    // Asserted only after the umask is restored: a failing ASSERT returns at once and would leave
    // 027 in force for later tests.
    ASSERT_TRUE(made && replaced);
    struct stat st;
    ASSERT_EQ(::stat((dir / "new.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(::stat((dir / "old.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

TEST_P(Temporary, AFolderThatCannotTakeTheFileFailsAtOpen) {
    // An ordinary user cannot create files in the root folder. The error must come from open,
    // before a caller has done the work of producing output.
    const std::string outcome = kwelt::test::asUnprivileged([] {
        OutputFile out;
        return out.open("/out.csv") ? std::string("opened") : out.error();
    });
    EXPECT_NE(outcome.find("Permission denied"), std::string::npos) << outcome;
}

INSTANTIATE_TEST_SUITE_P(Ways, Temporary, ::testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& row) {
                             return std::string(row.param ? "Unnamed" : "Named");
                         });

struct Interruption {
    int signal;
    bool unnamed;
    // Shows the signal and the way as words in failure messages.
    friend void PrintTo(const Interruption& i, std::ostream* os) {
        *os << strsignal(i.signal) << (i.unnamed ? ", unnamed" : ", named");
    }
};

class Interrupted : public ::testing::TestWithParam<Interruption> {};

TEST_P(Interrupted, EndsByTheSignalLeavingTheOldFileAndNothingElse) {
    TempTree dir;
    const std::string file = writeAll(dir / "out.csv", "precious");
    // The child reports through this pipe that its bytes are written; without it the signal could
    // arrive before there is a temporary file to leave behind.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // Set after the fork, so it changes the child's copy only and the parent needs no reset.
        kwelt::platform::allowUnnamedTemporaries(GetParam().unnamed);
        OutputFile out;
        // More than one buffer, so that bytes are out in the temporary file.
        bool ok = out.open(file) && out.write(std::string(300000, 'x'));
        [[maybe_unused]] ssize_t n = ::write(ready[1], ok ? "y" : "n", 1);
        // The child waits here for its signal and must never return, or it would carry on as a
        // second test program.
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char answer = 0;
    // Blocks until the child answers. The parent has closed its own writing end, so a child that
    // dies early gives end of file, and a failed assertion instead of a hang.
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(answer, 'y');
    ::kill(child, GetParam().signal);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child must die by the signal itself. A handler that cleaned up and then called _exit
    // would fail here, because a shell or parent could no longer see the interruption.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), GetParam().signal);
    // The list includes hidden names, so a named temporary file left by the child would appear
    // beside out.csv.
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.csv"});
    EXPECT_EQ(readAll(file), "precious");
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted,
                         ::testing::Values(Interruption{SIGINT, true}, Interruption{SIGINT, false},
                                           Interruption{SIGTERM, true},
                                           Interruption{SIGTERM, false}, Interruption{SIGHUP, true},
                                           Interruption{SIGHUP, false}),
                         [](const testing::TestParamInfo<Interruption>& row) {
                             // sigabbrev_np gives the name without "SIG", so SIGINT with an
                             // unnamed file becomes INTUnnamed. The names must differ between
                             // rows.
                             return std::string(sigabbrev_np(row.param.signal)) +
                                    (row.param.unnamed ? "Unnamed" : "Named");
                         });

TEST(Interrupted, ASignalTheProgramIgnoresStaysIgnored) {
    // As under nohup: the hang-up changes nothing, and the write completes.
    TempTree dir;
    const std::string file = writeAll(dir / "out.csv", "old");
    // Signal dispositions and the switch for unnamed files belong to the process, so both are
    // changed in a child. SIGHUP is ignored before open, as a program started under nohup would
    // find it.
    const int status = inChild([&] {
        ::signal(SIGHUP, SIG_IGN);
        kwelt::platform::allowUnnamedTemporaries(false);
        OutputFile out;
        if (!out.open(file) || !out.write(std::string(100000, 'x'))) return 1;
        ::raise(SIGHUP);
        return out.commit() ? 0 : 2;
    });
    // 1 means that open or write failed, 2 that commit did, and 129 (128 plus SIGHUP) that the
    // signal ended the child after all.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readAll(file).size(), 100000u);
}

}  // namespace
