// The bytes a format writes, read back from the file it wrote: tests reach
// the writers the way the programs do, through the format table.
#pragma once

#include <string>

#include "analysis/diff_table.h"
#include "analysis/output_formats.h"
#include "analysis/result_table.h"
#include "support/files.h"

namespace kwelt::test {

// `table` is a ResultTable or a DiffTable: saveOutput writes either.
template <class Table>
std::string writtenBytes(const Table& table, std::string_view format = "csv",
                         const OutputOptions& options = {}) {
    TempTree dir("kwelt-written");
    std::string error;
    if (!saveOutput(dir / "out", *findOutputFormat(format), table, options, &error))
        return "<not written: " + error + ">";
    return dir.read("out");
}

}  // namespace kwelt::test
