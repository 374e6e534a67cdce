// A report records itself: what it was made with (masks, subfolders,
// exclusions, tracked files only, renames), the program and the time of the
// report, in the table, JSON and the workbook's summary; a diff's old, new
// and growth totals; and one commit shows one time, the reader's local time
// with its offset, in every output of a diff and a history. The CSV of a
// count stays its table.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "run_kwelt_count.h"
#include "support/files.h"

namespace {

using kwelt::test::Outcome;
using kwelt::test::readAll;
using kwelt::test::shellQuote;
using kwelt::test::TempTree;

// 2025-12-16 08:37:24 in Tokyo.
constexpr const char* kReportTime = "1765841844";

class ReportRecords : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.folder("old/sub");
        dir_.folder("new/sub");
        dir_.folder("old/third_party");
        dir_.folder("new/third_party");
        dir_.file("old/a.c", "int a;\nint b;\n");
        dir_.file("new/a.c", "/*\nint a;\nint b;\n");  // unchanged lines turned comment
        dir_.file("old/sub/s.c", "int s;\n");
        dir_.file("new/sub/s.c", "int s;\n\n");
        dir_.file("old/third_party/t.c", "int t;\n");
        dir_.file("new/third_party/t.c", "int t;\nint u;\n#define V\n");
        dir_.file("new/n.h", "#pragma once\n// n\n");
    }
    // kwelt-count in `cwd` (the fixture's folder when empty) in Tokyo's zone,
    // the report's time fixed unless `epoch` says otherwise.
    Outcome run(const std::vector<std::string>& args, const std::string& cwd = "",
                const std::string& epoch = kReportTime) {
        return kwelt::test::runKweltCountIn(cwd.empty() ? dir_.path() : cwd, args, dir_.path(),
                                            "TZ=Asia/Tokyo SOURCE_DATE_EPOCH=" + shellQuote(epoch));
    }
    // A two-commit repository, the second committed at 2024-11-06 08:05:56
    // +0100 (16:05:56 in Tokyo); its id.
    std::string repository() {
        const std::string repo = dir_.folder("repo");
        auto commit = [&](const std::string& date, const std::string& message) {
            return kwelt::test::gitIn(repo, "add -A && GIT_COMMITTER_DATE='" + date +
                                                "' GIT_AUTHOR_DATE='" + date +
                                                "' git -c user.name=t -c user.email=t@t commit "
                                                "-qm " +
                                                message);
        };
        EXPECT_EQ(kwelt::test::gitIn(repo, "init -q ."), 0);
        dir_.file("repo/a.c", "int a;\n");
        EXPECT_EQ(commit("2024-10-01 12:00:00 +0100", "one"), 0);
        dir_.file("repo/a.c", "int a;\nint b;\n");
        EXPECT_EQ(commit("2024-11-06 08:05:56 +0100", "two"), 0);
        EXPECT_EQ(std::system(("cd " + shellQuote(repo) + " && git rev-parse HEAD >" +
                               shellQuote(dir_ / "head"))
                                  .c_str()),
                  0);
        std::string id = readAll(dir_ / "head");
        while (!id.empty() && id.back() == '\n') id.pop_back();
        return id;
    }
    // The lines of `text` that start with `label` followed by spaces (the
    // table format's row of that label).
    static std::string tableRow(const std::string& text, const std::string& label) {
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end - at);
            if (line.rfind(label + " ", 0) == 0) return line;
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return "";
    }
    // A row's cells after its label, single spaces between them.
    static std::string cellsOf(const std::string& row) {
        std::string out;
        bool gap = false;
        for (char c : row) {
            if (c == ' ') {
                gap = true;
                continue;
            }
            if (gap && !out.empty()) out += ' ';
            gap = false;
            out += c;
        }
        return out;
    }

    TempTree dir_{"kwelt-cli-records"};
};

