// CVornAnalyze: counts the lines of one source file at a time. One analyzer
// serves a whole run: SetFileName, then Analyze, for each file in turn.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

#include "count/LineCounts.h"
#include "count/line_classifier.h"
#include "count/piece_count.h"
#include "platform/file_input.h"

namespace kwelt {

class CVornAnalyze {
public:
    CVornAnalyze();
    ~CVornAnalyze();
    CVornAnalyze(const CVornAnalyze&) = delete;
    CVornAnalyze& operator=(const CVornAnalyze&) = delete;

    // Stores a copy of `name` (a NUL-terminated byte string). False, with no
    // name stored, when the copy cannot be made.
    bool SetFileName(const char* name);

    // Whether the caller has seen, in the listing of its folder, that the
    // named file is a regular file: Analyze then opens it without looking at
    // it first (what was opened is still checked). SetFileName forgets it.
    void SetListedAsRegularFile(bool listed) { listedAsRegularFile = listed; }

    // Counts the named file from zero. Anything that cannot be read as a
    // regular file (no name, missing, a folder, a FIFO or device, access
    // denied) gives five zeros; a read error keeps the lines read before it.
    // The file is closed before this returns.
    LineCounts Analyze();

    // Every line of the following Analyze calls is also told to `observer`
    // (null: none), as the counter classified it. An observed file is always
    // read in one go, since its lines are told in order.
    void SetObserver(LineObserver* observer) {
        classifier.setObserver(observer);
        observed = observer != nullptr;
    }

    // How many threads may count one large file in pieces, and who counts
    // them beside the calling thread (1 or none, the default: never); the
    // counts are those of reading it in one go.
    void SetPieceHelpers(PieceHelpers* helpers, unsigned threads) {
        pieces.helpers = helpers;
        pieces.threads = threads;
    }
    // The whole layout, for tests that want pieces of small files.
    void SetPieceLayout(const PieceLayout& layout) {
        pieces = layout;
        pieces.stop = stop;
    }

    // When set and it turns true, Analyze leaves the file it reads at its next
    // block, in one go or in pieces alike, and Stopped() says so.
    void SetStop(const std::atomic<bool>* flag) {
        stop = flag;
        pieces.stop = flag;
    }
    // Whether the latest Analyze was left unfinished by the stop: its counts
    // are then those of no file and are not to be given.
    bool Stopped() const { return stopped; }

    // Why the latest Analyze gave what it gave (ok for a file read to its end).
    platform::OpenStatus LastStatus() const { return lastStatus; }

private:
    LineCounts counts;  // of the latest Analyze
    char* fileName = nullptr;
    bool listedAsRegularFile = false;
    bool observed = false;
    bool stopped = false;
    const std::atomic<bool>* stop = nullptr;
    PieceLayout pieces;

    platform::OpenStatus lastStatus = platform::OpenStatus::noName;
    std::unique_ptr<char[]> buffer;  // one block read, allocated once
    LineClassifier classifier;
};

}  // namespace kwelt
