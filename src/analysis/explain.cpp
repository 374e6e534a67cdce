/*
 * Writes a listing of one file: its path, a numbered line for each line the analyzer classifies,
 * then a summary of the counts. explainFile hooks a LineWriter into the analyzer as its observer,
 * so the listing is written while Analyze runs and the counts it returns come last. Read and write
 * failures travel apart: the returned status is the analyzer's, and `written` tells whether the
 * output took everything.
 */
#include "analysis/explain.h"

#include <cstdio>

#include "analysis/result_table.h"
#include "analysis/text_escape.h"

namespace kwelt {

std::string_view lineClassName(LineClass cls) {
    switch (cls) {
        case LineClass::effective: return "effective";
        case LineClass::comment: return "comment";
        case LineClass::macro: return "macro";
        case LineClass::blank: return "blank";
    }
    return {};
}

namespace {

// Lines go out as they are classified; the output buffers them.
class LineWriter final : public LineObserver {
public:
    explicit LineWriter(platform::OutputFile& out) : out_(out) {}

    void line(LineClass cls, std::string_view content) override {
        ++number_;
        text_.clear();
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "%6lld  %-9s", static_cast<long long>(number_),
                      std::string(lineClassName(cls)).c_str());
        text_ += prefix;
        if (!content.empty()) {
            text_ += "  ";
            text_ += escapeText(content);
        } else {
            while (!text_.empty() && text_.back() == ' ') text_.pop_back();
        }
        text_ += '\n';
        // A failure sticks: later lines are still attempted, but ok() stays false.
        if (!out_.write(text_)) ok_ = false;
    }
    bool ok() const { return ok_; }

private:
    platform::OutputFile& out_;
    std::string text_;
    long long number_ = 0;
    bool ok_ = true;
};

}  // namespace

platform::OpenStatus explainFile(CVornAnalyze& analyzer, const std::string& path,
                                 platform::OutputFile& out, bool& written) {
    written = out.write(escapeText(path) + "\n");
    LineWriter lines(out);
    analyzer.SetObserver(&lines);
    analyzer.SetFileName(path.c_str());
    const LineCounts c = analyzer.Analyze();
    // `lines` is local while the analyzer belongs to the caller, so it must not keep this pointer
    // after the return.
    analyzer.SetObserver(nullptr);
    const platform::OpenStatus status = analyzer.LastStatus();
    std::string summary;
    if (status != platform::OpenStatus::ok) {
        summary = std::string("  (") + platform::describe(status) + ")\n";
    }
    summary += "  " + numberText(c.totalLines) + " lines: " + numberText(c.effectiveLines) +
               " effective, " + numberText(c.commentLines) + " comment, " +
               numberText(c.macroLines) + " macro, " + numberText(c.blankLines) + " blank\n";
    written = written && lines.ok() && out.write(summary);
    return status;
}

}  // namespace kwelt
