/*
 * Checks a folder search that takes one string, a folder and a name mask joined by a slash, and
 * returns entries in a fixed order. The mask matcher is first tested alone through a table of
 * names. The searches then run on real files, folders, links and FIFOs made in a temporary tree,
 * and the tests compare the names, attribute words, flags and folder identity that come back. Most
 * go through small helpers that make a new search and reduce its result to a list of names, so
 * order is checked along with content. Where permissions matter, the search runs without root's
 * rights.
 */
#include "platform/directory_search.h"

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/unprivileged.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kwelt::platform {
namespace {

namespace fs = std::filesystem;

using kwelt::test::TempTree;

// Keeps the order of the entries and any duplicates, so comparing this list with an expected one
// also checks the sorting.
std::vector<std::string> names(const SearchResult& result) {
    std::vector<std::string> out;
    for (const auto& entry : result.entries) out.push_back(entry.name);
    return out;
}

// Drops the opened flag: a folder that could not be read and a folder without a match both give an
// empty list here. Tests that must tell them apart call search themselves.
std::vector<std::string> searchNames(const std::string& pattern, std::uint32_t accepted,
                                     AttributeDetail detail = AttributeDetail::full) {
    const auto search = makeDirectorySearch();
    SearchResult result;
    search->search(pattern, accepted, detail, result);
    return names(result);
}

using kwelt::test::asUnprivileged;

// Puts a bar behind each name, so an empty list gives "" and the names "." and "x.c" give
// ".|x.c|". The whole list then leaves asUnprivileged as one string.
std::string joined(const std::vector<std::string>& list) {
    std::string out;
    for (const auto& item : list) out += item + "|";
    return out;
}

// ---- name matching ----------------------------------------------------------

struct MatchCase {
    const char* name;
    std::string pattern;
    std::string entry;
    bool matches;
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name when a case fails,
// instead of dumping the bytes of the struct.
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class NameMatchTest : public testing::TestWithParam<MatchCase> {};

TEST_P(NameMatchTest, MatchesAsWindowsDoes) {
    EXPECT_EQ(matchesNamePattern(GetParam().pattern, GetParam().entry), GetParam().matches);
}

// A mask must use up the whole name: "a*b*c" fits "axxbyybzzc" with the stars taking "xx" and
// "yybzz", while "axxbyybzz" has no c to end on. The stray byte rows show why one star is not
// enough to retry. In "*\xe3*\xab" the lead byte could meet the first character of the name, but
// the second star would then step over the last character (E3 83 AB) as a whole and miss its AB.
// Only when the first star moves on to that last E3 are 83 and AB left as single bytes.
const MatchCase kMatchCases[] = {
    {"StarMatchesExtension", "*.c", "main.c", true},
    {"ExtensionIgnoresCase", "*.c", "MAIN.C", true},
    {"PatternCaseIgnored", "*.CPP", "a.cpp", true},
    {"LongerExtensionIsNoMatch", "*.c", "main.cpp", false},
    {"ShorterExtensionIsNoMatch", "*.cpp", "main.c", false},
    {"StarMatchesNothingToo", "*.c", ".c", true},
    {"StarDotStarMatchesNameWithoutDot", "*.*", "Makefile", true},
    {"StarDotStarMatchesDot", "*.*", ".", true},
    {"StarDotStarMatchesDotDot", "*.*", "..", true},
    {"StarMatchesDot", "*", ".", true},
    {"StarDotCMissesDotDot", "*.c", "..", false},
    {"DotStarMatchesHiddenName", ".*", ".git", true},
    {"QuestionMarkIsOneCharacter", "?.c", "a.c", true},
    {"QuestionMarkIsNotZeroCharacters", "?.c", ".c", false},
    {"QuestionMarkIsNotTwoCharacters", "?.c", "ab.c", false},
    {"QuestionMarkTakesWholeJapaneseCharacter", "?.c", "日.c", true},
    {"TwoQuestionMarksAreNotOneJapaneseCharacter", "??.c", "日.c", false},
    // Names that are not valid UTF-8: a lead byte takes the continuation
    // bytes behind it, any other byte is a character by itself.
    {"QuestionMarkTakesOverlongSequence", "?.c", "\xe0\x80\x80.c", true},
    {"QuestionMarkTakesLoneByte", "??.c", "\xc3(.c", true},
    {"QuestionMarkTakesCutSequenceByteByByte", "??.c", "\xe6\x97.c", true},
    {"QuestionMarkNotACutSequence", "?.c", "\xe6\x97.c", false},
    {"StarNeverSplitsACharacter", "*\xa5.c", "\xe6\x97\xa5.c", false},
    {"StarStepsOverACutSequenceByteByByte", "*\x97.c", "\xe6\x97.c", true},
    // A mask that is not UTF-8 itself: its stray lead byte is a byte like any
    // other and meets the same byte at the start of a character.
    {"LoneLeadByteOfAMaskMeetsTheSameByte", "*\xc3*", "x\xc3\xa9a", true},
    {"LoneLeadByteOfAMaskNeedsThatByte", "*\xc3*", "xa", false},
    {"EarlierStarFindsTheMatchOfAStrayByte", "*\xe3*\xab", "ファイル", true},
    {"EveryStarTriedWhenTheMaskCutsACharacter", "*\xe3*\x83\xab", "ファイル", true},
    {"MaskThatCutsACharacterStillNeedsItsBytes", "*\xe3*\x83\xab", "ファイ", false},
    {"JapaneseLiteral", "日本*.h", "日本語.h", true},
    {"NonAsciiHasNoCaseFolding", "É.c", "é.c", false},
    {"StarBacktracks", "a*b*c", "axxbyybzzc", true},
    {"StarBacktracksToFailure", "a*b*c", "axxbyybzz", false},
    {"StarBeforeQuestionMark", "*?", "日", true},
    {"BlankAndCommaAreLiteral", "with blank,*.c", "WITH BLANK,1.c", true},
    {"EmptyPatternMatchesNothing", "", "a", false},
    {"EndingLongerThanTheName", "*.cpp", "pp", false},
    {"EndingBehindABrokenCharacter", "*.c", "\xE3\x81.c", true},
    {"EndingWithAJapaneseCharacter", "*語.h", "日本語.h", true},
    {"EndingIsTheWholeName", "*.h", ".H", true},
};

// The name of a row becomes part of the test's name, so it has to be unique in the table and made
// of ASCII letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, NameMatchTest, testing::ValuesIn(kMatchCases),
                         [](const testing::TestParamInfo<MatchCase>& row) {
                             return std::string(row.param.name);
                         });

// ---- entries and their order -----------------------------------------------

TEST(DirectorySearchTest, ListsDotEntriesFirstThenNamesUpperCasedTiesByBytes) {
    TempTree t;
    for (const char* name : {"b.c", "A.c", "a.c", "_x.c", "Zeta.h", "日本.c", "with blank.c",
                             "com,ma.c", "quo\"te.c", ".hidden"}) {
        t.file(name);
    }
    t.folder("lib");
    // Each neighbour pins one part of the order. "A.c" and "a.c" are equal once upper-cased, so
    // their bytes decide, 0x41 before 0x61. "_" (0x5F) lies between "Z" (0x5A) and "z" (0x7A), so
    // "_x.c" behind "Zeta.h" shows that names are folded to upper case, not lower. The Japanese
    // name starts with 0xE6 and comes last only if bytes are compared as unsigned.
    EXPECT_EQ(
        searchNames(t.path() + "/*", kAcceptAll),
        (std::vector<std::string>{".", "..", ".hidden", "A.c", "a.c", "b.c", "com,ma.c", "lib",
                                  "quo\"te.c", "with blank.c", "Zeta.h", "_x.c", "日本.c"}));
}

TEST(DirectorySearchTest, NamePatternSelectsByName) {
    TempTree t;
    for (const char* name : {"main.c", "UTIL.C", "main.cpp", "notes.txt"}) t.file(name);
    EXPECT_EQ(searchNames(t.path() + "/*.c", kAcceptAll),
              (std::vector<std::string>{"main.c", "UTIL.C"}));
    // "UTIL.C" comes last because N sorts before U once case is folded; by plain bytes it would
    // come ahead of "main.c".
    EXPECT_EQ(searchNames(t.path() + "/*.*", kAcceptAll),
              (std::vector<std::string>{".", "..", "main.c", "main.cpp", "notes.txt", "UTIL.C"}));
}

TEST(DirectorySearchTest, RootHasNoDotEntries) {
    for (const char* pattern : {"//*", "/*"}) {
        SCOPED_TRACE(pattern);
        const auto search = makeDirectorySearch();
        const SearchResult result = search->search(pattern, kAcceptAll);
        // Without this check a root that failed to open would pass, since the loop below would
        // have no entries to look at.
        EXPECT_TRUE(result.opened);
        for (const auto& entry : result.entries) {
            EXPECT_NE(entry.name, ".");
            EXPECT_NE(entry.name, "..");
        }
    }
}

// ---- attributes and accepted sets --------------------------------------------

class AttributeTest : public testing::Test {
protected:
    void SetUp() override {
        t.file("plain.c");
        t.file("locked.c");
        // No write bit is left for anyone, which is what the read-only attribute is expected from.
        fs::permissions(t / "locked.c", fs::perms(0444));
        t.file(".hidden.c");
        t.folder("lib");
        t.folder(".git");
        t.fifo("pipe.c");
        t.link("to-lib", "lib");
        t.link("to-plain.c", "plain.c");
        // Its target is not created, so following the link fails while the entry itself is still
        // listed.
        t.link("dangling.c", "missing.c");
        // The leading dot belongs to the link and the folder type to its target, so this entry
        // shows that the two are combined.
        t.link(".hidden-link", "lib");
    }

    // GoogleTest makes a new fixture object for each test, so each one starts with its own tree.
    TempTree t;
};

TEST_F(AttributeTest, WordComesFromStatWithLinksFollowed) {
    const auto search = makeDirectorySearch();
    const SearchResult result = search->search(t.path() + "/*", kAcceptAll);
    std::vector<std::pair<std::string, std::uint32_t>> got;
    for (const auto& entry : result.entries) got.emplace_back(entry.name, entry.attributes);
    // The type comes from the target: "to-lib" has the same word as "lib". What is neither a
    // folder nor a regular file, such as the FIFO, is a system entry, and so is a link whose
    // target is gone. A leading dot adds the hidden bit, except for "." and "..", which are plain
    // folders.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::uint32_t>>{
                       {".", kAttrFolder},
                       {"..", kAttrFolder},
                       {".git", kAttrFolder | kAttrHidden},
                       {".hidden-link", kAttrFolder | kAttrHidden},
                       {".hidden.c", kAttrArchive | kAttrHidden},
                       {"dangling.c", kAttrSystem},
                       {"lib", kAttrFolder},
                       {"locked.c", kAttrArchive | kAttrReadOnly},
                       {"pipe.c", kAttrSystem},
                       {"plain.c", kAttrArchive},
                       {"to-lib", kAttrFolder},
                       {"to-plain.c", kAttrArchive},
                   }));
}

