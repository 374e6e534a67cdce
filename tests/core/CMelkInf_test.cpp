// The settings store CMelkInf: piece classification, GetInt, the file
// format both ways, the failure texts, the capacities and our choices at them.
#include "settings/CMelkInf.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "support/files.h"
#include "support/unprivileged.h"

namespace {

using kwelt::CMelkInf;

// The store's failure texts, written out here rather than taken from the store.
const std::string kOpen1 = "ファイル[";
const std::string kOpen2 = "]が開けません。";
const std::string kSyntax1 = "ファイル[";
// The two full stops at the end are part of the expected text. Tests compare whole strings byte
// for byte, so tidying one away here makes every syntax error check fail.
const std::string kSyntax2 = "]を解析出来ません。。";
const std::string kSyntax3 = "行目:";
const std::string kNotFound1 = "アイテム[";
const std::string kNotFound2 = "]が読み込めませんでした。";
const std::string kNotNumber1 = "アイテム[";
const std::string kNotNumber2 = "]は数字以外の文字が使用されています。";
// Texts for the limits and failed writes.
const std::string kTooLong = "指定されたアイテムのデータ長が255文字を超えました。";
const std::string kTooMany1 = "アイテム[";
const std::string kTooMany2 = "]を追加出来ません。アイテムは128個までです。";
const std::string kWrite1 = "ファイル[";
const std::string kWrite2 = "]に書き込めません。";

// Load and Save share this text: it is expected whenever the path cannot be opened, whether for
// reading or for writing. A file that opens but cannot take the bytes gets the kWrite texts
// instead.
std::string openMessage(const std::string& path) { return kOpen1 + path + kOpen2; }
// `line` counts the pieces handed to ParseLine, so it runs ahead of the file's own line number
// once a line is longer than 254 bytes. `piece` is shown as it was parsed, with its line feed if
// it had one and without carriage returns.
std::string syntaxMessage(const std::string& path, long long line, const std::string& piece) {
    return kSyntax1 + path + kSyntax2 + std::to_string(line) + kSyntax3 + piece;
}
std::string notFoundMessage(const std::string& key) { return kNotFound1 + key + kNotFound2; }
std::string notNumberMessage(const std::string& key) { return kNotNumber1 + key + kNotNumber2; }

// Rows of a table are named after what they show, and print as their names.
template <class Case>
std::string caseName(const testing::TestParamInfo<Case>& row) {
    return row.param.name;
}

// The cut counts bytes, not characters, so it may split a multi-byte character; expected texts
// must be cut the same way before they are compared. A text of 255 bytes or fewer comes back
// whole.
std::string cut255(const std::string& text) { return text.substr(0, 255); }
// prefix + decimal number (built by appending: GCC 12 warns falsely on "lit" + to_string).
std::string numbered(const char* prefix, int number) {
    std::string text = prefix;
    text += std::to_string(number);
    return text;
}

using kwelt::test::TempTree;

// Binary mode matters because the load tests depend on exact carriage returns, Ctrl-Z and NUL
// bytes reaching the file. The length is taken from the string, so bytes after a NUL are written
// too.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A failed lookup also sets the store's error text, and several tests call this with an absent key
// just to plant one. A stored value of "<missing>" could not be told from a failure, so tests must
// not use it as data.
std::string get(CMelkInf& inf, const char* key) {
    char out[CMelkInf::kTextSize];
    return inf.GetString(out, key) ? std::string(out) : std::string("<missing>");
}

// Loads `bytes` into `inf` from the file Kwelt.inf in `dir`; returns its path.
std::string loadBytes(CMelkInf& inf, TempTree& dir, const std::string& bytes) {
    std::string path = dir / "Kwelt.inf";
    writeBytes(path, bytes);
    // Load returns true even when a syntax error or a full store stops it part way; only a file
    // that cannot be opened gives false. Callers that care whether the whole file was taken must
    // look at ErrorText afterwards.
    EXPECT_TRUE(inf.Load(path.c_str()));
    return path;
}

// The store is written under a different name from the one loadBytes uses, so the loaded file
// stays as it was. The bytes are read back raw, which lets tests see the CR LF line ends.
std::string saveBytes(CMelkInf& inf, TempTree& dir) {
    std::string path = dir / "saved.inf";
    EXPECT_TRUE(inf.Save(path.c_str())) << inf.ErrorText();
    return readBytes(path);
}

// ---- the store's shape ---------------------------------------------------------

static_assert(std::is_polymorphic_v<CMelkInf>, "Load and Save are virtual");
// Deleting a derived store through a CMelkInf pointer would be undefined behaviour, so stores have
// to be destroyed as their own type, as the local objects in these tests are.
static_assert(!std::has_virtual_destructor_v<CMelkInf>, "the destructor is not virtual");
// The section number takes 4 bytes, and key and value take 256 each, which is 255 bytes of text
// and the ending NUL. The sum leaves no room for a further field or for padding.
static_assert(sizeof(CMelkInf::InfItem) == 4 + 256 + 256);

// The unnamed section holds items that come before any header. It takes index 0 and is counted, so
// a store without headers has a SectionCount of 1, and the first header read becomes section 1.
TEST(CMelkInfStore, NewStoreIsEmptyWithTheUnnamedSectionCurrent) {
    CMelkInf inf;
    EXPECT_EQ(inf.ItemCount(), 0);
    EXPECT_EQ(inf.SectionCount(), 1);
    EXPECT_EQ(inf.CurrentSection(), 0);
    EXPECT_STREQ(inf.ErrorText(), "");
}

TEST(CMelkInfStore, LoadAndSaveDispatchVirtually) {
    struct Recording : CMelkInf {
        int loads = 0, saves = 0;
        bool Load(const char*) override {
            ++loads;
            return true;
        }
        bool Save(const char*) override {
            ++saves;
            return true;
        }
    } recording;
    // The calls go through a reference to the base so that only virtual dispatch can reach the
    // counters. Were Load or Save not virtual, the real functions would run on the path "x" and
    // both counts would stay 0.
    CMelkInf& base = recording;
    base.Load("x");
    base.Save("x");
    EXPECT_EQ(recording.loads, 1);
    EXPECT_EQ(recording.saves, 1);
}

// ---- ParseLine: how pieces are classified --------------------------------------

enum class Took { nothing, header, item };

// `result` is what ParseLine returns: 0 for a piece that was accepted, comments included, 1 for
// one that was ignored, and -1 for a syntax error. Since 0 also covers comments, `took` is needed
// to say whether anything was stored.
struct PieceCase {
    const char* name;
    std::string piece;
    int result;
    Took took;
    std::string first;   // header name, or item key
    std::string second;  // item value
};

// GoogleTest finds this overload by the type of its argument and uses it in failure output.
// Without it the row would be printed as raw object bytes.
void PrintTo(const PieceCase& row, std::ostream* os) { *os << row.name; }

class ParseLineTable : public testing::TestWithParam<PieceCase> {};

// Each row starts from a new store, so any change in the counts comes from the one piece. The
// counts are asserted before the first item or new section is read, because a failed
// classification would leave nothing at that index.
TEST_P(ParseLineTable, ClassifiesPiece) {
    const PieceCase& c = GetParam();
    CMelkInf inf;
    EXPECT_EQ(inf.ParseLine(c.piece.c_str()), c.result);
    switch (c.took) {
        case Took::nothing:
            EXPECT_EQ(inf.ItemCount(), 0);
            EXPECT_EQ(inf.SectionCount(), 1);
            EXPECT_EQ(inf.CurrentSection(), 0);
            break;
        case Took::header:
            EXPECT_EQ(inf.ItemCount(), 0);
            ASSERT_EQ(inf.SectionCount(), 2);
            EXPECT_EQ(inf.CurrentSection(), 1);
            EXPECT_EQ(std::string(inf.SectionName(1)), c.first);
            break;
        case Took::item:
            ASSERT_EQ(inf.ItemCount(), 1);
            EXPECT_EQ(inf.SectionCount(), 1);
            EXPECT_EQ(inf.Item(0).section, 0);
            EXPECT_EQ(std::string(inf.Item(0).key), c.first);
            EXPECT_EQ(std::string(inf.Item(0).value), c.second);
            break;
    }
    // ParseLine knows neither the path nor the piece number, so it reports failure by its result
    // alone, and the syntax text with both appears only after a Load.
    EXPECT_STREQ(inf.ErrorText(), "") << "ParseLine never sets errorText";
}

// clang-format off
const PieceCase kPieceCases[] = {
    {"Header",                        "[abc]\n",        0, Took::header,  "abc", ""},
    {"HeaderIgnoresTextAfterBracket", "[abc]xyz\n",     0, Took::header,  "abc", ""},
    {"HeaderNameEndsAtFirstBracket",  "[a]b]\n",        0, Took::header,  "a", ""},
    {"EmptyHeaderName",               "[]\n",           0, Took::header,  "", ""},
    {"HeaderMayHoldEquals",           "[a=b]\n",        0, Took::header,  "a=b", ""},
    {"HeaderKeepsBlanks",             "[ a b ]\n",      0, Took::header,  " a b ", ""},
    {"TrailByte5DEndsName",           "[\x81\x5d\x81]\n", 0, Took::header, "\x81", ""},
    {"HeaderWithoutBracketIgnored",   "[abc\n",         1, Took::nothing, "", ""},
    {"HeaderTestBeforeEqualsTest",    "[a=b\n",         1, Took::nothing, "", ""},
    {"Item",                          "a=b\n",          0, Took::item,    "a", "b"},
    {"ItemWithoutLineFeed",           "a=b",            0, Took::item,    "a", "b"},
    {"ValueKeepsFurtherEquals",       "a=b=c\n",        0, Took::item,    "a", "b=c"},
    {"EmptyKey",                      "=x\n",           0, Took::item,    "", "x"},
    {"EmptyValue",                    "a=\n",           0, Took::item,    "a", ""},
    {"KeyAndValueNotTrimmed",         " a = b \n",      0, Took::item,    " a ", " b "},
    {"SemicolonKeyIsItem",            ";a=b\n",         0, Took::item,    ";a", "b"},
    {"BlankKeyIsItem",                "  =\n",          0, Took::item,    "  ", ""},
    {"ValueEndsAtFirstLineFeed",      "a=b\nc=d",       0, Took::item,    "a", "b"},
    {"BracketLaterIsItem",            "x[a]=1\n",       0, Took::item,    "x[a]", "1"},
    {"HighBytesKept",                 "\x82\xa0=\x82\xa2\n", 0, Took::item, "\x82\xa0", "\x82\xa2"},
    {"Comment",                       ";comment\n",     0, Took::nothing, "", ""},
    {"CommentWithoutLineFeed",        ";",              0, Took::nothing, "", ""},
    {"EmptyLineIgnored",              "\n",             1, Took::nothing, "", ""},
    {"BlankLineIsError",              "   \n",          -1, Took::nothing, "", ""},
    {"TabLineIsError",                "\t\n",           -1, Took::nothing, "", ""},
    {"WordIsError",                   "abc\n",          -1, Took::nothing, "", ""},
    {"ClosingBracketFirstIsError",    "]\n",            -1, Took::nothing, "", ""},
    {"EmptyPieceIsError",             "",               -1, Took::nothing, "", ""},
    {"HashCommentIsError",            "# note\n",       -1, Took::nothing, "", ""},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Pieces, ParseLineTable, testing::ValuesIn(kPieceCases),
                         caseName<PieceCase>);

TEST(CMelkInfParseLine, NullPointerIsSyntaxError) {
    CMelkInf inf;
    EXPECT_EQ(inf.ParseLine(nullptr), -1);
}

// A repeated header is not merged with the earlier section of that name. The two [A] headers
// become sections 1 and 2, so b and c stay apart, and each item keeps the index that was current
// when it was parsed.
TEST(CMelkInfParseLine, ItemsTakeTheCurrentSectionAndRepeatedHeadersMakeNewSections) {
    CMelkInf inf;
    EXPECT_EQ(inf.ParseLine("a=1\n"), 0);
    EXPECT_EQ(inf.ParseLine("[A]\n"), 0);
    EXPECT_EQ(inf.ParseLine("b=2\n"), 0);
    EXPECT_EQ(inf.ParseLine("[A]\n"), 0);
    EXPECT_EQ(inf.ParseLine("c=3\n"), 0);
    ASSERT_EQ(inf.ItemCount(), 3);
    EXPECT_EQ(inf.SectionCount(), 3);
    EXPECT_EQ(inf.CurrentSection(), 2);
    EXPECT_EQ(inf.Item(0).section, 0);
    EXPECT_EQ(inf.Item(1).section, 1);
    EXPECT_EQ(inf.Item(2).section, 2);
    EXPECT_STREQ(inf.SectionName(1), "A");
    EXPECT_STREQ(inf.SectionName(2), "A");
}

// ---- GetString and GetInt ------------------------------------------------------------

TEST(CMelkInfGet, FindsOnlyInTheCurrentSectionAndFirstMatchWins) {
    CMelkInf inf;
    inf.ParseLine("x=top\n");
    inf.ParseLine("[S]\n");
    inf.ParseLine("y=first\n");
    inf.ParseLine("y=second\n");
    EXPECT_EQ(get(inf, "y"), "first");
    // x exists, but in section 0, while [S] made section 1 current. GetString does not fall back
    // to the unnamed section, so this counts as not found and sets the error text.
    EXPECT_EQ(get(inf, "x"), "<missing>");
    EXPECT_EQ(std::string(inf.ErrorText()), notFoundMessage("x"));
    EXPECT_EQ(get(inf, "Y"), "<missing>") << "keys are compared exactly";
    EXPECT_EQ(get(inf, "y "), "<missing>");
}

// Callers may fill the output with a default before asking, since a failed GetString or GetInt
// writes nothing to it.
TEST(CMelkInfGet, NotFoundLeavesTheOutputUntouched) {
    CMelkInf inf;
    char out[CMelkInf::kTextSize] = "unchanged";
    EXPECT_FALSE(inf.GetString(out, "nothing"));
    EXPECT_STREQ(out, "unchanged");
    EXPECT_EQ(std::string(inf.ErrorText()), notFoundMessage("nothing"));
    std::int32_t number = 42;
    EXPECT_FALSE(inf.GetInt(&number, "nothing"));
    EXPECT_EQ(number, 42);
}

TEST(CMelkInfGet, ALongestValueFitsTheBuffer) {
    CMelkInf inf;
    std::string value(255, 'v');
    inf.SetString("k", value.c_str());
    // The buffer has one byte more than GetString may use, and that byte holds a marker. If the
    // ending NUL of a 255-byte value were written one place too far, the '#' would be gone.
    char out[CMelkInf::kTextSize + 1];
    out[CMelkInf::kTextSize] = '#';
    ASSERT_TRUE(inf.GetString(out, "k"));
    EXPECT_EQ(std::string(out), value);
    EXPECT_EQ(out[CMelkInf::kTextSize], '#');
}

// `number` is read only when `ok` is true. Values out of range are accepted and wrap modulo 2^32:
// 12345678901 less three times 4294967296 is -539222987. The sign is applied to the wrapped
// digits, so -4294967297 wraps to 1 and gives -1.
struct IntCase {
    const char* name;
    std::string value;
    bool ok;
    std::int32_t number;
};

void PrintTo(const IntCase& row, std::ostream* os) { *os << row.name; }

class GetIntTable : public testing::TestWithParam<IntCase> {};

TEST_P(GetIntTable, ReadsValue) {
    const IntCase& c = GetParam();
    CMelkInf inf;
    // The value is set directly rather than parsed from a line, so each row's text reaches GetInt
    // exactly as written, blanks and the empty string included.
    inf.SetString("n", c.value.c_str());
    // No row expects 777, so the value shows both that a success really wrote the output and that
    // a failure did not.
    std::int32_t number = 777;
    EXPECT_EQ(inf.GetInt(&number, "n"), c.ok);
    if (c.ok) {
        EXPECT_EQ(number, c.number);
        EXPECT_STREQ(inf.ErrorText(), "");
    } else {
        EXPECT_EQ(number, 777) << "a failed GetInt leaves its output alone";
        EXPECT_EQ(std::string(inf.ErrorText()), notNumberMessage("n"));
    }
}

// clang-format off
const IntCase kIntCases[] = {
    {"Plain",                 "7",            true,  7},
    {"PlusSign",              "+7",           true,  7},
    {"NegativeLeadingZeros",  "-0012",        true,  -12},
    {"Zero",                  "0",            true,  0},
    {"MinusZero",             "-0",           true,  0},
    {"EmptyIsZero",           "",             true,  0},
    {"LoneMinusIsZero",       "-",            true,  0},
    {"LonePlusIsZero",        "+",            true,  0},
    {"ManyLeadingZeros",      "0000000000000000000001", true, 1},
    {"Largest",               "2147483647",   true,  INT32_MAX},
    {"Smallest",              "-2147483648",  true,  INT32_MIN},
    {"WrapsPastLargest",      "2147483648",   true,  INT32_MIN},
    {"WrapsToMinusOne",       "4294967295",   true,  -1},
    {"WrapsToZero",           "4294967296",   true,  0},
    {"NegatedWrap",           "-4294967297",  true,  -1},
    {"LongWrap",              "12345678901",  true,  -539222987},   // 12345678901 mod 2^32
    {"VeryLongWrap",          "99999999999999999999", true, 1661992959},
    {"LeadingBlank",          " 1",           false, 0},
    {"TrailingBlank",         "1 ",           false, 0},
    {"Hex",                   "0x10",         false, 0},
    {"Decimal",               "1.5",          false, 0},
    {"PlusThenMinus",         "+-1",          false, 0},
    {"DoubleMinus",           "--1",          false, 0},
    {"SignAfterDigit",        "1-",           false, 0},
    {"Letter",                "a",            false, 0},
    {"HighByte",              "\x80",         false, 0},
    {"FullWidthDigit",        "１",            false, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Values, GetIntTable, testing::ValuesIn(kIntCases), caseName<IntCase>);

// The lookup settles on the first n in the section before its text is checked as a number. It does
// not go on to the second n, although 5 would have been readable.
TEST(CMelkInfGetInt, FirstMatchDecidesEvenWhenItIsNotANumber) {
    CMelkInf inf;
    inf.ParseLine("n=x\n");
    inf.ParseLine("n=5\n");
    std::int32_t number = 0;
    EXPECT_FALSE(inf.GetInt(&number, "n"));
    EXPECT_EQ(std::string(inf.ErrorText()), notNumberMessage("n"));
}

// ---- SetString and SetInt ---------------------------------------------------------

TEST(CMelkInfSet, AddsThenChangesAndMovesIntoTheCurrentSection) {
    TempTree dir;
    CMelkInf inf;
    loadBytes(inf, dir, "x=1\n[S]\ny=2\n");
    EXPECT_EQ(inf.CurrentSection(), 1);
    EXPECT_EQ(get(inf, "y"), "2");
    EXPECT_EQ(get(inf, "x"), "<missing>");
    // SetString looks for the key in all sections, unlike GetString, so it finds x in the unnamed
    // section and moves it to [S]. It returns true when an existing item was changed.
    EXPECT_TRUE(inf.SetString("x", "5"));
    EXPECT_EQ(get(inf, "x"), "5");
    // A moved item keeps its place in the item list and only its section number changes. Save
    // writes each section's items in list order, so x, the older item, comes before y.
    EXPECT_EQ(saveBytes(inf, dir), "[S]\r\nx=5\r\ny=2\r\n");
    // False here means that z was added, not that the call failed. The item count on the next line
    // is what shows the success.
    EXPECT_FALSE(inf.SetString("z", "9"));
    EXPECT_EQ(inf.ItemCount(), 3);
}

TEST(CMelkInfSet, SetIntWritesPlainDecimal) {
    TempTree dir;
    CMelkInf inf;
    EXPECT_FALSE(inf.SetInt("a", -5));
    EXPECT_FALSE(inf.SetInt("b", 0));
    // INT32_MIN has no positive counterpart in 32 bits, so a conversion that negates first and
    // then prints digits would go wrong on this value.
    EXPECT_FALSE(inf.SetInt("c", INT32_MIN));
    EXPECT_FALSE(inf.SetInt("d", INT32_MAX));
    EXPECT_TRUE(inf.SetInt("a", 12));
    EXPECT_EQ(saveBytes(inf, dir), "a=12\r\nb=0\r\nc=-2147483648\r\nd=2147483647\r\n");
}

// ErrorText describes the latest failure, however long ago it was, and success does not empty it.
// Code using the store should therefore read it only after a call has reported failure, or, after
// a Load, on a store that had no earlier text.
TEST(CMelkInfSet, SuccessfulOperationsKeepTheLastFailureText) {
    CMelkInf inf;
    EXPECT_EQ(get(inf, "gone"), "<missing>");
    inf.SetString("k", "v");
    EXPECT_EQ(get(inf, "k"), "v");
    EXPECT_EQ(std::string(inf.ErrorText()), notFoundMessage("gone"));
}

// ---- Load: the file as text --------------------------------------------------------

TEST(CMelkInfLoad, EmptyFileGivesAnEmptyStore) {
    TempTree dir;
    CMelkInf inf;
    inf.SetString("old", "1");
    loadBytes(inf, dir, "");
    EXPECT_EQ(inf.ItemCount(), 0);
    EXPECT_EQ(inf.SectionCount(), 1);
    EXPECT_EQ(inf.CurrentSection(), 0);
}

// The file has to be opened before the old contents are dropped. With the order reversed, a
// missing file would empty a store that the user could still be working with.
TEST(CMelkInfLoad, MissingFileKeepsTheStore) {
    TempTree dir;
    CMelkInf inf;
    loadBytes(inf, dir, "a=1\n[S]\nb=2\n");
    std::string missing = dir / "missing.inf";
    EXPECT_FALSE(inf.Load(missing.c_str()));
    EXPECT_EQ(std::string(inf.ErrorText()), openMessage(missing));
    EXPECT_EQ(inf.ItemCount(), 2);
    EXPECT_EQ(inf.SectionCount(), 2);
    EXPECT_EQ(get(inf, "b"), "2");
}

TEST(CMelkInfLoad, FoldersAndFifosCannotBeOpened) {
    TempTree dir;
    CMelkInf inf;
    EXPECT_FALSE(inf.Load(dir.path().c_str()));
    EXPECT_EQ(std::string(inf.ErrorText()), openMessage(dir.path()));
    std::string fifo = dir / "fifo";
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here. A Load
    // that opened it in the plain way would hang the test rather than fail it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(inf.Load(fifo.c_str())) << "and does not block";
    EXPECT_FALSE(inf.Load(""));
    EXPECT_EQ(std::string(inf.ErrorText()), openMessage(""));
}

// `items` lists the expected pairs in file order. None of the rows needs a header, so the section
// is not compared.
struct TextCase {
    const char* name;
    std::string bytes;
    std::vector<std::pair<std::string, std::string>> items;  // all in one section
};

void PrintTo(const TextCase& row, std::ostream* os) { *os << row.name; }

class LoadTextTable : public testing::TestWithParam<TextCase> {};

TEST_P(LoadTextTable, ReadsItems) {
    const TextCase& c = GetParam();
    TempTree dir;
    CMelkInf inf;
    loadBytes(inf, dir, c.bytes);
    EXPECT_STREQ(inf.ErrorText(), "");
    ASSERT_EQ(inf.ItemCount(), static_cast<int>(c.items.size()));
    for (std::size_t i = 0; i < c.items.size(); ++i) {
        EXPECT_EQ(std::string(inf.Item(static_cast<int>(i)).key), c.items[i].first);
        EXPECT_EQ(std::string(inf.Item(static_cast<int>(i)).value), c.items[i].second);
    }
}

// Rows show that carriage returns vanish wherever they stand and that the first Ctrl-Z ends the
// data. Some literals are split after \x1a because a following a or c would be taken as another
// hex digit. The NUL row gives its length of 9, since a plain literal would end at the NUL.
const TextCase kTextCases[] = {
    {"CrLfLineEnds", "a=b\r\nc=d\r\n", {{"a", "b"}, {"c", "d"}}},
    {"LoneCrJoinsLines", "a=b\rc=d\r", {{"a", "bc=d"}}},
    {"CrDroppedAnywhere", "a\r=\rb\r\n\r\r\nc=\rd", {{"a", "b"}, {"c", "d"}}},
    {"NoFinalLineFeed", "a=b", {{"a", "b"}}},
    {"CtrlZEndsData",
     "a=b\n\x1a"
     "c=d\n",
     {{"a", "b"}}},
    {"CtrlZMidLine",
     "a=b\x1a"
     "c\n",
     {{"a", "b"}}},
    {"CtrlZFirst",
     "\x1a"
     "a=b\n",
     {}},
    {"CtrlZAfterCr", "a=b\r\x1a\nc=d\n", {{"a", "b"}}},
    {"NulEndsValue", std::string("a=1\0junk\n", 9), {{"a", "1"}}},
    {"CommentsAndEmptyLinesSkipped", ";x\n\n\na=b\n;y=z\n", {{"a", "b"}, {";y", "z"}}},
};

INSTANTIATE_TEST_SUITE_P(Texts, LoadTextTable, testing::ValuesIn(kTextCases), caseName<TextCase>);

TEST(CMelkInfLoad, NulBeforeEqualsIsASyntaxErrorShowingTheTextBeforeIt) {
    TempTree dir;
    CMelkInf inf;
    // The length 11 is 5 bytes for the first line and 6 for the second, NUL and line feed
    // included. ParseLine takes a C string and so sees just "ab", finds no equals sign and returns
    // -1.
    std::string path = loadBytes(inf, dir, std::string("ok=1\nab\0=c\n", 11));
    EXPECT_EQ(inf.ItemCount(), 1);
    EXPECT_EQ(std::string(inf.ErrorText()), syntaxMessage(path, 2, "ab"));
}

TEST(CMelkInfLoad, SyntaxErrorInLine3Of5KeepsLines1And2AndSaveWritesOnlyThem) {
    TempTree dir;
    CMelkInf inf;
    std::string path = loadBytes(inf, dir, "a=1\r\n[S]\r\n  \r\nb=2\r\nc=3\r\n");
    // The third line was two blanks, CR and LF in the file. The carriage return was dropped before
    // parsing, so the message shows two blanks and a line feed.
    EXPECT_EQ(std::string(inf.ErrorText()), syntaxMessage(path, 3, "  \n"));
    EXPECT_EQ(inf.ItemCount(), 1);
    EXPECT_EQ(inf.SectionCount(), 2);
    EXPECT_EQ(inf.CurrentSection(), 1);
    // Saving after a load that stopped early loses the rest of the file: b and c were never read,
    // so they are not written. Callers that save over the same path need to check the error text
    // first.
    EXPECT_EQ(saveBytes(inf, dir), "a=1\r\n[S]\r\n");
    EXPECT_EQ(std::string(inf.ErrorText()), syntaxMessage(path, 3, "  \n"))
        << "a successful Save keeps the failure text";
}

TEST(CMelkInfLoad, SyntaxErrorPieceWithoutLineFeedIsShownAsRead) {
    TempTree dir;
    CMelkInf inf;
    std::string path = loadBytes(inf, dir, "a=1\nbad");
    EXPECT_EQ(std::string(inf.ErrorText()), syntaxMessage(path, 2, "bad"));
}

// 600 bytes read as pieces of 254, 254 and 92 bytes, each parsed and counted.
TEST(CMelkInfLoad, A600ByteLineIsReadAsThreePieces) {
    TempTree dir;
    CMelkInf inf;
    // The three-byte "k1=" and 251 letters fill a piece of 254 exactly, so the next piece starts
    // right at "k2=". One letter more or less would shift that boundary and change the keys that
    // are found.
    std::string piece1 = std::string("k1=") + std::string(251, 'a');
    std::string piece2 = std::string("k2=") + std::string(251, 'b');
    std::string piece3 = std::string(92, 'z') + "\n";
    std::string line = piece1 + piece2 + piece3;
    ASSERT_EQ(line.size(), 601u);  // 600 bytes and the line feed
    std::string path = loadBytes(inf, dir, "first=1\r\n" + line + "last=2\n");
    ASSERT_EQ(inf.ItemCount(), 3);
    EXPECT_EQ(std::string(inf.Item(1).key), "k1");
    EXPECT_EQ(std::string(inf.Item(1).value), std::string(251, 'a'));
    EXPECT_EQ(std::string(inf.Item(2).value), std::string(251, 'b'));
    // The bad piece is the second line of the file but the fourth piece: first=1, k1, k2, then the
    // z's. It has no equals sign, so loading stops there and last=2 is never reached.
    EXPECT_EQ(std::string(inf.ErrorText()), cut255(syntaxMessage(path, 4, piece3)));
}

TEST(CMelkInfLoad, CrBytesDoNotCountTowardsAPiece) {
    TempTree dir;
    CMelkInf inf;
    // Two bytes of "k=" and 252 of value make 254, one full piece, although the file holds 508
    // bytes for them with the carriage returns. The line feed then forms a piece of its own, which
    // is ignored as an empty line.
    std::string value(252, 'v');
    std::string withCrs;
    for (char c : "k=" + value) (withCrs += c) += '\r';
    loadBytes(inf, dir, withCrs + "\nnext=1\n");
    EXPECT_STREQ(inf.ErrorText(), "");
    ASSERT_EQ(inf.ItemCount(), 2);
    EXPECT_EQ(std::string(inf.Item(0).value), value);
}

TEST(CMelkInfLoad, ALongCommentLineContinuesAsASyntaxError) {
    TempTree dir;
    CMelkInf inf;
    // The semicolon and 253 letters use up the first piece, which passes as a comment. The
    // remaining 346 letters start a new piece with no semicolon in front, so its first 254 bytes
    // are a syntax error, and a=b is never read.
    std::string rest(346, 'c');
    std::string path =
        loadBytes(inf, dir, std::string(";") + std::string(253, 'c') + rest + "\na=b\n");
    EXPECT_EQ(inf.ItemCount(), 0);
    EXPECT_EQ(std::string(inf.ErrorText()), cut255(syntaxMessage(path, 2, rest.substr(0, 254))));
    EXPECT_EQ(std::strlen(inf.ErrorText()), 255u) << "failure texts are cut to 255 bytes";
}

TEST(CMelkInfLoad, ASecondLoadStartsInTheUnnamedSection) {
    TempTree dir;
    CMelkInf inf;
    loadBytes(inf, dir, "[A]\n[B]\n[C]\n");
    EXPECT_EQ(inf.CurrentSection(), 3);
    // Without a reset of the current section, k would be filed under index 3, which no longer
    // exists after this load.
    loadBytes(inf, dir, "k=v\n");
    EXPECT_EQ(inf.CurrentSection(), 0);
    EXPECT_EQ(inf.SectionCount(), 1);
    EXPECT_EQ(get(inf, "k"), "v");
}

TEST(CMelkInfClear, EmptiesTheStoreAndMakesTheUnnamedSectionCurrent) {
    TempTree dir;
    CMelkInf inf;
    loadBytes(inf, dir, "a=1\n[S]\nb=2\n");
    EXPECT_EQ(get(inf, "zz"), "<missing>");
    inf.Clear();
    EXPECT_EQ(inf.ItemCount(), 0);
    EXPECT_EQ(inf.SectionCount(), 1);
    EXPECT_EQ(inf.CurrentSection(), 0);
    EXPECT_EQ(std::string(inf.ErrorText()), notFoundMessage("zz")) << "Clear keeps errorText";
    // If Clear left section 1 current, this item would belong to a section that is gone, and a
    // Save that goes through the existing sections would leave it out.
    inf.SetString("c", "3");
    EXPECT_EQ(saveBytes(inf, dir), "c=3\r\n") << "an item set after Clear is saved";
}

// ---- Save: the file as written ----------------------------------------------------------

TEST(CMelkInfSave, RoundTripWithDuplicateHeadersAndMovedItems) {
    TempTree dir;
    CMelkInf inf;
    const std::string file =
        "top=1\r\n"
        "[A]\r\n"
        "a1=x\r\n"
        "[B]\r\n"
        "b1=y\r\n"
        "[A]\r\n"
        "a2=z=z\r\n"
        "=empty key\r\n"
        "[Empty]\r\n";
    loadBytes(inf, dir, file);
    EXPECT_STREQ(inf.ErrorText(), "");
    // The five sections are the unnamed one, [A], [B], the second [A] and [Empty]. The last header
    // read stays current, which is why the changes below land in [Empty].
    EXPECT_EQ(inf.SectionCount(), 5);
    EXPECT_EQ(inf.CurrentSection(), 4);
    EXPECT_EQ(saveBytes(inf, dir), file) << "a file in Save's own form comes back byte for byte";

    EXPECT_TRUE(inf.SetString("a1", "moved"));  // from the first [A] into [Empty]
    EXPECT_TRUE(inf.SetInt("top", -3));         // from the unnamed section into [Empty]
    EXPECT_FALSE(inf.SetString("new", "n"));
    const std::string expected =
        "[A]\r\n"
        "[B]\r\n"
        "b1=y\r\n"
        "[A]\r\n"
        "a2=z=z\r\n"
        "=empty key\r\n"
        "[Empty]\r\n"
        "top=-3\r\n"
        "a1=moved\r\n"
        "new=n\r\n";
    // top is written before a1 although a1 was moved first, because top is the older entry in the
    // item list. The emptied first [A] keeps its header.
    EXPECT_EQ(saveBytes(inf, dir), expected);

    // Reloading puts the items in the order of the new file, and [Empty], as the last header, is
    // current again. That is why a1 can be found without choosing a section.
    CMelkInf again;
    writeBytes(dir / "again.inf", expected);
    ASSERT_TRUE(again.Load((dir / "again.inf").c_str()));
    EXPECT_EQ(saveBytes(again, dir), expected);
    EXPECT_EQ(get(again, "a1"), "moved");
}

TEST(CMelkInfSave, CommentsEmptyLinesAndLoneLineFeedsAreNormalised) {
    TempTree dir;
    CMelkInf inf;
    loadBytes(inf, dir, ";c\n\nb=2\n[S]\n;d\n\nx=\n");
    EXPECT_EQ(saveBytes(inf, dir), "b=2\r\n[S]\r\nx=\r\n");
}

TEST(CMelkInfSave, NoHeadersWrittenForAFileWithoutHeaders) {
    TempTree dir;
    CMelkInf inf;
    loadBytes(inf, dir, "a=1\nb=2\n");
    EXPECT_EQ(saveBytes(inf, dir), "a=1\r\nb=2\r\n");
}

TEST(CMelkInfSave, EmptyStoreWritesAnEmptyFile) {
    TempTree dir;
    CMelkInf inf;
    // Old contents in the target make sure that an empty store really truncates the file, rather
    // than skipping the write because there is nothing to put out.
    writeBytes(dir / "saved.inf", "old contents\r\n");
    EXPECT_EQ(saveBytes(inf, dir), "");
}

TEST(CMelkInfSave, LineFeedsInsideTextsBecomeCrLfAsInATextModeStream) {
    TempTree dir;
    CMelkInf inf;
    // A header name runs to the closing bracket even across a line feed. Such a store does not
    // survive reloading: "[a" would be ignored for want of a bracket, and "b]" would then be a
    // syntax error.
    inf.ParseLine("[a\nb]");
    inf.SetString("k", "x\ny\rz");
    EXPECT_EQ(saveBytes(inf, dir), "[a\r\nb]\r\nk=x\r\ny\rz\r\n");
}

TEST(CMelkInfSave, DoesNotChangeTheStore) {
    TempTree dir;
    CMelkInf inf;
    loadBytes(inf, dir, "a=1\n[S]\nb=2\n");
    saveBytes(inf, dir);
    EXPECT_EQ(inf.ItemCount(), 2);
    EXPECT_EQ(inf.SectionCount(), 2);
    EXPECT_EQ(inf.CurrentSection(), 1);
    EXPECT_STREQ(inf.ErrorText(), "");
}

TEST(CMelkInfSave, ReplacesAnExistingFileAndLeavesNoTemporaryFile) {
    TempTree dir;
    CMelkInf inf;
    std::string path = dir / "Kwelt.inf";
    // The old file is far longer than the new text, so a rewrite that did not shorten it would
    // leave a tail of x's behind.
    writeBytes(path, std::string(10000, 'x'));
    ::chmod(path.c_str(), 0640);
    inf.SetString("k", "v");
    ASSERT_TRUE(inf.Save(path.c_str()));
    EXPECT_EQ(readBytes(path), "k=v\r\n");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"Kwelt.inf"});
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also carries. A new
    // file put in the old one's place has a mode of its own, so the old mode must be carried over.
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "saving keeps the file's permissions";
}

