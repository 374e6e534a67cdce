#include "app/RevisionReader.h"

#include <QFutureWatcher>
#include <QtConcurrent>

#include <utility>

namespace kwelt {

namespace {

struct Outcome {
    bool ok = false;
    std::vector<platform::RevisionChoice> choices;
    std::string error;
};

}  // namespace

RevisionReader::RevisionReader(Shown shown, QObject* parent)
    : QObject(parent), shown_(std::move(shown)) {}

void RevisionReader::cancel() {
    ++generation_;
    busy_ = false;
}

void RevisionReader::read(const std::string& folder, std::size_t recent) {
    const std::uint64_t mine = ++generation_;
    busy_ = true;
    // The watcher is ours: once the page or dialog is gone, a read that
    // still runs ends on the pool and its outcome is dropped with it.
    auto* watcher = new QFutureWatcher<Outcome>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, mine] {
        watcher->deleteLater();
        if (mine != generation_) return;
        busy_ = false;
        const Outcome outcome = watcher->result();
        shown_(outcome.ok, outcome.choices, outcome.error);
        emit finished();
    });
    watcher->setFuture(QtConcurrent::run([folder, recent] {
        Outcome outcome;
        outcome.ok = platform::revisionChoices(folder, recent, outcome.choices, outcome.error);
        return outcome;
    }));
}

}  // namespace kwelt
