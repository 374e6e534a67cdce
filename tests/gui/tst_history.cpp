// The window's "推移" page: a repository folder, a range and a period give
// the history table kwelt-count --history writes and a chart of its five
// classes; it runs behind the progress window, stops cleanly, names bad
// input in the error box, and saves the table and the chart.
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QValueAxis>

#include "analysis/history_table.h"
#include "app/HistoryPage.h"
#include "app/StringGrid.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "gui_test_support.h"

using namespace kwelt;
using namespace kwelt::test;

namespace {

// The grid's rows as lines of cells joined by commas (no cell of this
// history holds one), the header first and "合計" last.
QStringList gridLines(const HistoryTableModel& model) {
    QStringList lines;
    for (int r = 0; r < model.gridRowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model.colCount(); ++c) cells << qs(model.cellText(c, r));
        lines << cells.join(QLatin1Char(','));
    }
    return lines;
}

// The same of a CSV file: each line's cells, quotes taken off.
QStringList csvLines(const QByteArray& csv) {
    QStringList lines;
    for (QString line : QString::fromUtf8(csv).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        QStringList cells = line.split(QLatin1Char(','));
        for (QString& cell : cells)
            if (cell.size() >= 2 && cell.startsWith(QLatin1Char('"')) &&
                cell.endsWith(QLatin1Char('"')))
                cell = cell.mid(1, cell.size() - 2)
                           .replace(QStringLiteral("\"\""), QStringLiteral("\""));
        lines << cells.join(QLatin1Char(','));
    }
    return lines;
}

}  // namespace

class HistoryTest : public QObject {
    Q_OBJECT
    Fixture fx_;
    std::string startDir_;
    std::string top_;  // the repository's work tree