// The start folder read-only (mode 555) while Kwelt.inf itself is writable:
// no file can be made beside it, so it is rewritten in place; a folder that
// refuses a new file and holds no Kwelt.inf yet fails with the open message.
// As an ordinary user, since root is not held to the modes.
TEST(CMelkInfSave, ReadOnlyFolderWithAWritableFileIsRewrittenInPlace) {
    // The rows cover a file that grows, one that shrinks and so must be truncated, one that cannot
    // be created, and one whose write fails half way. Rows that name no size limit run with none.
    const struct {
        const char* name;
        std::string old;  // "" for no file
        bool saved;
        rlim_t sizeLimit = RLIM_INFINITY;  // a disk that fills up at this size
    } cases[] = {
        {"Longer", "k=old\r\n", true},
        {"Shorter", std::string(5000, 'x'), true},
        {"NoFileYet", "", false},
        {"DiskFullKeepsTheOldBytes", "k=old\r\n", false, 20},
    };
    for (const auto& c : cases) {
        TempTree dir;
        ::chmod(dir.path().c_str(), 0755);
        const std::string folder = dir / "start";
        ::mkdir(folder.c_str(), 0755);
        const std::string path = folder + "/Kwelt.inf";
        if (!c.old.empty()) {
            writeBytes(path, c.old);
            ::chmod(path.c_str(), 0666);
        }
        ::chmod(folder.c_str(), 0555);
        if (::geteuid() == 0) ::chown(folder.c_str(), 0, 0);
        // The body returns one string, so that both the result of Save and its failure text can be
        // checked outside, where the test again has its own rights to read the folder.
        const std::string answer = kwelt::test::asUnprivileged([&] {
            CMelkInf inf;
            inf.SetString("k", "a value longer than the old one");
            inf.SetString("n", "1");
            // The new text takes 40 bytes, so a limit of 20 stops the write part way, while the
            // old 7 bytes would still fit. SIGXFSZ is ignored because by default it ends the
            // process; ignored, it lets the write fail with an error instead.
            const rlimit limit{c.sizeLimit, c.sizeLimit};
            ::signal(SIGXFSZ, SIG_IGN);
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const bool saved = inf.Save(path.c_str());
            return std::string(saved ? "saved" : "refused: ") + (saved ? "" : inf.ErrorText());
        });
        ::chmod(folder.c_str(), 0755);
        if (c.saved) {
            EXPECT_EQ(answer, "saved") << c.name;
            EXPECT_EQ(readBytes(path), "k=a value longer than the old one\r\nn=1\r\n") << c.name;
        } else if (c.old.empty()) {
            EXPECT_EQ(answer, "refused: " + openMessage(path)) << c.name;
            EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
        } else {
            EXPECT_EQ(answer, "refused: " + kWrite1 + path + kWrite2) << c.name;
            // A rewrite in place has already overwritten part of the file when the limit is hit,
            // so the old bytes must be put back, or the room secured beforehand, for this to hold.
            EXPECT_EQ(readBytes(path), c.old) << c.name;
        }
        // The folder must hold Kwelt.inf or nothing at all. Listing it also shows up any temporary
        // file left behind by a failed attempt.
        const bool present = c.saved || !c.old.empty();
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names,
                  present ? std::vector<std::string>{"Kwelt.inf"} : std::vector<std::string>{})
            << c.name;
    }
}

