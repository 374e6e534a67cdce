// Opening and reading source files: only regular files are ever opened, and a
// file is read as it stood when it was opened.
#include "platform/file_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "count/CVornAnalyze.h"
#include "support/files.h"

namespace {

using kwelt::platform::InputFile;
using kwelt::platform::OpenStatus;
using kwelt::test::TempTree;
using kwelt::test::writeAll;

std::string readWhole(InputFile& file) {
    std::string got;
    char buffer[7];  // small, so that reads cross the size seen at open
    long n;
    while ((n = file.read(buffer, sizeof buffer)) > 0)
        got.append(buffer, static_cast<std::size_t>(n));
    return got;
}

void append(const std::string& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// ---- a file is read as it stood when it was opened --------------------------------

struct Growth {
    const char* name;
    std::string atOpen;
    std::string appended;
    friend void PrintTo(const Growth& g, std::ostream* os) { *os << g.name; }
};

class ReadsTheSizeSeenAtOpen : public ::testing::TestWithParam<Growth> {};

TEST_P(ReadsTheSizeSeenAtOpen, BytesAppendedAfterOpenAreNotRead) {
    TempTree dir;
    const std::string path = writeAll(dir / "g.c", GetParam().atOpen);
    InputFile file;
    ASSERT_EQ(file.open(path.c_str()), OpenStatus::ok);
    append(path, GetParam().appended);
    EXPECT_EQ(readWhole(file), GetParam().atOpen);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadsTheSizeSeenAtOpen,
    ::testing::Values(Growth{"Empty", "", "int grown;\n"},
                      Growth{"ShortLine", "int a;\n", "int grown;\n"},
                      Growth{"NoLineFeedAtEnd", "int a;\nint b", "c;\n"},
                      Growth{"ManyReads", std::string(1000, 'x') + "\n", std::string(5000, 'y')}),
    [](const testing::TestParamInfo<Growth>& row) { return std::string(row.param.name); });

TEST(ReadsTheSizeSeenAtOpen, AFileCutShorterEndsWhereItNowEnds) {
    TempTree dir;
    const std::string path = writeAll(dir / "s.c", std::string(100, 'x'));
    InputFile file;
    ASSERT_EQ(file.open(path.c_str()), OpenStatus::ok);
    ASSERT_EQ(::truncate(path.c_str(), 10), 0);
    EXPECT_EQ(readWhole(file).size(), 10u);
}

TEST(ReadsTheSizeSeenAtOpen, ProcFilesShowSizeZeroAndGiveNothing) {
    // /proc/self/status is a regular file of size 0 whose reads produce text;
    // /proc/kmsg (often reachable through a link) is one whose reads never end.
    InputFile file;
    ASSERT_EQ(file.open("/proc/self/status"), OpenStatus::ok);
    EXPECT_EQ(file.size(), 0u);
    EXPECT_EQ(readWhole(file), "");
}

TEST(ReadsTheSizeSeenAtOpen, AnalyzerCountsTheLinesOfTheFileAtOpen) {
    TempTree dir;
    const std::string path = writeAll(dir / "a.c", "int a;\n\n");
    kwelt::CVornAnalyze analyzer;
    ASSERT_TRUE(analyzer.SetFileName(path.c_str()));
    EXPECT_EQ(analyzer.Analyze().totalLines, 2);
    ASSERT_TRUE(analyzer.SetFileName("/proc/self/status"));
    EXPECT_EQ(analyzer.Analyze().totalLines, 0);
    EXPECT_EQ(analyzer.LastStatus(), OpenStatus::ok);
}

// ---- only regular files are opened ------------------------------------------------

// Records every open of one file: an open is what releases a FIFO's blocked
// writer (whose data is then lost) or sets off a device.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& path) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0) watch_ = ::inotify_add_watch(fd_, path.c_str(), IN_OPEN);
    }
    ~OpenWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ready() const { return fd_ >= 0 && watch_ >= 0; }
    bool opened() const {
        alignas(inotify_event) char buffer[4096];
        return ::read(fd_, buffer, sizeof buffer) > 0;
    }

private:
    int fd_ = -1;
    int watch_ = -1;
};