TEST_F(AttributeTest, FolderSetLeavesOutHiddenAndSystemEntries) {
    // The set says what is let through, not what is required: plain files stay in although the set
    // is named for folders, and so does the read-only "locked.c".
    EXPECT_EQ(searchNames(t.path() + "/*", kAcceptFolders),
              (std::vector<std::string>{".", "..", "lib", "locked.c", "plain.c", "to-lib",
                                        "to-plain.c"}));
}

// Skipping the stat calls must never change which entries a search returns.
TEST_F(AttributeTest, SelectionOnlyReturnsTheSameEntries) {
    for (std::uint32_t accepted : {kAcceptFolders, kAcceptAll, 0u, kAttrHidden, kAttrSystem}) {
        // "?*" needs at least one character and so selects the same names as "*"; "*.c" narrows
        // the search to names that include links, a FIFO and a hidden file.
        for (const char* namePattern : {"*", "*.c", "*.*", "?*"}) {
            SCOPED_TRACE(std::to_string(accepted) + " " + namePattern);
            const std::string pattern = t.path() + "/" + namePattern;
            // Only names and their order are held equal. The attribute words may differ between
            // the two levels of detail and are not compared.
            EXPECT_EQ(searchNames(pattern, accepted, AttributeDetail::selectionOnly),
                      searchNames(pattern, accepted, AttributeDetail::full));
        }
    }
}