TEST(CMelkInfSave, IntoAMissingFolderFailsWithTheOpenMessage) {
    TempTree dir;
    CMelkInf inf;
    inf.SetString("k", "v");
    std::string path = dir / "no-such-folder/Kwelt.inf";
    EXPECT_FALSE(inf.Save(path.c_str()));
    EXPECT_EQ(std::string(inf.ErrorText()), openMessage(path));
    // Save does not create missing folders, and its failure leaves nothing in the parent either.
    EXPECT_TRUE(dir.names().empty());
}

TEST(CMelkInfSave, OntoAFolderFailsWithTheOpenMessage) {
    TempTree dir;
    CMelkInf inf;
    EXPECT_FALSE(inf.Save(dir.path().c_str()));
    EXPECT_EQ(std::string(inf.ErrorText()), openMessage(dir.path()));
    EXPECT_FALSE(inf.Save(""));
    EXPECT_EQ(std::string(inf.ErrorText()), openMessage(""));
}

TEST(CMelkInfSave, OntoDevFullFailsWithTheWriteMessage) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full here";
    CMelkInf inf;
    inf.SetString("k", "v");
    // /dev/full can be opened, but writing to it fails as if the disk were full. A text this short
    // may sit in a buffer until it is flushed, so an error on flushing or closing has to count as
    // a failed Save.
    EXPECT_FALSE(inf.Save("/dev/full"));
    EXPECT_EQ(std::string(inf.ErrorText()), kWrite1 + "/dev/full" + kWrite2);
}

