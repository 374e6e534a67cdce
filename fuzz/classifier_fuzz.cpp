// The line classifier against the literal model of its rules: any bytes give
// the same five counts on every path this processor runs (plain loops, SSE2,
// AVX2, AVX-512BW), whether the file comes whole, in blocks of any size or in
// pieces counted on several threads, and the total is always the sum of the
// four kinds.
#include <optional>
#include <string>

#include "analysis/worker_pool.h"
#include "count/line_classifier.h"
#include "count/piece_count.h"
#include "fuzz_check.h"
#include "support/classifier_model.h"
#include "support/classifier_paths.h"
#include "support/memory_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    using kwelt::LineCounts;
    auto describe = [](const LineCounts& c) {
        return std::to_string(c.totalLines) + " " + std::to_string(c.effectiveLines) + " " +
               std::to_string(c.commentLines) + " " + std::to_string(c.macroLines) + " " +
               std::to_string(c.blankLines);
    };

    const kwelt::test::MemoryReader reader(text);
    kwelt::test::LiteralModel model;
    const LineCounts expected = model.count(text);
    for (kwelt::ClassifierPath path : kwelt::kClassifierPaths) {
        const kwelt::test::UsePath use(path);
        if (!use.available()) continue;
        const char* name = kwelt::classifierPathName(path);
        const LineCounts whole = kwelt::countBytes(text.data(), text.size());
        FUZZ_CHECK(whole == expected, name << ": model " << describe(expected) << ", classifier "
                                           << describe(whole)
                                           << "\ntext: " << kwelt::fuzz::shown(text));
        FUZZ_CHECK(whole.totalLines == whole.effectiveLines + whole.commentLines +
                                           whole.macroLines + whole.blankLines,
                   name << ": " << describe(whole));

        // The same bytes in blocks; the block size comes from the text itself so
        // that the fuzzer can steer it. feed() may rewrite its block in place.
        const std::size_t block = size == 0 ? 1 : 1 + data[size - 1] % 61;
        kwelt::LineClassifier classifier;
        std::string copy = text;
        for (std::size_t at = 0; at < copy.size(); at += block) {
            const std::size_t n = std::min(block, copy.size() - at);
            if (at / block % 2 == 0)
                classifier.feed(copy.data() + at, n);
            else
                classifier.feedConst(copy.data() + at, n);
        }
        const LineCounts blocks = classifier.finish();
        FUZZ_CHECK(blocks == whole, name << ": blocks of " << block << ": " << describe(blocks)
                                         << ", whole: " << describe(whole)
                                         << "\ntext: " << kwelt::fuzz::shown(text));

        // In pieces, the layout steered by the text as well. The joining of the
        // pieces is the same on one thread as on several, and starting threads
        // for every input would slow the fuzzer down tenfold: one input in
        // eight takes two.
        kwelt::PieceLayout layout;
        layout.threads = size == 0 || data[0] % 8 != 0 ? 1 : 2;
        layout.pieceSize = size < 2 ? 1 : 1 + data[size - 2] % 97;
        layout.blockSize = size == 0 ? 1 : 1 + data[0] % 31;
        const std::optional<LineCounts> pieces =
            kwelt::countInPiecesOnThreads(reader, size, layout);
        FUZZ_CHECK(pieces.has_value() && *pieces == whole,
                   name << ": pieces of " << layout.pieceSize << ", blocks of " << layout.blockSize
                        << ": " << (pieces ? describe(*pieces) : std::string("none")) << ", whole: "
                        << describe(whole) << "\ntext: " << kwelt::fuzz::shown(text));
    }
    return 0;
}
