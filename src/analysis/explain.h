// kwelt-count --explain: every line of a file as the counter sees it, so that
// whoever doubts a count sees which rule decided each line.
#pragma once

#include <string>
#include <string_view>

#include "count/CVornAnalyze.h"
#include "count/line_classifier.h"
#include "platform/output_file.h"

namespace kwelt {

// "effective", "comment", "macro", "blank" (the JSON format's names).
std::string_view lineClassName(LineClass cls);

// Writes `path`, then one line per counted line ("  12  comment    text"),
// path and texts escaped as escapeText does, then its counts; `analyzer` reads the file exactly as
// a run does. Returns the status of the read (a file that cannot be read gets only its path and the
// reason). False in `written` when the output failed.
platform::OpenStatus explainFile(CVornAnalyze& analyzer, const std::string& path,
                                 platform::OutputFile& out, bool& written);

}  // namespace kwelt