// ---- capacities ---------------------------------------------------------------------

std::string itemsFile(int count) {
    std::string file;
    for (int i = 0; i < count; ++i) file += numbered("k", i) + "=v\r\n";
    return file;
}

TEST(CMelkInfCapacity, LoadTakes128ItemsAndStopsAtThe129thAsAtASyntaxError) {
    TempTree dir;
    CMelkInf inf;
    loadBytes(inf, dir, itemsFile(128));
    EXPECT_EQ(inf.ItemCount(), 128);
    EXPECT_STREQ(inf.ErrorText(), "");

    std::string path = loadBytes(inf, dir, itemsFile(130));
    EXPECT_EQ(inf.ItemCount(), 128);
    // Keys are numbered from 0, so k128 is the 129th item and stands in the 129th piece. The 128
    // items before it are kept, and k129 is never read.
    EXPECT_EQ(std::string(inf.ErrorText()), syntaxMessage(path, 129, "k128=v\n"));
    EXPECT_EQ(get(inf, "k127"), "v");
}

TEST(CMelkInfCapacity, LoadTakes127HeadersAndStopsAtThe128th) {
    TempTree dir;
    CMelkInf inf;
    std::string file = "top=1\n";
    for (int i = 1; i <= 127; ++i) file += numbered("[S", i) + "]\n";
    loadBytes(inf, dir, file);
    EXPECT_STREQ(inf.ErrorText(), "");
    EXPECT_EQ(inf.SectionCount(), 128);
    EXPECT_EQ(inf.CurrentSection(), 127);
    EXPECT_STREQ(inf.SectionName(127), "S127");

    std::string path = loadBytes(inf, dir, file + "[S128]\nlate=1\n");
    EXPECT_EQ(inf.SectionCount(), 128);
    EXPECT_EQ(inf.ItemCount(), 1);
    EXPECT_EQ(std::string(inf.ErrorText()), syntaxMessage(path, 129, "[S128]\n"));

    // A store at both limits saves and loads back to the same bytes.
    for (int i = 1; i < 128; ++i) inf.SetString(numbered("k", i).c_str(), "v");
    // The 127 items added above join top to make 128, and they all go into section 127, which the
    // stopped load left current.
    std::string saved = saveBytes(inf, dir);
    CMelkInf again;
    writeBytes(dir / "again.inf", saved);
    ASSERT_TRUE(again.Load((dir / "again.inf").c_str()));
    EXPECT_STREQ(again.ErrorText(), "");
    EXPECT_EQ(again.ItemCount(), 128);
    EXPECT_EQ(saveBytes(again, dir), saved);
}