// Walkers skip the descent below an entry marked as no folder, so a folder
// (or a link to one) must never be marked so.
TEST_F(AttributeTest, OnlyNonFoldersAreMarkedAsNoFolder) {
    for (std::uint32_t accepted : {kAcceptFolders, kAcceptAll}) {
        for (AttributeDetail detail : {AttributeDetail::full, AttributeDetail::selectionOnly}) {
            const auto search = makeDirectorySearch();
            SearchResult result;
            search->search(t.path() + "/*", accepted, detail, result);
            for (const auto& entry : result.entries) {
                SCOPED_TRACE(std::to_string(accepted) + " " + entry.name);
                std::error_code ignored;
                // This follows links, so "to-lib" counts as a folder here. The error code overload
                // keeps the dangling link from throwing; it just counts as no folder.
                if (fs::is_directory(t / entry.name, ignored)) {
                    // The check goes one way only: an entry that is no folder may still be marked
                    // as a possible one, which costs a walker a needless try but loses nothing.
                    EXPECT_TRUE(entry.mayBeFolder);
                }
            }
        }
    }
    const auto search = makeDirectorySearch();
    SearchResult result;
    // A flag that is true for everything would pass the loop above, so one plain file must be
    // marked as no folder.
    search->search(t.path() + "/plain.c", kAcceptFolders, AttributeDetail::selectionOnly, result);
    ASSERT_EQ(result.entries.size(), 1u);
    EXPECT_FALSE(result.entries[0].mayBeFolder);  // known from the entry type alone
}

