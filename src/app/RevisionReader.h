// A repository's tags, branches and recent commits for the revision lists,
// read on a pool thread: a project with a thousand tags takes a few tenths
// of a second (more on a cold disk), which the window's thread must not wait.
#pragma once

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/git_refs.h"

namespace kwelt {

class RevisionReader : public QObject {
    Q_OBJECT
public:
    // What a read gives: the choices, or why there are none.
    using Shown = std::function<void(bool ok, const std::vector<platform::RevisionChoice>& choices,
                                     const std::string& error)>;
    RevisionReader(Shown shown, QObject* parent);

    // Starts reading `folder` (`recent` commits besides tags and branches);
    // `shown` is called on the window's thread once it ends. A read still
    // running is then moot: only the latest one is shown.
    void read(const std::string& folder, std::size_t recent);
    // Makes a read still running moot, as when no folder is left to read.
    void cancel();
    // A read was started and has not been shown yet.
    bool busy() const { return busy_; }

signals:
    // After `shown` ran for the latest read.
    void finished();

private:
    Shown shown_;
    std::uint64_t generation_ = 0;
    bool busy_ = false;
};

}  // namespace kwelt