TEST(CMelkInfCapacity, SetRefusesA129thItemButStillChangesExistingOnes) {
    CMelkInf inf;
    for (int i = 0; i < 128; ++i) inf.SetInt(numbered("k", i).c_str(), i);
    // SetString returns false both when it adds an item and when it refuses one. The item count
    // and the error text are what tell the two apart.
    EXPECT_FALSE(inf.SetString("extra", "x"));
    EXPECT_EQ(inf.ItemCount(), 128);
    EXPECT_EQ(std::string(inf.ErrorText()), kTooMany1 + "extra" + kTooMany2);
    EXPECT_FALSE(inf.SetInt("extra", 1));
    EXPECT_EQ(get(inf, "extra"), "<missing>");
    EXPECT_TRUE(inf.SetString("k5", "changed"));
    EXPECT_EQ(get(inf, "k5"), "changed");
    // A full store makes ParseLine return the same -1 as a syntax error, which is what ends a Load
    // at the limit.
    EXPECT_EQ(inf.ParseLine("more=1\n"), -1);
    EXPECT_EQ(inf.ItemCount(), 128);
}

TEST(CMelkInfCapacity, KeysAndValuesOfMoreThan255BytesAreRefused) {
    TempTree dir;
    CMelkInf inf;
    std::string key255(255, 'k'), key256(256, 'k');
    std::string value255(255, 'v'), value256(256, 'v');
    EXPECT_FALSE(inf.SetString(key255.c_str(), value255.c_str()));
    EXPECT_STREQ(inf.ErrorText(), "");
    EXPECT_EQ(get(inf, key255.c_str()), value255);

    EXPECT_FALSE(inf.SetString(key256.c_str(), "v"));
    EXPECT_EQ(std::string(inf.ErrorText()), kTooLong);
    EXPECT_EQ(inf.ItemCount(), 1);

    inf.ParseLine("[S]\n");
    // The key exists in the unnamed section while [S] is current, so a valid value would have
    // moved it. The length has to be checked before either the section or the value is touched.
    EXPECT_FALSE(inf.SetString(key255.c_str(), value256.c_str()))
        << "a refused change changes nothing";
    EXPECT_EQ(inf.Item(0).section, 0) << "and moves nothing";
    EXPECT_EQ(std::string(inf.Item(0).value), value255);

    EXPECT_FALSE(inf.SetInt(key256.c_str(), 1));
    EXPECT_EQ(inf.ItemCount(), 1);
    std::string expected = key255 + "=" + value255 + "\r\n[S]\r\n";
    EXPECT_EQ(saveBytes(inf, dir), expected);
}

