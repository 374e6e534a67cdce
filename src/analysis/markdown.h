// The Markdown format: every block of a report as a table of GitHub's
// Markdown (CI job summaries, merge-request comments), numbers aligned right.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "analysis/table_shape.h"
#include "platform/output_file.h"

namespace kwelt {

// `text` as a table cell shows it literally: control bytes and bytes that
// make no character escaped as the table format escapes them (a backslash
// doubled), then every character Markdown or HTML would act on (`|`, `*`,
// `_`, `` ` ``, `[`, `]`, `<`, `>`, `&`, `~`) behind a backslash, so that a
// file name can neither end a cell nor turn into a link or markup.
std::string markdownCell(std::string_view text);

// Tables one after another, an empty line between them. False with
// out.error() set.
bool writeMarkdown(platform::OutputFile& out, std::span<const TableShape* const> tables);
bool writeMarkdown(platform::OutputFile& out, const TableShape& table);

}  // namespace kwelt