struct Special {
    const char* name;
    std::function<bool(const std::string& path)> make;
    OpenStatus expected;
    friend void PrintTo(const Special& s, std::ostream* os) { *os << s.name; }
};

bool makeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

bool makeSocket(const std::string& path) {
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bool ok = s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              ::listen(s, 1) == 0;
    // The bound name stays in the folder once the socket is closed.
    if (s >= 0) ::close(s);
    return ok;
}

bool makeLinkToFifo(const std::string& path) {
    return makeFifo(path + ".fifo") && ::symlink((path + ".fifo").c_str(), path.c_str()) == 0;
}

class OpensRegularFilesOnly : public ::testing::TestWithParam<Special> {};

TEST_P(OpensRegularFilesOnly, RefusedFromItsTypeWithoutBeingOpened) {
    TempTree dir;
    const std::string path = dir / "x.c";
    ASSERT_TRUE(GetParam().make(path));
    OpenWatch watch(path);
    ASSERT_TRUE(watch.ready());
    InputFile file;
    EXPECT_EQ(file.open(path.c_str()), GetParam().expected);
    EXPECT_FALSE(file.isOpen());
    EXPECT_FALSE(watch.opened()) << "the special file was opened";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OpensRegularFilesOnly,
    ::testing::Values(Special{"Fifo", makeFifo, OpenStatus::notRegular},
                      Special{"LinkToFifo", makeLinkToFifo, OpenStatus::notRegular},
                      Special{"Socket", makeSocket, OpenStatus::notRegular},
                      Special{"Folder",
                              [](const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; },
                              OpenStatus::isFolder}),
    [](const testing::TestParamInfo<Special>& row) { return std::string(row.param.name); });

// A name listed as a regular file is opened without a look first; if it was
// swapped for something else since, the open neither blocks nor reads it.
TEST_P(OpensRegularFilesOnly, ListedAsRegularButSwappedSinceIsRefused) {
    TempTree dir;
    const std::string path = dir / "x.c";
    ASSERT_TRUE(GetParam().make(path));
    ::alarm(20);  // a blocked open ends the test instead of hanging it
    InputFile file;
    EXPECT_EQ(file.open(path.c_str(), /*listedAsRegularFile=*/true), GetParam().expected);
    ::alarm(0);
    EXPECT_FALSE(file.isOpen());
}

TEST(OpensRegularFilesOnly, ListedAsRegularIsReadAsAnyOther) {
    TempTree dir;
    writeAll(dir / "a.c", "int a;\n");
    InputFile file;
    ASSERT_EQ(file.open((dir / "a.c").c_str(), true), OpenStatus::ok);
    EXPECT_EQ(file.size(), 7u);
    EXPECT_EQ(readWhole(file), "int a;\n");
    EXPECT_EQ(file.open((dir / "none.c").c_str(), true), OpenStatus::notFound);
    EXPECT_EQ(file.open((dir / "a.c/x.c").c_str(), true), OpenStatus::notFound);
}

TEST(OpensRegularFilesOnly, DevicesAreNotRegular) {
    for (const char* device : {"/dev/null", "/dev/zero", "/dev/tty"}) {
        InputFile file;
        struct stat st;
        if (::stat(device, &st) != 0) continue;
        EXPECT_EQ(file.open(device), OpenStatus::notRegular) << device;
    }
}

TEST(OpensRegularFilesOnly, MissingNamesAreNotFound) {
    TempTree dir;
    InputFile file;
    EXPECT_EQ(file.open((dir / "none.c").c_str()), OpenStatus::notFound);
    EXPECT_EQ(file.open((dir / "none/x.c").c_str()), OpenStatus::notFound);
    EXPECT_EQ(file.open(""), OpenStatus::noName);
}

}  // namespace