    bool git(const QStringList& args, const char* date = nullptr, QByteArray* out = nullptr) {
        return gitIn(top_, args, date, out);
    }
    bool commit(const char* date, const char* subject) {
        return git({QStringLiteral("add"), QStringLiteral("-A")}) &&
               git({QStringLiteral("commit"), QStringLiteral("-qm"), QString::fromLatin1(subject)},
                   date);
    }
    // kwelt-count --history in the repository: its CSV.
    QByteArray commandLine(const QStringList& args) {
        QProcess count;
        count.setWorkingDirectory(qs(top_));
        count.start(QStringLiteral(KWELT_COUNT_EXE),
                    QStringList{QStringLiteral("--history")} + args);
        if (!count.waitForFinished(60000) || count.exitCode() != 0) {
            qWarning("%s", count.readAllStandardError().constData());
            return {};
        }
        return count.readAllStandardOutput();
    }
    HistoryPage* page(TForm1& form) {
        return form.findChild<HistoryPage*>(QStringLiteral("HistoryPage"));
    }
    // The page set to the repository, a range and a period (by its text).
    void choose(HistoryPage* p, const QString& range, const QString& period) {
        p->repository()->setText(qs(top_));
        p->readRepository();
        QTRY_VERIFY(!p->readingRevisions());
        p->range()->setEditText(range);
        p->period()->setCurrentIndex(p->period()->findText(period));
        QVERIFY(p->period()->currentIndex() >= 0);
    }

private slots:
    void initTestCase() {
        startDir_ = platform::currentDirectory();
        QVERIFY(::chdir(fx_.root().c_str()) == 0);  // the settings file lands here
        // The page keeps its cache here, not in the home folder.
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(fx_.path("cache")));
        top_ = fx_.mkdir("repo");
        fx_.mkdir("repo/sub");
        fx_.mkdir("plain");
        // Three months of commits: adds, edits, a delete, a rename, a file
        // that goes and comes back, and a file no mask takes.
        QVERIFY(git({QStringLiteral("init"), QStringLiteral("-q")}));
        fx_.write("repo/a.c", "int a;\n// one\n#define A 1\n\n");
        fx_.write("repo/b.h", "#pragma once\nint b;\n");
        QVERIFY(commit("2024-01-05T12:00:00", "first"));
        fx_.write("repo/a.c", "int a;\n// one, changed\n#define A 1\n\nint a2;\n");
        QVERIFY(commit("2024-01-20T12:00:00", "edit a"));
        fx_.write("repo/sub/c.c", "/* c */\nint c;\n");
        QVERIFY(git({QStringLiteral("rm"), QStringLiteral("-q"), QStringLiteral("b.h")}));
        QVERIFY(commit("2024-02-03T12:00:00", "c in, b out"));
        QVERIFY(git({QStringLiteral("mv"), QStringLiteral("a.c"), QStringLiteral("sub/a2.c")}));
        QVERIFY(commit("2024-02-14T12:00:00", "move a"));
        QVERIFY(git({QStringLiteral("tag"), QStringLiteral("v1")}));
        QVERIFY(git({QStringLiteral("branch"), QStringLiteral("side")}));
        fx_.write("repo/b.h", "#pragma once\nint b;\n");
        fx_.write("repo/sub/c.c", "/* c */\nint c;\nint d;\n");
        QVERIFY(commit("2024-03-02T12:00:00", "b back, c grows"));
        fx_.write("repo/README.md", "not C\n");
        QVERIFY(commit("2024-03-25T12:00:00", "readme"));
    }
    void cleanupTestCase() { QVERIFY(::chdir(startDir_.c_str()) == 0); }
    // Browsing moves the working directory; each window starts (and keeps
    // its settings) in the fixture.
    void init() { QVERIFY(::chdir(fx_.root().c_str()) == 0); }

    // The page comes after 差分結果 with its controls; until a folder is
    // named, the first folder target stands for the repository if it lies
    // in one.
    void pageComesLastWithTheFirstFolderTarget() {
        ErrorRecorder errors;
        TForm1 form;
        QCOMPARE(form.CheckControl->count(), 5);
        QCOMPARE(form.CheckControl->tabText(3), QStringLiteral("差分結果"));
        QCOMPARE(form.CheckControl->tabText(4), QStringLiteral("推移"));
        HistoryPage* p = page(form);
        QCOMPARE(form.CheckControl->widget(4), p);
        for (const char* name : {"HistoryRepository", "HistoryRange", "HistoryPeriod", "HistoryRun",
                                 "HistoryChart", "HistoryGrid", "HistorySave", "HistorySaveChart"})
            QVERIFY2(p->findChild<QWidget*>(QString::fromLatin1(name)) != nullptr, name);
        QCOMPARE(p->period()->currentText(), QStringLiteral("月"));
        QCOMPARE(p->range()->currentText(), QStringLiteral("すべて"));
        QVERIFY(!p->findChild<QPushButton*>(QStringLiteral("HistorySave"))->isEnabled());

        const struct {
            std::string target;  // the first folder target; empty: none
            std::string offered;
        } cases[] = {
            {fx_.path("repo/sub"), fx_.path("repo/sub")},
            {fx_.path("plain"), ""},
            {"", ""},
        };
        for (const auto& c : cases) {
            init();
            TForm1 shown;
            if (!c.target.empty()) {
                shown.DirectoryList->setDirectory(c.target);
                shown.AddDirectoryButtonClick();
            }
            shown.show();
            QVERIFY(QTest::qWaitForWindowExposed(&shown));
            shown.CheckControl->setCurrentIndex(4);
            QCOMPARE(page(shown)->repository()->text(), qs(c.offered));
            shown.close();
        }
        QCOMPARE(errors.texts.join(QLatin1Char('|')), QString());
    }

    // Each period's rows are those of kwelt-count --history (the window's
    // subfolder choice as --recursive or --no-recursive), the chart draws
    // the five totals at each row's commit date, and the table saved as CSV
    // is the command line's bytes.
    void rowsAndChartAsTheCommandLine() {
        TForm1 form;
        testModelsOf(&form);
        HistoryPage* p = page(form);
        const struct {
            const char* period;
            const char* by;
            bool subfolders;
            int rows;
            const char* dates;  // the time axis's labels
        } cases[] = {
            {"月", "month", true, 3, "yyyy/MM"},
            {"コミット", "commit", true, 6, "yyyy/MM"},
            {"週", "week", true, 6, "yyyy/MM"},
            {"タグ", "tag", true, 1, "yyyy/MM/dd"},  // one point, a month around it
            {"月", "month", false, 3, "yyyy/MM"},    // the top folder's files alone
        };
        for (const auto& c : cases) {
            form.SubDirCheck->setChecked(c.subfolders);
            choose(p, QStringLiteral("すべて"), QString::fromUtf8(c.period));
            p->runButton()->click();
            QVERIFY(finishJob(form));
            QCOMPARE(form.CheckControl->currentWidget(), p);
            const QByteArray csv = commandLine(
                {QStringLiteral("--by"), QString::fromLatin1(c.by),
                 c.subfolders ? QStringLiteral("--recursive") : QStringLiteral("--no-recursive")});
            QVERIFY(!csv.isEmpty());
            QCOMPARE(gridLines(*p->model()), csvLines(csv));
            QCOMPARE(p->model()->gridRowCount(), c.rows + 2);

            QChart* chart = p->chart();
            const QList<QAbstractSeries*> series = chart->series();
            QCOMPARE(series.size(), 5);
            for (int k = 0; k < 5; ++k) {
                auto* line = qobject_cast<QLineSeries*>(series.at(k));
                QVERIFY(line != nullptr);
                QCOMPARE(line->name(), qs(historyColumnHeader(kHistoryFirstCountColumn + k)));
                QCOMPARE(line->count(), c.rows);
                const HistoryRow& last = p->model()->result()->rows.back();
                QCOMPARE(line->at(c.rows - 1).x(), static_cast<double>(last.time) * 1000.0);
                QCOMPARE(qint64(line->at(c.rows - 1).y()),
                         historyCountOf(last, kHistoryFirstCountColumn + k));
            }
            auto* time = qobject_cast<QDateTimeAxis*>(chart->axes(Qt::Horizontal).value(0));
            QVERIFY(time != nullptr);
            QCOMPARE(time->format(), QString::fromLatin1(c.dates));
            QCOMPARE(time->titleText(), QStringLiteral("時期"));
            QCOMPARE(chart->axes(Qt::Vertical).value(0)->titleText(), QStringLiteral("行数"));

            const std::string saved = fx_.path("history.csv");
            p->chooseSaveFile = [&](const QStringList&, QString*) { return qs(saved); };
            p->findChild<QPushButton*>(QStringLiteral("HistorySave"))->click();
            QVERIFY(finishJob(form));
            QCOMPARE(fx_.read("history.csv"), csv);
        }
    }

    // A history in which no commit has a file says so, with the choice that
    // left the files out, as kwelt-count says it on standard error.
    void noFileIsSaidWithItsReason() {
        TForm1 form;
        form.SubDirCheck->setChecked(true);
        form.ExcludeEdit->setText(QStringLiteral("*.c; *.h"));
        HistoryPage* p = page(form);
        auto* status = p->findChild<QLabel*>(QStringLiteral("HistoryStatus"));
        QVERIFY(status != nullptr);
        choose(p, QStringLiteral("すべて"), QStringLiteral("コミット"));
        p->runButton()->click();
        QVERIFY(finishJob(form));
        // b.h, sub/c.c and sub/a2.c at the last commit.
        QVERIFY2(status->text().startsWith(
                     QStringLiteral("ファイルがありません（除外で 3 ファイルが対象外）")),
                 qPrintable(status->text()));

        form.ExcludeEdit->setText(QString());
        p->runButton()->click();
        QVERIFY(finishJob(form));
        QVERIFY2(!status->text().contains(QStringLiteral("ファイルがありません")),
                 qPrintable(status->text()));
    }

    // A shallow clone is counted from its oldest commit, which the status
    // line names, as kwelt-count names it on standard error.
    void shallowCloneCountedFromItsOldestCommit() {
        const std::string clone = fx_.path("shallow");
        QProcess cloning;
        cloning.start(QStringLiteral("git"),
                      {QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("--depth"),
                       QStringLiteral("2"), QStringLiteral("file://") + qs(top_), qs(clone)});
        QVERIFY(cloning.waitForFinished(60000) && cloning.exitCode() == 0);
        QProcess revParse;
        revParse.setWorkingDirectory(qs(clone));
        revParse.start(QStringLiteral("git"),
                       {QStringLiteral("rev-parse"), QStringLiteral("HEAD~1")});
        QVERIFY(revParse.waitForFinished() && revParse.exitCode() == 0);
        const QString boundary = QString::fromLatin1(revParse.readAllStandardOutput()).left(10);

        TForm1 form;
        form.SubDirCheck->setChecked(true);
        HistoryPage* p = page(form);
        auto* status = p->findChild<QLabel*>(QStringLiteral("HistoryStatus"));
        QVERIFY(status != nullptr);
        p->repository()->setText(qs(clone));
        p->readRepository();
        QTRY_VERIFY(!p->readingRevisions());
        p->range()->setEditText(QStringLiteral("すべて"));
        p->period()->setCurrentIndex(p->period()->findText(QStringLiteral("コミット")));
        p->runButton()->click();
        QVERIFY(finishJob(form));
        QCOMPARE(p->model()->gridRowCount(), 3);  // header, the newest commit, totals
        QVERIFY2(status->text().contains(QStringLiteral("浅いクローンのため")) &&
                     status->text().contains(boundary),
                 qPrintable(status->text()));
    }

    // The cache (on by default) makes a second look read what the first one
    // counted, with the same rows; turned off, nothing is kept.
    void cacheServesTheSecondLook() {
        const std::string home = fx_.mkdir("cache-home");
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(home));
        TForm1 form;
        testModelsOf(&form);
        form.SubDirCheck->setChecked(true);
        HistoryPage* p = page(form);
        auto* cache = p->findChild<QCheckBox*>(QStringLiteral("HistoryCache"));
        QVERIFY(cache != nullptr);
        QVERIFY(cache->isChecked());
        auto* status = p->findChild<QLabel*>(QStringLiteral("HistoryStatus"));
        QVERIFY(status != nullptr);
        const QByteArray csv = commandLine(
            {QStringLiteral("--by"), QStringLiteral("commit"), QStringLiteral("--recursive")});
        QVERIFY(!csv.isEmpty());
        auto look = [&]() {
            choose(p, QStringLiteral("すべて"), QStringLiteral("コミット"));
            p->runButton()->click();
            return finishJob(form);
        };

        QVERIFY(look());
        QVERIFY2(!status->text().contains(QStringLiteral("キャッシュ")),
                 qPrintable(status->text()));
        QCOMPARE(gridLines(*p->model()), csvLines(csv));
        const QDir kept(qs(home + "/kwelt"));
        QCOMPARE(kept.entryList(QDir::Files).size(), 1);

        QVERIFY(look());
        QVERIFY2(status->text().contains(QStringLiteral("キャッシュから 6 コミット")),
                 qPrintable(status->text()));
        QCOMPARE(gridLines(*p->model()), csvLines(csv));

        const std::string other = fx_.mkdir("cache-off");
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(other));
        cache->setChecked(false);
        QVERIFY(look());
        QCOMPARE(gridLines(*p->model()), csvLines(csv));
        QVERIFY(!QDir(qs(other + "/kwelt")).exists());
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(fx_.path("cache")));
    }

    // The range list offers the whole history, the tags and the branches;
    // a chosen tag or a typed range gives the command line's rows for it.
    void rangesFromTheListOrTyped() {
        TForm1 form;
        form.SubDirCheck->setChecked(true);
        HistoryPage* p = page(form);
        choose(p, QStringLiteral("すべて"), QStringLiteral("コミット"));
        QStringList offered;
        for (int i = 0; i < p->range()->count(); ++i) offered << p->range()->itemText(i);
        QCOMPARE(offered, QStringList({QStringLiteral("すべて"), QStringLiteral("v1（タグ）"),
                                       QStringLiteral("main（ブランチ）"),
                                       QStringLiteral("side（ブランチ）")}));
        const struct {
            QString range;
            QStringList args;
            int rows;
        } cases[] = {
            {QStringLiteral("v1（タグ）"), {QStringLiteral("v1")}, 4},
            {QStringLiteral("v1..main"), {QStringLiteral("v1..main")}, 2},
            {QStringLiteral("side"), {QStringLiteral("side")}, 4},
        };
        for (const auto& c : cases) {
            p->range()->setEditText(c.range);
            p->runButton()->click();
            QVERIFY(finishJob(form));
            const QByteArray csv =
                commandLine(QStringList{QStringLiteral("--by"), QStringLiteral("commit")} + c.args);
            QCOMPARE(gridLines(*p->model()), csvLines(csv));
            QCOMPARE(p->model()->gridRowCount(), c.rows + 2);
        }

        // The list is read in the background: a folder named while the
        // repository's list is still being read leaves "すべて" alone, the
        // repository's tags never arriving behind it.
        p->repository()->setText(qs(top_));
        p->readRepository();
        p->repository()->setText(qs(fx_.path("no-such-folder")));
        p->readRepository();
        QVERIFY(!p->readingRevisions());
        QTest::qWait(300);
        QCOMPARE(p->range()->count(), 1);
        QCOMPARE(p->range()->itemText(0), QStringLiteral("すべて"));
    }

    // The progress window counts the walk's commits; "中止" keeps the history
    // shown before (its rows, its lines, its saves) and says so.
    void stopKeepsTheLastResult() {
        OwnProgressWindow progress;
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        HistoryPage* p = page(form);
        choose(p, QStringLiteral("すべて"), QStringLiteral("月"));
        p->runButton()->click();  // a first result, which the stopped run keeps
        QVERIFY(finishJob(form));
        QCOMPARE(p->model()->gridRowCount(), 5);
        const QStringList before = gridLines(*p->model());
        const QString title = p->chart()->title();
        QVERIFY(!title.isEmpty());

        form.jobRunner()->pause = [](std::size_t i, std::size_t n) {
            if (n != 0 && i == 2) {
                const QDeadlineTimer deadline(10000);
                while (!Form2->stopFlag().load() && !deadline.hasExpired()) QThread::msleep(1);
            }
        };
        bool shownCommits = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (Form2->isVisible() &&
                Form2->FileCount->text() == QStringLiteral("2 / 6 コミット")) {
                shownCommits = true;
                poll.stop();
                Form2->StopButton->click();
            }
        });
        poll.start(5);
        // Asked by commits; what is shown stays the history by months.
        p->period()->setCurrentIndex(p->period()->findText(QStringLiteral("コミット")));
        p->runButton()->click();
        QVERIFY(finishJob(form));
        form.jobRunner()->pause = nullptr;
        QVERIFY(shownCommits);
        QVERIFY(p->stopped());
        QCOMPARE(p->status()->text(), QStringLiteral("中止しました（前回の結果を表示しています）"));
        QCOMPARE(gridLines(*p->model()), before);
        QCOMPARE(p->chart()->series().size(), 5);
        QCOMPARE(p->chart()->title(), title);
        QVERIFY(p->findChild<QPushButton*>(QStringLiteral("HistorySave"))->isEnabled());
        QVERIFY(p->findChild<QPushButton*>(QStringLiteral("HistorySaveChart"))->isEnabled());

        // The next run starts afresh.
        p->runButton()->click();
        QVERIFY(finishJob(form));
        QVERIFY(!p->stopped());
        QCOMPARE(p->model()->gridRowCount(), 8);
        form.close();
    }

    // Input that gives no history is named in the error box; the rows shown
    // before stay.
    void badInputSaysWhy() {
        TForm1 form;
        HistoryPage* p = page(form);
        choose(p, QStringLiteral("すべて"), QStringLiteral("月"));
        p->runButton()->click();
        QVERIFY(finishJob(form));
        const QStringList before = gridLines(*p->model());
        const struct {
            std::string folder;
            QString range;
            QString says;
        } cases[] = {
            {"", QStringLiteral("すべて"), QStringLiteral("リポジトリのフォルダを指定")},
            {fx_.path("missing"), QStringLiteral("すべて"), QStringLiteral("がありません")},
            {fx_.path("plain"), QStringLiteral("すべて"), QStringLiteral("推移を作れません")},
            {top_, QStringLiteral("nosuch"), QStringLiteral("nosuch")},
            {top_, QStringLiteral("main..v1"), QStringLiteral("no commit")},
            {top_, QStringLiteral("v1..main"), QString()},  // no tag in it: with 期間 タグ
        };
        for (const auto& c : cases) {
            ErrorRecorder errors;
            p->repository()->setText(qs(c.folder));
            p->range()->setEditText(c.range);
            const bool byTag = c.says.isEmpty();
            p->period()->setCurrentIndex(
                p->period()->findText(byTag ? QStringLiteral("タグ") : QStringLiteral("月")));
            p->runButton()->click();
            QVERIFY(finishJob(form));
            QCOMPARE(errors.texts.size(), 1);
            const QString says = byTag ? QStringLiteral("no tagged commit") : c.says;
            QVERIFY2(errors.texts.front().contains(says), qPrintable(errors.texts.front()));
            QCOMPARE(gridLines(*p->model()), before);
        }
    }

    // The chart saves as PNG and SVG, as shown (a name's suffix before the
    // filter chosen); a cancelled question writes nothing.
    void chartSavesAsPngAndSvg() {
        TForm1 form;
        form.resize(900, 700);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        HistoryPage* p = page(form);
        form.CheckControl->setCurrentWidget(p);
        choose(p, QStringLiteral("すべて"), QStringLiteral("月"));
        p->runButton()->click();
        QVERIFY(finishJob(form));
        auto* save = p->findChild<QPushButton*>(QStringLiteral("HistorySaveChart"));
        QVERIFY(save->isEnabled());
        const QWidget* view = p->findChild<QWidget*>(QStringLiteral("HistoryChart"));
        const struct {
            const char* name;
            int filter;  // of the two offered; -1: left to the name
        } cases[] = {{"chart.png", 0}, {"chart.svg", 1}, {"named.svg", -1}, {"typed.svg", 0}};
        for (const auto& c : cases) {
            QStringList offered;
            p->chooseChartFile = [&](const QStringList& filters, QString* filter) {
                offered = filters;
                if (c.filter >= 0) *filter = filters.at(c.filter);
                return qs(fx_.path(c.name));
            };
            save->click();
            QVERIFY(finishJob(form));
            QCOMPARE(offered, QStringList({QStringLiteral("PNG画像 (*.png)"),
                                           QStringLiteral("SVG画像 (*.svg)")}));
            const QByteArray bytes = fx_.read(c.name);
            if (QByteArray(c.name).endsWith(".png")) {
                const QImage image = QImage::fromData(bytes, "PNG");
                QCOMPARE(image.size(), view->size());
            } else {
                QVERIFY2(bytes.contains("<svg"), bytes.left(200).constData());
                QVERIFY(bytes.contains("</svg>"));
                // Every family is followed by a generic one, so that a viewer
                // without the window's font still shows the Japanese texts.
                QVERIFY(bytes.contains("font-family="));
                QCOMPARE(bytes.count("font-family="), bytes.count(", sans-serif\""));
            }
        }
        const QByteArray before = fx_.read("chart.png");
        p->chooseChartFile = [](const QStringList&, QString*) { return QString(); };
        save->click();
        QVERIFY(finishJob(form));
        QCOMPARE(fx_.read("chart.png"), before);
        // A folder that cannot be written to is named; nothing is left there.
        ErrorRecorder errors;
        p->chooseChartFile = [&](const QStringList&, QString*) {
            return qs(fx_.path("missing/chart.png"));
        };
        save->click();
        QVERIFY(finishJob(form));
        QCOMPARE(errors.texts.size(), 1);
        QVERIFY2(errors.texts.front().contains(QStringLiteral("保存できません")),
                 qPrintable(errors.texts.front()));
        form.close();
    }
};

KWELT_GUI_TEST_MAIN(HistoryTest)
#include "tst_history.moc"
