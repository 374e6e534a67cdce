// kwelt-count's three output formats over one finished run.
#pragma once

#include <string>

#include "analysis/run.h"
#include "platform/output_file.h"

namespace kwelt::cli {

enum class Format { csv, table, json };

// Writes the whole result in `format`. False with out.error() set on failure.
bool writeResult(platform::OutputFile& out, const RunResult& result, Format format);

// Columns a text takes on a terminal (East Asian wide characters count two).
std::size_t displayWidth(const std::string& text);

// A JSON string literal; bytes that are not UTF-8 become U+FFFD.
std::string jsonString(const std::string& bytes);

}  // namespace kwelt::cli
