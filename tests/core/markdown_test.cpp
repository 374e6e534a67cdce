// The Markdown format: tables that render as written, whatever a name holds.
#include <gtest/gtest.h>

#include <string>

#include "analysis/diff_table.h"
#include "analysis/markdown.h"
#include "analysis/result_table.h"
#include "support/written.h"

namespace {

TEST(MarkdownCell, NamesShowAsWritten) {
    const struct {
        const char* name;
        const char* cell;
    } cases[] = {
        {"src/a.c", "src/a.c"},
        {"a|b.c", "a\\|b.c"},                        // would end the cell
        {"__init__.c", "\\_\\_init\\_\\_.c"},        // would turn bold
        {"[x](http://e).c", "\\[x\\](http://e).c"},  // would turn into a link
        {"<img src=x>.h", "\\<img src=x\\>.h"},      // would be HTML
        {"a&amp;.c", "a\\&amp;.c"},                  // would be an entity
        {"`x`*~y~.c", "\\`x\\`\\*\\~y\\~.c"},
        {"back\\slash.c", "back\\\\slash.c"},  // shows one backslash
        {"line\nfeed.c", "line\\nfeed.c"},     // never a second line
        {"esc\x1b[31m.c", "esc\\x1B\\[31m.c"},
        {"ソース.h", "ソース.h"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(kwelt::markdownCell(c.name), c.cell) << c.name;
}

TEST(Markdown, ACountIsOneTableNumbersRight) {
    kwelt::RunResult run;
    run.paths = {"a|b.c", "ソース.h"};
    run.counts = {{3, 1, 1, 1, 0}, {12, 2, 10, 0, 0}};
    run.statuses.assign(2, kwelt::platform::OpenStatus::ok);
    for (const auto& c : run.counts) run.sums += c;
    EXPECT_EQ(kwelt::test::writtenBytes(kwelt::ResultTable(run), "markdown"),
              "| No. | ファイル名 | 全行数 | 実効行数 | コメント行数 | マクロ行数 | 空行数 |\n"
              "|--:|---|--:|--:|--:|--:|--:|\n"
              "| 1 | a\\|b.c | 3 | 1 | 1 | 1 | 0 |\n"
              "| 2 | ソース.h | 12 | 2 | 10 | 0 | 0 |\n"
              "| | 合計 | 15 | 3 | 11 | 1 | 0 |\n");
}

// A diff is its summary's blocks and then the files, each a table of its own.
TEST(Markdown, ADiffIsItsBlocksThenItsFiles) {
    kwelt::DiffResult r;
    r.oldRoot = "old";
    r.newRoot = "new";
    r.oldPaths = {"a.c"};
    r.newPaths = {"a.c"};
    kwelt::DiffRow row;
    row.oldIndex = row.newIndex = 0;
    row.status = kwelt::DiffStatus::changed;
    row.counts.added.totalLines = row.counts.added.effectiveLines = 2;
    r.rows = {row};
    r.sums = row.counts;
    const std::string md = kwelt::test::writtenBytes(kwelt::DiffTable(r), "markdown");
    std::size_t tables = 0, at = 0;
    while ((at = md.find("\n\n", at)) != std::string::npos) ++tables, at += 2;
    EXPECT_GE(tables, 3u) << md;  // the blocks, then the files, an empty line between each
    EXPECT_NE(md.find("| 1 | a.c | 変更 | 2 | 2 |"), std::string::npos) << md;
    EXPECT_EQ(md.find("\n\n\n"), std::string::npos) << md;
    for (std::size_t line = 0; line < md.size();) {
        const std::size_t end = md.find('\n', line);
        const std::string text = md.substr(line, end - line);
        EXPECT_TRUE(text.empty() || (text.front() == '|' && text.back() == '|')) << text;
        line = end + 1;
    }
}

}  // namespace
