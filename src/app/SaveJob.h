// A save of a table or chart as a job: the bytes are written off the window's
// thread behind the progress window, so a large workbook leaves the window
// painting and its "中止" answering.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "app/Job.h"

namespace kwelt {

// Writes a file through `write` on a job started by `startJob` (done here
// when there is none). `write` gets the job's stop, which it hands to the
// output it commits (OutputFile::stopWhen, saveOutput), and returns false
// with the core's message in `error`. What it reads must stay as it is until
// the job ends; the window takes no input meanwhile.
//
// At the end, on the window's thread: a stopped save leaves the old file as
// it was and says nothing; a failed one throws the error box's GuiError
// naming `path` with `reason(error)`; a finished one calls `saved`.
void startSave(const JobStarter& startJob, const std::string& path,
               std::function<bool(const std::atomic<bool>& stop, std::string& error)> write,
               std::function<std::string(const std::string& error)> reason,
               std::function<void()> saved);

}  // namespace kwelt