// Each choice that selects files is stated, as given, in the summary of a
// diff's table and in its JSON.
TEST_F(ReportRecords, TheChoicesOfADiffAreStated) {
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> rows;  // the table's rows, cells single-spaced
        std::string json;               // the JSON's "report" object
    };
    const std::string masks =
        "*.c;*.cc;*.cpp;*.cxx;*.c++;*.h;*.hh;*.hpp;*.hxx;*.h++;*.inl;*.ipp;*.tcc";
    const std::vector<Case> cases = {
        {{},
         {"マスク " + masks, "サブフォルダ 含む", "除外 なし", "追跡ファイルのみ いいえ",
          "移動の追跡 する", "作成日時 2025/12/16 08:37:24 +09:00"},
         "{\"masks\": \"" + masks +
             "\", \"subfolders\": true, \"exclusions\": [], \"tracked_only\": false, "
             "\"renames\": true, \"program\": \"Kwelt-Strandel " KWELT_DISPLAY_VERSION
             " (" KWELT_VERSION ")\", \"time\": \"2025-12-16T08:37:24+09:00\"}"},
        {{"--mask", "*.c", "--exclude", "third_party/", "--exclude", "gen", "--no-renames"},
         {"マスク *.c", "サブフォルダ 含む", "除外 third_party/; gen", "移動の追跡 しない"},
         "{\"masks\": \"*.c\", \"subfolders\": true, \"exclusions\": [\"third_party/\", "
         "\"gen\"], \"tracked_only\": false, \"renames\": false, \"program\": "
         "\"Kwelt-Strandel " KWELT_DISPLAY_VERSION " (" KWELT_VERSION
         ")\", \"time\": \"2025-12-16T08:37:24+09:00\"}"},
        {{"--no-recursive", "--mask", "*.h"},
         {"マスク *.h", "サブフォルダ 含まない", "除外 なし"},
         "{\"masks\": \"*.h\", \"subfolders\": false, \"exclusions\": [], \"tracked_only\": false, "
         "\"renames\": true, \"program\": \"Kwelt-Strandel " KWELT_DISPLAY_VERSION
         " (" KWELT_VERSION ")\", \"time\": \"2025-12-16T08:37:24+09:00\"}"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--diff", "--summary", "-f", "table"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"old", "new"});
        const Outcome table = run(args);
        EXPECT_EQ(table.status, 0) << table.err;
        for (const std::string& row : c.rows) {
            const std::string label = row.substr(0, row.find(' '));
            EXPECT_EQ(cellsOf(tableRow(table.out, label)), row) << table.out;
        }
        EXPECT_EQ(cellsOf(tableRow(table.out, "プログラム")),
                  "プログラム Kwelt-Strandel " KWELT_DISPLAY_VERSION " (" KWELT_VERSION ")");
        args[3] = "json";
        const Outcome json = run(args);
        EXPECT_EQ(json.status, 0) << json.err;
        EXPECT_NE(json.out.find("\n  \"report\": " + c.json + ",\n"), std::string::npos)
            << json.out;
        EXPECT_NE(json.out.find("{\n  \"schema\": 2,\n"), std::string::npos) << json.out;
    }
}

