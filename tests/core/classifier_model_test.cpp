// The fast classifier against a literal, slow model of the same rules: every
// position of every segment visited in turn and compared with the segment's
// first occurrences of the five marks. Random texts over an alphabet rich in
// marks find any place where skipping ahead changes an outcome. Every path
// (plain loops, SSE2, AVX2, AVX-512BW) is held to the model on its own, and so
// is the counting of one file in pieces on several threads.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "analysis/worker_pool.h"
#include "count/line_classifier.h"
#include "count/piece_count.h"
#include "support/classifier_model.h"
#include "support/classifier_paths.h"
#include "support/memory_reader.h"

namespace {

using kwelt::LineClass;
using kwelt::LineCounts;
using kwelt::test::LiteralModel;

// The lines an observer is told of.
struct Recorder : kwelt::LineObserver {
    std::vector<LineClass> classes;
    std::vector<std::string> contents;
    void line(LineClass cls, std::string_view content) override {
        classes.push_back(cls);
        contents.emplace_back(content);
    }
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

class AgainstLiteralModel
    : public ::testing::TestWithParam<std::tuple<Alphabet, kwelt::ClassifierPath>> {
protected:
    void SetUp() override {
        const std::string why = kwelt::test::whyUnavailable(std::get<1>(GetParam()));
        if (!why.empty()) GTEST_SKIP() << why;
        path_ = std::make_unique<kwelt::test::UsePath>(std::get<1>(GetParam()));
    }
    void TearDown() override { path_.reset(); }

private:
    std::unique_ptr<kwelt::test::UsePath> path_;
};

TEST_P(AgainstLiteralModel, SameCountsOnRandomTexts) {
    const Alphabet& a = std::get<0>(GetParam());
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
    const Alphabet& a = std::get<0>(GetParam());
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

// A file counted in pieces on several threads gives the model's counts, with
// pieces and blocks small enough that every text has several, so that pieces
// start inside comments, strings, long lines and CRLF pairs and end behind a
// 0x1A, and most guesses of the state a piece starts in are wrong.
TEST_P(AgainstLiteralModel, PiecesGiveTheModelsCounts) {
    const Alphabet& a = std::get<0>(GetParam());
    struct Layout {
        unsigned threads;
        std::uint64_t pieceSize;
        std::size_t blockSize;
    };
    const Layout layouts[] = {{2, 1, 1}, {3, 7, 3}, {2, 16, 64}, {4, 64, 5}, {2, 1500, 700}};
    std::mt19937 rng(20261217);
    std::uniform_int_distribution<std::size_t> size(0, a.maxSize);
    LiteralModel model;
    const int texts = a.texts / 8 + 1;
    for (int i = 0; i < texts; ++i) {
        const kwelt::test::MemoryReader reader(randomText(rng, size(rng), a.chars));
        const LineCounts expected = model.count(reader.bytes());
        for (const Layout& l : layouts) {
            kwelt::PieceLayout layout;
            layout.threads = l.threads;
            layout.pieceSize = l.pieceSize;
            layout.blockSize = l.blockSize;
            const std::optional<LineCounts> got =
                kwelt::countInPiecesOnThreads(reader, reader.bytes().size(), layout);
            ASSERT_TRUE(got.has_value());
            ASSERT_EQ(*got, expected) << "pieces of " << l.pieceSize << ", blocks of "
                                      << l.blockSize << ", text: [" << reader.bytes() << "]";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, AgainstLiteralModel,
    ::testing::Combine(
        ::testing::Values(Alphabet{"Marks", std::string("/*#\" \tx\n"), 60},
                          Alphabet{"MarksAndCrs", std::string("/*#\"\r\n \tab"), 80},
                          Alphabet{"SlashesAndStars", std::string("/*\n"), 40},
                          Alphabet{"WithNulAndCtrlZ", std::string("/*#\"x\n\0\x1a ", 10), 80},
                          Alphabet{"LongLines", std::string("/*#\"xyz \t"), 3000},
                          Alphabet{"LongLinesFewBreaks", std::string("/*\"#abcdefghij \n"), 5000},
                          // Lines longer than the stretches the fast path works in (about one
                          // line feed in 24,000 bytes), with and without NULs.
                          Alphabet{"LinesBeyondStretches", repeated("/*\"# \tab", 3000) + "\n",
                                   70000, 60},
                          Alphabet{"NulsBeyondStretches",
                                   repeated(std::string("/*\"#\0 ab", 8), 3000) + "\n", 70000, 60}),
        ::testing::ValuesIn(kwelt::kClassifierPaths)),
    [](const auto& p) {
        return std::string(std::get<0>(p.param).name) + "_" +
               kwelt::test::pathTestName(std::get<1>(p.param));
    });

}  // namespace
