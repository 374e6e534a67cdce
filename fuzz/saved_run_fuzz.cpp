// The saved-run reader (--compare): any bytes give either rows or a short
// reason, never a crash, a hang or a reason that echoes the input at length;
// rows hold counts from 0 to 2^63 - 1 whose sums fit; the text read whole and
// the text read as a stream give the same answer.
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include "analysis/saved_run.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    kwelt::SavedRun run;
    std::string error;
    const bool read = kwelt::parseSavedRun(text, run, error);
    FUZZ_CHECK(read == error.empty(), "read " << read << " with reason " << error);
    FUZZ_CHECK(error.size() < 200, "a long reason: " << kwelt::fuzz::shown(error));
    if (read) {
        FUZZ_CHECK(run.paths.size() == run.counts.size(), "paths and counts differ in number");
        kwelt::LineCounts sums;
        for (const kwelt::LineCounts& c : run.counts) {
            const std::int64_t fields[] = {c.totalLines, c.effectiveLines, c.commentLines,
                                           c.macroLines, c.blankLines};
            std::int64_t* const sum[] = {&sums.totalLines, &sums.effectiveLines, &sums.commentLines,
                                         &sums.macroLines, &sums.blankLines};
            for (int i = 0; i < 5; ++i) {
                FUZZ_CHECK(fields[i] >= 0, "a negative count");
                FUZZ_CHECK(!__builtin_add_overflow(*sum[i], fields[i], sum[i]),
                           "sums past the range");
            }
        }
    } else {
        FUZZ_CHECK(run.paths.empty() && run.counts.empty(), "rows kept from a refused run");
    }

    std::istringstream stream(text);
    kwelt::SavedRun streamed;
    std::string streamError;
    kwelt::parseSavedRun(stream, streamed, streamError);
    FUZZ_CHECK(streamError == error, "whole: " << error << "; streamed: " << streamError);
    FUZZ_CHECK(streamed.paths == run.paths && streamed.counts == run.counts,
               "the streamed rows differ");
    return 0;
}
