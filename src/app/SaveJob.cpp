#include "app/SaveJob.h"

#include <memory>
#include <utility>

#include "app/Application.h"
#include "app/qt_bytes.h"

namespace kwelt {

namespace {

struct SaveOutcome {
    bool ok = false;
    bool stopped = false;
    std::string error;
};

}  // namespace

void startSave(const JobStarter& startJob, const std::string& path,
               std::function<bool(const std::atomic<bool>& stop, std::string& error)> write,
               std::function<std::string(const std::string& error)> reason,
               std::function<void()> saved) {
    auto outcome = std::make_shared<SaveOutcome>();
    auto work = [outcome, write = std::move(write)](JobControl& control) {
        // The one file being written is what the progress window counts.
        control.report(0, 1);
        outcome->ok = write(*control.stop, outcome->error);
        // Only a stop that cut the write short counts: one given after the
        // commit leaves a whole new file, which is a finished save.
        outcome->stopped = !outcome->ok && control.stop->load();
    };
    auto done = [outcome, path, reason = std::move(reason),
                 saved = std::move(saved)](std::exception_ptr) {
        if (outcome->stopped) return;
        if (!outcome->ok)
            throw GuiError(
                failureText("ファイル \"" + utf8Bytes(displayText(path)) + "\" に保存できません",
                            reason(outcome->error)));
        if (saved) saved();
    };
    startOrRun(startJob, false, std::move(work), std::move(done));
}

}  // namespace kwelt