TEST(CMelkInfCapacity, ParseLineRefusesTextsOfMoreThan255Bytes) {
    CMelkInf inf;
    std::string long256(256, 'x');
    EXPECT_EQ(inf.ParseLine(("[" + long256 + "]").c_str()), -1);
    EXPECT_EQ(inf.ParseLine((long256 + "=v").c_str()), -1);
    EXPECT_EQ(inf.ParseLine(("k=" + long256).c_str()), -1);
    // The value is measured up to its line feed, so 255 bytes are accepted here, although the
    // whole string passed in is much longer.
    EXPECT_EQ(inf.ParseLine((std::string("k=") + std::string(255, 'x') + "\n" + long256).c_str()),
              0);
    EXPECT_EQ(inf.ParseLine((std::string("[") + std::string(255, 'x') + "]").c_str()), 0);
    EXPECT_EQ(inf.SectionCount(), 2);
    EXPECT_EQ(inf.ItemCount(), 1);
}

TEST(CMelkInfCapacity, FailureTextsAreCutTo255Bytes) {
    TempTree dir;
    CMelkInf inf;
    std::string key(300, 'k');
    EXPECT_EQ(get(inf, key.c_str()), "<missing>");
    EXPECT_EQ(std::string(inf.ErrorText()), cut255(notFoundMessage(key)));

    // A name of 250 bytes is within the usual limit of 255 for one path component, so the file
    // simply does not exist. With the text in front of it, the message passes 255 bytes and is cut
    // inside the path.
    std::string path = dir.path() + std::string("/") + std::string(250, 'p');
    EXPECT_FALSE(inf.Load(path.c_str()));
    EXPECT_EQ(std::string(inf.ErrorText()), cut255(openMessage(path)));
    EXPECT_EQ(std::strlen(inf.ErrorText()), 255u);
}

