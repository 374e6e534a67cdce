// kwelt-diff: compares two folders the way the core's diff does (both expanded
// as kwelt-count expands a folder target, paired by relative path) and prints
// the number of files by status and the four line counts by class, so that the
// diff can be timed beside counting both trees (bench/run-bench.sh).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/CollectFiles.h"
#include "analysis/diff.h"

namespace {

// Ends the process with status 2 and never returns, so callers carry on as if their check had
// passed.
void usage() {
    std::fprintf(stderr,
                 "usage: kwelt-diff [-j N] [-m MASKS] [--no-recursive] OLD_FOLDER NEW_FOLDER\n");
    std::exit(2);
}

// The casts make each count match %lld whatever integer type the fields have.
void print(const char* what, const kwelt::LineCounts& c) {
    std::printf("%-10s total %lld  code %lld  comment %lld  macro %lld  blank %lld\n", what,
                static_cast<long long>(c.totalLines), static_cast<long long>(c.effectiveLines),
                static_cast<long long>(c.commentLines), static_cast<long long>(c.macroLines),
                static_cast<long long>(c.blankLines));
}

}  // namespace

int main(int argc, char** argv) {
    std::string masks = "*.c;*.cpp;*.h";
    bool recursive = true;
    kwelt::DiffOptions options;
    options.jobs = 0;
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        // A "-j" or "-m" with no value after it fails this test, falls through to the leading-dash
        // case and ends in the usage text.
        if (std::strcmp(argv[i], "-j") == 0 && i + 1 < argc) {
            // Text that is not a number gives 0, the same value as leaving the option out.
            options.jobs = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (std::strcmp(argv[i], "-m") == 0 && i + 1 < argc) {
            masks = argv[++i];
        } else if (std::strcmp(argv[i], "--no-recursive") == 0) {
            recursive = false;
        } else if (argv[i][0] == '-') {
            // A folder whose name starts with a dash has to be given as ./-name.
            usage();
        } else {
            folders.emplace_back(argv[i]);
        }
    }
    if (folders.size() != 2) usage();

    std::vector<std::string> oldPaths, newPaths;
    kwelt::CollectFiles(folders[0], masks, &oldPaths, recursive);
    kwelt::CollectFiles(folders[1], masks, &newPaths, recursive);
    const kwelt::DiffResult r = kwelt::diffPathLists(folders[0], std::move(oldPaths), folders[1],
                                                     std::move(newPaths), options);

    // Indexed by the numeric value of the row's status: 0 added, 1 deleted, 2 changed, 3
    // unchanged, as the summary below prints them. A reordered status would mislabel the counts,
    // and a fifth would write past the end.
    std::size_t byStatus[4] = {0, 0, 0, 0};
    std::size_t unreadable = 0;
    for (const kwelt::DiffRow& row : r.rows) {
        // Unreadable rows are counted here too, so the four figures add up to the number of rows.
        ++byStatus[static_cast<int>(row.status)];
        if (row.unreadable()) {
            ++unreadable;
            // One message per row: if both sides failed, only the old one is named.
            const bool oldSide = row.inOld() && row.oldStatus != kwelt::platform::OpenStatus::ok;
            const std::string_view path = oldSide ? r.oldPath(row) : r.newPath(row);
            std::fprintf(stderr, "kwelt-diff: %.*s: %s\n", static_cast<int>(path.size()),
                         path.data(),
                         kwelt::platform::describe(oldSide ? row.oldStatus : row.newStatus));
        }
    }
    std::printf("files: %zu added, %zu deleted, %zu changed, %zu unchanged\n", byStatus[0],
                byStatus[1], byStatus[2], byStatus[3]);
    print("added", r.sums.added);
    print("changed", r.sums.changed);
    print("deleted", r.sums.deleted);
    print("unchanged", r.sums.same);
    // Differences alone still exit 0; 3 means some file could not be read.
    return unreadable > 0 ? 3 : 0;
}