// The old and new totals are what a count of each version gives, class by
// class (a line keeps the class it has in its version), and the growth is
// their difference; in the table, the JSON and the workbook's 集計 sheet.
TEST_F(ReportRecords, OldNewAndGrowthAreTheCountsOfEachVersion) {
    auto countOf = [&](const std::string& folder) {
        const Outcome o = run({"--summary", "-f", "csv", folder});
        EXPECT_EQ(o.status, 0) << o.err;
        // ",ファイル数,全行数,...\n合計,F,T,E,C,M,B\n": the five counts.
        const std::string last = o.out.substr(o.out.find("\n合計,") + 8);
        return last.substr(last.find(',') + 1, last.find('\n') - last.find(',') - 1);
    };
    const std::string oldCounts = countOf("old");
    const std::string newCounts = countOf("new");
    EXPECT_EQ(oldCounts, "4,4,0,0,0");
    EXPECT_EQ(newCounts, "10,3,4,2,1");

    const Outcome csv = run({"--diff", "--summary", "-f", "csv", "old", "new"});
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_NE(csv.out.find("\n合計,全行数,実効行数,コメント行数,マクロ行数,空行数\n旧," +
                           oldCounts + "\n新," + newCounts + "\n増減,6,-1,4,2,1\n"),
              std::string::npos)
        << csv.out;

    const Outcome json = run({"--diff", "--summary", "-f", "json", "old", "new"});
    EXPECT_NE(json.out.find("\"old\": {\"total\": 4, \"effective\": 4, \"comment\": 0, "
                            "\"macro\": 0, \"blank\": 0}, \"new\": {\"total\": 10, "
                            "\"effective\": 3, \"comment\": 4, \"macro\": 2, \"blank\": 1}, "
                            "\"growth\": {\"total\": 6, \"effective\": -1, \"comment\": 4, "
                            "\"macro\": 2, \"blank\": 1}}"),
              std::string::npos)
        << json.out;

    // The workbook's 集計 sheet holds the same rows, numbers as numbers.
    const Outcome xlsx = run({"--diff", "-f", "xlsx", "-o", dir_ / "d.xlsx", "old", "new"});
    ASSERT_EQ(xlsx.status, 0) << xlsx.err;
    const std::string dump = dir_ / "dump";
    const std::string script =
        "import openpyxl, sys\n"
        "ws = openpyxl.load_workbook(sys.argv[1], read_only=True)['集計']\n"
        "for row in ws.iter_rows(values_only=True):\n"
        "    print('|'.join('' if v is None else (str(v) + ('#' if isinstance(v, (int, float)) "
        "else '')) for v in row).rstrip('|'))\n";
    kwelt::test::writeAll(dir_ / "dump.py", script);
    ASSERT_EQ(std::system((std::string(KWELT_TEST_PYTHON) + " " + shellQuote(dir_ / "dump.py") +
                           " " + shellQuote(dir_ / "d.xlsx") + " >" + shellQuote(dump))
                              .c_str()),
              0);
    const std::string sheet = readAll(dump);
    for (const char* row : {"旧|4#|4#|0#|0#|0#", "新|10#|3#|4#|2#|1#", "増減|6#|-1#|4#|2#|1#",
                            "サブフォルダ|含む", "作成日時|2025/12/16 08:37:24 +09:00"})
        EXPECT_NE(sheet.find(std::string("\n") + row + "\n"), std::string::npos) << row << "\n"
                                                                                 << sheet;
}

// One commit, one time: the reader's local time with its offset, in the
// diff's and the history's table, CSV and JSON alike, whatever the
// committer's zone (+01:00 here).
TEST_F(ReportRecords, OneCommitShowsOneTimeEverywhere) {
    const std::string head = repository();
    const std::string repo = dir_ / "repo";
    const std::string shown = "2024/11/06 16:05:56 +09:00";
    const std::string iso = "2024-11-06T16:05:56+09:00";
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // A CSV quotes a field holding a space.
        {{"--diff", "-f", "csv", "HEAD~1", "HEAD"}, "\n新,HEAD," + head + ",\"" + shown + "\"\n"},
        {{"--diff", "-f", "json", "HEAD~1", "HEAD"},
         "\"new\": {\"name\": \"HEAD\", \"commit\": \"" + head + "\", \"date\": \"" + iso + "\"}"},
        {{"--history", "--by", "commit", "-f", "csv"}, "," + head + ",\"" + shown + "\","},
        {{"--history", "--by", "commit", "-f", "json"},
         "\"commit\": \"" + head + "\", \"date\": \"" + iso + "\""},
    };
    for (const Case& c : cases) {
        const Outcome o = run(c.args, repo);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_NE(o.out.find(c.expected), std::string::npos) << c.expected << "\n" << o.out;
    }
    // The table format's summary and rows show the same text.
    Outcome o = run({"--diff", "-f", "table", "HEAD~1", "HEAD"}, repo);
    EXPECT_NE(o.out.find(head + "  " + shown), std::string::npos) << o.out;
    o = run({"--history", "--by", "commit", "-f", "table"}, repo);
    EXPECT_NE(o.out.find(head + "  " + shown), std::string::npos) << o.out;

    // Every JSON says which shape it is, and a history records itself too.
    o = run({"--history", "-f", "json"}, repo);
    EXPECT_EQ(o.out.rfind("{\n  \"schema\": 1,\n", 0), 0u) << o.out;
    EXPECT_NE(o.out.find("\"report\": {\"masks\": "), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\"renames\": true"), std::string::npos) << o.out;
    o = run({"-f", "json", "."}, repo);
    EXPECT_EQ(o.out.rfind("{\n  \"schema\": 1,\n", 0), 0u) << o.out;
}