// ---- against an independent model, on generated files ------------------------------

// The store's rules written out as plainly as possible over std::string, with our choice
// at the capacities (stop as at a syntax error).
struct Model {
    struct Item {
        int section;
        std::string key, value;
    };
    // The vector starts with one empty name, so index 0 is the unnamed section and header names
    // begin at 1, matching the store's numbering.
    std::vector<std::string> names{""};
    std::vector<Item> items;
    int current = 0;
    std::string error;

    // The order of the tests decides the result. The bracket comes first, so "[a=b" is ignored
    // rather than taken as an item, and the equals sign comes before the semicolon, so ";a=b" is
    // an item. There is no check for 255 bytes, because load passes pieces of at most 254.
    int parse(const std::string& piece) {
        std::string s = piece.substr(0, piece.find('\0'));
        if (!s.empty() && s[0] == '[') {
            auto close = s.find(']');
            if (close == std::string::npos) return 1;
            if (names.size() >= 128) return -1;
            names.push_back(s.substr(1, close - 1));
            current = static_cast<int>(names.size()) - 1;
            return 0;
        }
        auto equals = s.find('=');
        if (equals != std::string::npos) {
            if (items.size() >= 128) return -1;
            std::string rest = s.substr(equals + 1);
            items.push_back({current, s.substr(0, equals), rest.substr(0, rest.find('\n'))});
            return 0;
        }
        // A piece that begins with a NUL is empty once cut, and it counts as a syntax error rather
        // than as an empty line.
        if (s.empty()) return -1;
        if (s[0] == '\n') return 1;
        if (s[0] == ';') return 0;
        return -1;
    }

