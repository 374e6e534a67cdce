// The fast classifier against a literal, slow model of the same rules: every
// position of every segment visited in turn and compared with the segment's
// first occurrences of the five marks. Random texts over an alphabet rich in
// marks find any place where skipping ahead changes an outcome.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "count/line_classifier.h"

namespace {

using kwelt::LineClass;
using kwelt::LineCounts;

// The lines an observer is told of.
struct Recorder : kwelt::LineObserver {
    std::vector<LineClass> classes;
    std::vector<std::string> contents;
    void line(LineClass cls, std::string_view content) override {
        classes.push_back(cls);
        contents.emplace_back(content);
    }
};

class LiteralModel {
public:
    LineCounts count(const std::string& raw) {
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
        LineClass cls;
        if (blank) {
            cls = LineClass::blank;
            ++counts_.blankLines;
        } else if (macro) {
            cls = LineClass::macro;
            ++counts_.macroLines;
        } else if (inBlock_ || lineComment) {
            cls = LineClass::comment;
            ++counts_.commentLines;
        } else if (code) {
            cls = LineClass::effective;
            ++counts_.effectiveLines;
        } else {
            cls = LineClass::comment;
            ++counts_.commentLines;
        }
        classes.push_back(cls);
    }

public:
    // Every line of the latest count, in order.
    std::vector<LineClass> classes;
    std::vector<std::string> contents;

private:
    LineCounts counts_;
    bool inBlock_ = false;
    bool inString_ = false;
};

std::string randomText(std::mt19937& rng, std::size_t size, const std::string& alphabet) {
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string s(size, ' ');
    for (char& c : s) c = alphabet[pick(rng)];
    return s;
}

std::string repeated(const std::string& s, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += s;
    return out;
}

struct Alphabet {
    const char* name;
    std::string chars;
    std::size_t maxSize;
    int texts = 4000;
};

class AgainstLiteralModel : public ::testing::TestWithParam<Alphabet> {};

TEST_P(AgainstLiteralModel, SameCountsOnRandomTexts) {
    const Alphabet& a = GetParam();
    std::mt19937 rng(20261215);
    std::uniform_int_distribution<std::size_t> size(0, a.maxSize);
    LiteralModel model;
    for (int i = 0; i < a.texts; ++i) {
        std::string text = randomText(rng, size(rng), a.chars);
        LineCounts expected = model.count(text);
        LineCounts got = kwelt::countBytes(text.data(), text.size());
        ASSERT_EQ(got, expected) << "text: [" << text << "]";
    }
}

// Each observed line is the model's line: same content, same class, in order.
TEST_P(AgainstLiteralModel, ObserverSeesTheModelsLines) {
    const Alphabet& a = GetParam();
    std::mt19937 rng(20261216);
    std::uniform_int_distribution<std::size_t> size(0, a.maxSize);
    LiteralModel model;
    kwelt::LineClassifier classifier;
    const int texts = a.texts / 4 + 1;
    for (int i = 0; i < texts; ++i) {
        std::string text = randomText(rng, size(rng), a.chars);
        LineCounts expected = model.count(text);
        Recorder r;
        classifier.reset();
        classifier.setObserver(&r);
        classifier.feed(text.data(), text.size());
        ASSERT_EQ(classifier.finish(), expected) << "text: [" << text << "]";
        ASSERT_EQ(r.classes, model.classes) << "text: [" << text << "]";
        ASSERT_EQ(r.contents, model.contents) << "text: [" << text << "]";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, AgainstLiteralModel,
    ::testing::Values(
        Alphabet{"Marks", std::string("/*#\" \tx\n"), 60},
        Alphabet{"MarksAndCrs", std::string("/*#\"\r\n \tab"), 80},
        Alphabet{"SlashesAndStars", std::string("/*\n"), 40},
        Alphabet{"WithNulAndCtrlZ", std::string("/*#\"x\n\0\x1a ", 10), 80},
        Alphabet{"LongLines", std::string("/*#\"xyz \t"), 3000},
        Alphabet{"LongLinesFewBreaks", std::string("/*\"#abcdefghij \n"), 5000},
        // Lines longer than the stretches the fast path works in (about one
        // line feed in 24,000 bytes), with and without NULs.
        Alphabet{"LinesBeyondStretches", repeated("/*\"# \tab", 3000) + "\n", 70000, 60},
        Alphabet{"NulsBeyondStretches", repeated(std::string("/*\"#\0 ab", 8), 3000) + "\n", 70000,
                 60}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