// A walker that must not enter folders through links learns it from the
// entry; the followed attribute word cannot tell a link from its target.
TEST_F(AttributeTest, LinksAreMarkedAsLinksWhateverTheyLeadTo) {
    for (std::uint32_t accepted : {kAcceptFolders, kAcceptAll}) {
        for (AttributeDetail detail : {AttributeDetail::full, AttributeDetail::selectionOnly}) {
            const auto search = makeDirectorySearch();
            SearchResult result;
            search->search(t.path() + "/*", accepted, detail, result);
            std::vector<std::string> links;
            for (const auto& entry : result.entries)
                if (entry.isLink) links.push_back(entry.name);
            // With the folder set, ".hidden-link" is left out as hidden and "dangling.c" as a
            // system entry, so only two of the four links come back to be checked.
            const std::vector<std::string> expected =
                accepted == kAcceptAll
                    ? std::vector<std::string>{".hidden-link", "dangling.c", "to-lib", "to-plain.c"}
                    : std::vector<std::string>{"to-lib", "to-plain.c"};
            EXPECT_EQ(links, expected) << accepted << " " << static_cast<int>(detail);
        }
    }
}

// A reader opens an entry marked as a regular file without looking at it
// first, so a link (whatever it leads to), a FIFO or a folder never is one.
TEST_F(AttributeTest, OnlyRegularFilesThemselvesAreMarkedRegular) {
    for (AttributeDetail detail : {AttributeDetail::full, AttributeDetail::selectionOnly}) {
        const auto search = makeDirectorySearch();
        SearchResult result;
        search->search(t.path() + "/*", kAcceptAll, detail, result);
        std::vector<std::string> regular;
        for (const auto& entry : result.entries)
            if (entry.regularFile) regular.push_back(entry.name);
        // "to-plain.c" has the same attribute word as "plain.c" and is still missing here, so a
        // reader has to go by this flag and not by the word.
        EXPECT_EQ(regular, (std::vector<std::string>{".hidden.c", "locked.c", "plain.c"}))
            << static_cast<int>(detail);
    }
}

TEST_F(AttributeTest, ExcludingFoldersLeavesFilesOnly) {
    // One folder, hidden or system bit outside the set is enough to drop an entry: ".hidden-link"
    // is both hidden and a folder, and goes although hidden entries are accepted. Archive and
    // read-only bits do not count, so "locked.c" stays.
    EXPECT_EQ(searchNames(t.path() + "/*", kAttrHidden | kAttrSystem),
              (std::vector<std::string>{".hidden.c", "dangling.c", "locked.c", "pipe.c", "plain.c",
                                        "to-plain.c"}));
}

// ---- folders that give nothing -----------------------------------------------

struct RefusedCase {
    const char* name;
    std::string relativePattern;  // below the temp folder; "" for none
    // Taken as it stands when not empty; otherwise the relative pattern is put below the temporary
    // folder. Each row fills just one of the two.
    std::string absolutePattern;
};