// A count's CSV is its table and nothing more, whenever it is made; its
// summary view and its JSON record what it was made with.
TEST_F(ReportRecords, ACountRecordsItselfOutsideItsCsv) {
    for (const std::vector<std::string>& view :
         {std::vector<std::string>{}, std::vector<std::string>{"--summary"},
          std::vector<std::string>{"--by-folder"}}) {
        std::vector<std::string> args = view;
        args.insert(args.end(), {"-f", "csv", "--exclude", "third_party", "old"});
        const Outcome now = run(args);
        const Outcome later = run(args, "", "1900000000");
        EXPECT_EQ(now.status, 0) << now.err;
        EXPECT_EQ(now.out, later.out);
        EXPECT_EQ(now.out.find("作成日時"), std::string::npos) << now.out;
        EXPECT_EQ(now.out.find("除外"), std::string::npos) << now.out;
    }
    Outcome o =
        run({"--summary", "-f", "table", "--no-recursive", "--exclude", "third_party", "old"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(cellsOf(tableRow(o.out, "サブフォルダ")), "サブフォルダ 含まない");
    EXPECT_EQ(cellsOf(tableRow(o.out, "除外")), "除外 third_party");
    EXPECT_EQ(cellsOf(tableRow(o.out, "作成日時")), "作成日時 2025/12/16 08:37:24 +09:00");
    EXPECT_EQ(tableRow(o.out, "移動の追跡"), "");  // a count follows no renames
    EXPECT_NE(o.out.find("\n合計 "), std::string::npos) << o.out;
    // The Markdown report of a count's summary states the same.
    o = run({"--summary", "-f", "markdown", "--exclude", "third_party", "old"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("| 除外 | third\\_party |"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("| 作成日時 | 2025/12/16 08:37:24 +09:00 |"), std::string::npos) << o.out;

    // Tracked files only, stated from the repository.
    repository();
    o = run({"--summary", "-f", "json", "--git", "."}, dir_ / "repo");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("\"tracked_only\": true"), std::string::npos) << o.out;
    o = run({"-f", "json", "old"});
    EXPECT_NE(o.out.find("\n  \"view\": \"files\",\n  \"report\": {\"masks\": "), std::string::npos)
        << o.out;
    // A saved run with its report is still one --compare reads.
    kwelt::test::writeAll(dir_ / "saved.json", o.out);
    o = run({"--compare", dir_ / "saved.json", "old"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
}

// A report time that cannot be taken is said, and the clock dates the report.
TEST_F(ReportRecords, AnUnreadableReportTimeIsSaid) {
    for (const char* bad : {"soon", "-1", "17658418440000000000"}) {
        const Outcome o = run({"--summary", "-f", "json", "old"}, "", bad);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_NE(o.err.find("warning: SOURCE_DATE_EPOCH is not a number of seconds since 1970: '" +
                             std::string(bad) + "'"),
                  std::string::npos)
            << o.err;
        EXPECT_EQ(o.out.find("2025-12-16T08:37:24"), std::string::npos) << o.out;
        EXPECT_NE(o.out.find("\"time\": \""), std::string::npos) << o.out;
    }
}

}  // namespace
