// A program started with standard descriptors closed: the numbers 0 to 2 must
// never go to a file the program opens itself.
#include "platform/standard_descriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Closed {
    const char* name;
    std::vector<int> fds;
};

// Closes `fds` in a child, calls ensureStandardDescriptors and reports, for
// 0, 1 and 2, "n" when the descriptor is /dev/null, "o" when it is what it was
// before; then the number the next opened file gets.
std::string afterClosing(const std::vector<int>& fds) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "pipe failed";
    // Out of the way of the numbers under test.
    const int answer = ::fcntl(pipeFds[1], F_DUPFD_CLOEXEC, 10);
    ::close(pipeFds[1]);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        for (int fd : fds) ::close(fd);
        const auto state = kwelt::platform::ensureStandardDescriptors();
        struct stat null;
        ::stat("/dev/null", &null);
        std::string report = state.ok ? "" : "failed ";
        for (int fd = 0; fd <= 2; ++fd) {
            struct stat st;
            bool isNull =
                ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == null.st_rdev;
            report += isNull ? 'n' : 'o';
            report += state.wasClosed[fd] ? '!' : ' ';
        }
        int next = ::open("/tmp", O_RDONLY | O_DIRECTORY);
        report += std::to_string(next);
        [[maybe_unused]] ssize_t n = ::write(answer, report.data(), report.size());
        ::_exit(0);
    }
    ::close(answer);
    std::string report;
    char buffer[64];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        report.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    return report;
}

class StandardDescriptors : public ::testing::TestWithParam<Closed> {};

TEST_P(StandardDescriptors, ClosedOnesGetDevNullAndTheNextFileIsAboveThem) {
    const std::vector<int>& closed = GetParam().fds;
    std::string expected;
    for (int fd = 0; fd <= 2; ++fd) {
        bool wasClosed = std::find(closed.begin(), closed.end(), fd) != closed.end();
        // The test runner's own descriptors 0-2 are no /dev/null under ctest
        // only sometimes; what matters is that an open one is left alone.
        expected += wasClosed ? "n!" : "? ";
    }
    std::string got = afterClosing(closed);
    ASSERT_GE(got.size(), 7u) << got;
    for (std::size_t i = 0; i < 6; ++i) {
        if (expected[i] != '?') {
            EXPECT_EQ(got[i], expected[i]) << "at " << i << ": " << got;
        }
    }
    EXPECT_GT(std::stoi(got.substr(6)), 2) << got;
}

INSTANTIATE_TEST_SUITE_P(Sets, StandardDescriptors,
                         ::testing::Values(Closed{"None", {}}, Closed{"Input", {0}},
                                           Closed{"Output", {1}}, Closed{"Error", {2}},
                                           Closed{"OutputAndError", {1, 2}},
                                           Closed{"All", {0, 1, 2}}),
                         [](const testing::TestParamInfo<Closed>& row) {
                             return std::string(row.param.name);
                         });

TEST(StandardDescriptorsLeftOpen, AreLeftAsTheyWere) {
    // A descriptor that is open keeps what it points at: a pipe stays a pipe.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(fds[1], 2);
        auto state = kwelt::platform::ensureStandardDescriptors();
        struct stat st;
        bool pipeStill = ::fstat(2, &st) == 0 && S_ISFIFO(st.st_mode);
        ::_exit(state.ok && !state.wasClosed[2] && pipeStill ? 0 : 1);
    }
    ::close(fds[0]);
    ::close(fds[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