TEST(DirectorySearchTest, RefusedPatternsGiveNoEntry) {
    TempTree t;
    t.file("plain.c");
    t.folder("lib");
    // Gives the refused patterns that lead to "lib" something to find, so a search that read the
    // folder after all would show up.
    t.file("lib/x.c");
    // The run of letters alone is PATH_MAX long, so the pattern is over the limit however short
    // the temporary path is.
    const std::string longPattern = t.path() + "/" + std::string(PATH_MAX, 'a') + "/*";
    // Handed to a system call as a C string, the folder of the NUL row would end at "lib", which
    // exists, and the wrong folder would be read. The NUL is added as a one-character string
    // because a plain literal would be cut off at it.
    const RefusedCase cases[] = {
        {"MissingFolder", "missing/*", ""},
        {"FileTakenAsFolder", "plain.c/*", ""},
        {"EmptyNamePattern", "lib/", ""},
        {"PatternLongerThanTheSystemAllows", "", longPattern},
        {"NulInsidePattern", "", t.path() + "/lib" + std::string(1, '\0') + "/x/*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto search = makeDirectorySearch();
        const std::string pattern =
            c.absolutePattern.empty() ? t / c.relativePattern : c.absolutePattern;
        const SearchResult result = search->search(pattern, kAcceptAll);
        // This holds for the empty name pattern too, although its folder exists and can be read.
        EXPECT_FALSE(result.opened);
        EXPECT_TRUE(result.entries.empty());
    }
}

TEST(DirectorySearchTest, UnreadableFolderGivesNoEntry) {
    TempTree t;
    t.folder("closed");
    t.file("closed/x.c");
    fs::permissions(t / "closed", fs::perms(0));
    const std::string pattern = t / "closed/*";
    // Mode 0 does not stop root from reading the folder, so the search has to run without root's
    // rights for the refusal to show.
    EXPECT_EQ(asUnprivileged([&] { return joined(searchNames(pattern, kAcceptAll)); }), "");
}

// A folder that may be listed but not searched: every stat in it fails, so
// each entry is a system entry, whatever readdir says its type is.
TEST(DirectorySearchTest, ListableButUnsearchableFolderHasOnlySystemEntries) {
    TempTree t;
    t.folder("listonly/sub");
    t.file("listonly/x.c");
    // Read without execute permission lets the names be listed but not looked up. It is set last,
    // because an owner who is not root could no longer create files in the folder afterwards.
    fs::permissions(t / "listonly", fs::perms(0444));
    const std::string pattern = t / "listonly/*";
    EXPECT_EQ(asUnprivileged([&] { return joined(searchNames(pattern, kAcceptAll)); }),
              ".|..|sub|x.c|");
    EXPECT_EQ(asUnprivileged([&] { return joined(searchNames(pattern, kAcceptFolders)); }), "");
    EXPECT_EQ(
        asUnprivileged([&] {
            // The entry types alone would let "sub" and "x.c" through as a folder and a file. The
            // quicker search must still arrive at the same empty result as the full one.
            return joined(searchNames(pattern, kAcceptFolders, AttributeDetail::selectionOnly));
        }),
        "");
}

// ---- which folder was read ----------------------------------------------------

TEST(DirectorySearchTest, FolderReachedThroughLinkHasTheSameIdentity) {
    TempTree t;
    t.folder("lib");
    t.folder("other");
    t.link("alias", "lib");
    // One search object serves all three calls, so a result must not depend on the folder read
    // before it.
    const auto search = makeDirectorySearch();
    const SearchResult direct = search->search(t / "lib/*", kAcceptAll);
    const SearchResult linked = search->search(t / "alias/*", kAcceptAll);
    const SearchResult other = search->search(t / "other/*", kAcceptAll);
    // Results that were not opened could carry equal identities and make the comparison below pass
    // for nothing.
    ASSERT_TRUE(direct.opened && linked.opened && other.opened);
    EXPECT_EQ(direct.folder, linked.folder);
    // An identity that is the same for every folder would satisfy the check above; this one rules
    // that out.
    EXPECT_NE(direct.folder, other.folder);
}

}  // namespace
}  // namespace kwelt::platform