    // Filtering comes before splitting, so carriage returns use up no room in a piece, and nothing
    // after a Ctrl-Z is ever counted. The path is needed only for the error text.
    void load(const std::string& bytes, const std::string& path) {
        std::string data;
        for (char c : bytes) {
            if (c == '\x1a') break;
            if (c != '\r') data += c;
        }
        std::size_t pos = 0;
        long long line = 0;
        while (pos < data.size()) {
            std::size_t lineFeed = data.find('\n', pos);
            std::size_t end = lineFeed == std::string::npos ? data.size() : lineFeed + 1;
            // A piece ends after its line feed, after 254 bytes or at the end of the data,
            // whichever is first. A line of exactly 254 bytes therefore gives two pieces, the
            // second being just the line feed, and both count towards the line number.
            end = std::min({end, pos + 254, data.size()});
            std::string piece = data.substr(pos, end - pos);
            pos = end;
            ++line;
            // Only -1 ends the load. Ignored pieces, with result 1, have been counted already, so
            // a later error still gives the right number.
            if (parse(piece) == -1) {
                error = cut255(syntaxMessage(path, line, piece.substr(0, piece.find('\0'))));
                return;
            }
        }
    }

    std::string save() const {
        std::string out;
        auto text = [&out](const std::string& t) {
            for (char c : t) {
                if (c == '\n') out += '\r';
                out += c;
            }
        };
        // Going through the sections outside and all items inside groups moved items under their
        // present section while keeping list order. Index 0 gets no header line, which puts its
        // items at the top of the file.
        for (std::size_t s = 0; s < names.size(); ++s) {
            if (s > 0) text("[" + names[s] + "]\n");
            for (const auto& item : items)
                if (item.section == static_cast<int>(s)) text(item.key + "=" + item.value + "\n");
        }
        return out;
    }
};

// The make-up of a generated settings file: its number of lines and the share of
// them, in percent, made of random parts (which mostly end the load with a
// syntax error), of items and of headers; the rest are comments, long lines and
// empty lines.
struct Mix {
    int lines, noise, items, headers;
};

std::string randomFile(std::mt19937& rng, const Mix& mix) {
    static const std::vector<std::string> kParts = {"[",
                                                    "]",
                                                    "=",
                                                    ";",
                                                    "\n",
                                                    "\r\n",
                                                    "\r",
                                                    " ",
                                                    "a",
                                                    "key",
                                                    "value",
                                                    "[Sec]",
                                                    "x=y",
                                                    ";c",
                                                    "\t",
                                                    "\x82\xa0",
                                                    std::string(1, '\0'),
                                                    "\x1a",
                                                    "-12",
                                                    "\x5d"};
    // The percentage picks the kind of line, and the length reaches 700, enough for a long line to
    // spread over three pieces.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(kParts.size()) - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> length(0, 700);
    std::string file;
    for (int i = 0; i < mix.lines; ++i) {
        int k = percent(rng);
        // Each share is taken off k in turn, and the first to make it negative wins. With shares
        // of 30, 30 and 20, a draw of 45 becomes 15 after noise and -15 after items, so the line
        // is an item. What is left over after the headers chooses among the last kinds.
        if ((k -= mix.noise) < 0) {
            int n = 1 + pick(rng) % 6;
            for (int j = 0; j < n; ++j) {
                const std::string& part = kParts[static_cast<std::size_t>(pick(rng))];
                // A Ctrl-Z hides the rest of the file from the load, so nine in ten are dropped.
                // The skipped part is not replaced, which can leave the line shorter or empty.
                if (part == "\x1a" && percent(rng) < 90) continue;  // keep most files going
                file += part;
            }
        } else if ((k -= mix.items) < 0) {
            file += numbered("k", i) + numbered("=v", i);
        } else if ((k -= mix.headers) < 0) {
            file += numbered("[s", i) + "]";
        } else if (k % 4 == 0) {  // a comment that fits one piece
            file +=
                std::string(";") + std::string(static_cast<std::size_t>(length(rng) % 254), 'c');
        } else if (k % 4 == 1 && mix.items > 0) {  // a long line, an item in every piece
            // Nothing but equals signs follows the key, so wherever the line is split, each piece
            // has one and is taken as an item. This fills the item limit quickly without a syntax
            // error.
            file += std::string("k=") + std::string(static_cast<std::size_t>(length(rng)), '=');
        } else if (k % 4 == 2 && mix.noise > 0) {  // a long comment: a syntax error after 254 bytes
            // Only mixes with noise get these lines, since they would otherwise end the load of
            // files meant to run on to the capacity limits.
            file += std::string(";") + std::string(static_cast<std::size_t>(length(rng)), 'c');
        } else {
            // an empty line
        }
        // Of the line ends, 70 in 100 are CR LF, 25 a line feed and 5 a lone carriage return. The
        // last is dropped on loading, so that line runs into the next one and may become a longer
        // piece or one of another kind.
        int end = percent(rng);
        file += end < 70 ? "\r\n" : end < 95 ? "\n" : "\r";
    }
    return file;
}

TEST(CMelkInfModel, GeneratedFilesLoadAndSaveAsTheModelSays) {
    TempTree dir;
    // The fixed seed gives the same files on each run with the same standard library, so a failing
    // round can be repeated. The distributions may differ between libraries, and so may the files.
    std::mt19937 rng(20240404);
    std::string path = dir / "Kwelt.inf";
    for (int round = 0; round < 1500; ++round) {
        // Noisy files, clean ones, and clean ones that reach the item or section limit.
        static const Mix kMixes[] = {
            {60, 30, 30, 20}, {50, 0, 40, 20}, {600, 0, 40, 20}, {400, 0, 2, 60}};
        std::string bytes = randomFile(rng, kMixes[round % 4]);
        // The 9000 semicolons split into 36 pieces, each starting with a semicolon and so taken as
        // a comment. The load goes on past them, and piece numbers in later errors are 36 higher.
        if (round % 50 == 0) bytes = std::string(9000, ';') + "\n" + bytes;  // past a read block
        writeBytes(path, bytes);
        CMelkInf inf;
        ASSERT_TRUE(inf.Load(path.c_str()));
        Model model;
        model.load(bytes, path);
        // The round number is attached to every failure reported from here to the end of the
        // round, which is needed to find the file again, as the assertions themselves show only
        // values.
        SCOPED_TRACE(numbered("round ", round));
        ASSERT_EQ(std::string(inf.ErrorText()), model.error);
        ASSERT_EQ(inf.ItemCount(), static_cast<int>(model.items.size()));
        ASSERT_EQ(inf.SectionCount(), static_cast<int>(model.names.size()));
        ASSERT_EQ(inf.CurrentSection(), model.current);
        // The comparison starts at 1 because section 0 has no header. The counts were asserted
        // equal just before, so the indexes used here and in the item loop exist in the model too.
        for (int s = 1; s < inf.SectionCount(); ++s)
            ASSERT_EQ(std::string(inf.SectionName(s)), model.names[static_cast<std::size_t>(s)]);
        for (int i = 0; i < inf.ItemCount(); ++i) {
            const auto& want = model.items[static_cast<std::size_t>(i)];
            ASSERT_EQ(inf.Item(i).section, want.section);
            ASSERT_EQ(std::string(inf.Item(i).key), want.key);
            ASSERT_EQ(std::string(inf.Item(i).value), want.value);
        }
        if (round % 20 == 0) {
            std::string out = dir / "out.inf";
            ASSERT_TRUE(inf.Save(out.c_str()));
            ASSERT_EQ(readBytes(out), model.save());
        }
    }
}

}  // namespace
