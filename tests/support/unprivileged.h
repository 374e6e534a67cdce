// Running a check as an ordinary user, so that file permissions mean
// something even when the tests run as root (as they do in CI).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace kwelt::test {

// Runs `probe` in a child that has given up root for "nobody" (uid and gid
// 65534) and returns what the probe returned; without root, runs it here.
inline std::string asUnprivileged(const std::function<std::string()>& probe) {
    if (::geteuid() != 0) return probe();
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        ::close(fds[0]);
        std::string answer = "could not drop root";
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) answer = probe();
        const ssize_t written = ::write(fds[1], answer.data(), answer.size());
        ::_exit(written == static_cast<ssize_t>(answer.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string answer;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0) {
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return answer;
}

}  // namespace kwelt::test
