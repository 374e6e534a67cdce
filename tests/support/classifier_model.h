// A literal, slow model of the line classifier's rules: every position of
// every segment visited in turn and compared with the segment's first
// occurrences of the five marks. Shared by the model test and the fuzz target,
// which hold the fast classifier against it.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "count/LineCounts.h"
#include "count/line_classifier.h"

namespace kwelt::test {

// Recounts a text the slow way so that its line classes and totals can be held against a faster
// count. One call to count filters the raw bytes, cuts them into pieces and hands each piece to
// line, which scans it segment by segment and files it under exactly one class. The block-comment
// and string flags carry over from piece to piece, so pieces must go through in order. The results
// stay readable until the next count clears them.
class LiteralModel {
public:
    kwelt::LineCounts count(const std::string& raw) {
        // Text-mode reading: CR dropped, 0x1A ends the data.
        std::string text;
        for (char c : raw) {
            if (c == '\x1a') break;
            if (c != '\r') text += c;
        }
        counts_ = {};
        classes.clear();
        contents.clear();
        inBlock_ = false;
        inString_ = false;
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t n = 0;
            // A piece ends after its newline or at 1022 bytes, so a line of 1500 characters counts
            // as two, and buf keeps room for the closing NUL.
            while (n < 1022 && pos + n < text.size()) {
                ++n;
                if (text[pos + n - 1] == '\n') break;
            }
            char buf[1024];
            std::memcpy(buf, text.data() + pos, n);
            buf[n] = '\0';
            line(buf);
            pos += n;
        }
        return counts_;
    }

private:
    static long find(const char* seg, const char* mark) {
        const char* p = std::strstr(seg, mark);
        // -1 can never equal a scan position, so an absent mark needs no test of its own in line.
        return p ? static_cast<long>(p - seg) : -1;
    }

    void line(char* buf) {
        std::size_t len = std::strlen(buf);  // a NUL ends the content
        if (len > 0 && buf[len - 1] == '\n') buf[--len] = '\0';
        contents.emplace_back(buf, len);
        ++counts_.totalLines;
        bool blank = true, code = false, macro = false, lineComment = false;
        const char* seg = buf;
        for (;;) {
            long segLen = static_cast<long>(std::strlen(seg));
            if (segLen == 0) break;
            long lead = 0;
            while (lead < segLen && (seg[lead] == ' ' || seg[lead] == '\t')) ++lead;
            long hash = find(seg, "#"), lc = find(seg, "//"), open = find(seg, "/*"),
                 close = find(seg, "*/"), quote = find(seg, "\"");
            // Leaving before blank is cleared makes a line of spaces blank even inside a block
            // comment.
            if (lead == segLen) break;
            blank = false;
            const char* next = nullptr;
            bool stop = false;
            for (long p = 0; p < segLen && !next && !stop; ++p) {
                if (!inBlock_ && p == quote) {
                    code = true;
                    inString_ = !inString_;
                }
                if (p == open && open == lead) {
                    inBlock_ = true;
                    next = seg + p + 2;
                } else if (p == close) {
                    inBlock_ = false;
                    next = seg + p + 2;
                } else if (p == lc && !inBlock_) {
                    lineComment = true;
                    stop = true;
                } else if (p == hash && !inString_ && !inBlock_ && !code) {
                    macro = true;
                    stop = true;
                } else if (!inBlock_ && seg[p] != ' ' && seg[p] != '\t') {
                    code = true;
                }
            }
            if (!next) break;
            seg = next;
        }
        kwelt::LineClass cls;
        if (blank) {
            cls = kwelt::LineClass::blank;
            ++counts_.blankLines;
        } else if (macro) {
            cls = kwelt::LineClass::macro;
            ++counts_.macroLines;
        } else if (inBlock_ || lineComment) {
            cls = kwelt::LineClass::comment;
            ++counts_.commentLines;
        } else if (code) {
            cls = kwelt::LineClass::effective;
            ++counts_.effectiveLines;
        } else {
            cls = kwelt::LineClass::comment;
            ++counts_.commentLines;
        }
        classes.push_back(cls);
    }

public:
    // Every line of the latest count, in order.
    std::vector<kwelt::LineClass> classes;
    std::vector<std::string> contents;

private:
    kwelt::LineCounts counts_;
    bool inBlock_ = false;
    bool inString_ = false;
};

}  // namespace kwelt::test
