// The window's "差分結果" page: the menu command asks for an old and a new
// folder, compares them with the filter box's mask and the subfolder choice,
// and shows the diff table; its export is the CSV kwelt-count --diff writes.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

#include <cstdlib>

#include "app/DiffDialog.h"
#include "app/DiffPage.h"
#include "app/StringGrid.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "gui_test_support.h"
#include "support/xlsx_check.h"

using namespace kwelt;
using namespace kwelt::test;

namespace {

QStringList gridRow(const DiffPage& page, int row) {
    QStringList out;
    for (int c = 0; c < 4; ++c) out << qs(page.model()->cellText(c, row));
    out << qs(page.model()->cellText(kDiffColumns - 5, row));  // 同一全行数
    return out;
}

}  // namespace

class DiffTest : public QObject {
    Q_OBJECT
    Fixture fx_;
    std::string startDir_;

    DiffPage* page(TForm1& form) { return form.findChild<DiffPage*>(QStringLiteral("DiffSheet")); }
    QAction* command(TForm1& form) {
        return form.findChild<QAction*>(QStringLiteral("DiffAnalyze"));
    }
    // Every file shown, the unchanged ones too (the page starts with the changed).
    void showAll(DiffPage* p) {
        p->findChild<QComboBox*>(QStringLiteral("DiffStatusFilter"))->setCurrentIndex(1);
    }
    // The versions' question answered with two folders, or cancelled when
    // fewer are given; counts the questions.
    void answer(DiffPage* p, QStringList answers, QStringList* asked) {
        p->askSides = [answers, asked](DiffSides& sides) {
            *asked << QStringLiteral("asked");
            if (answers.size() < 2) return false;
            sides = {QString(), answers.at(0), answers.at(1)};
            return true;
        };
    }

private slots:
    void initTestCase() {
        startDir_ = platform::currentDirectory();
        fx_.mkdir("old/sub");
        fx_.mkdir("new/sub");
        fx_.write("old/a.c", "int a;\n// c\n#define X\n\n");
        fx_.write("new/a.c", "int a;\n// C changed\n#define X\n\nint b;\n");
        fx_.write("new/n.cpp", "x;\n");
        fx_.write("old/gone.h", "#x\n\n");
        fx_.write("old/sub/s.c", "s;\n");
        fx_.write("new/sub/s.c", "s;\n");
        QVERIFY(::chdir(fx_.root().c_str()) == 0);  // the settings file lands here
    }
    void cleanupTestCase() { QVERIFY(::chdir(startDir_.c_str()) == 0); }
    // A window browses (and so changes the working directory) as it starts:
    // each case's window starts in the fixture again, so no settings file
    // is left anywhere else.
    void init() { QVERIFY(::chdir(fx_.root().c_str()) == 0); }

    // The first three pages and the menu stay as they were; the page comes
    // after them (before 推移) and the command last.
    void pageAndCommandComeLast() {
        TForm1 form;
        QCOMPARE(form.CheckControl->count(), 5);
        QCOMPARE(form.CheckControl->tabText(2), QStringLiteral("解析結果"));
        QCOMPARE(form.CheckControl->tabText(3), QStringLiteral("差分結果"));
        const QList<QAction*> items = form.F1->actions();
        QCOMPARE(items.at(5)->text(), QStringLiteral("差分を解析(&F)..."));
        QCOMPARE(items.last(), form.CloseButton);
        QCOMPARE(form.CheckControl->currentIndex(), 0);
        QVERIFY(!page(form)->saveButton()->isEnabled());
    }

    void compareWithSubfoldersAndExport() {
        TForm1 form;
        form.SubDirCheck->setChecked(true);
        DiffPage* p = page(form);
        showAll(p);
        QStringList captions;
        answer(p, {qs(fx_.path("old")), qs(fx_.path("new"))}, &captions);
        command(form)->trigger();
        QVERIFY(finishJob(form));
        QCOMPARE(captions, QStringList({QStringLiteral("asked")}));
        QCOMPARE(form.CheckControl->currentWidget(), p);
        QCOMPARE(p->model()->gridRowCount(), 6);
        QCOMPARE(gridRow(*p, 1), QStringList({"1", "sub/s.c", "同一", "0", "1"}));
        QCOMPARE(gridRow(*p, 2), QStringList({"2", "a.c", "変更", "1", "3"}));
        QCOMPARE(gridRow(*p, 4), QStringList({"4", "gone.h", "削除", "0", "0"}));
        QCOMPARE(gridRow(*p, 5), QStringList({"", "合計", "", "2", "4"}));

        // The export is byte for byte what kwelt-count --diff writes.
        const std::string saved = fx_.path("diff.csv");
        QStringList offered;
        p->chooseSaveFile = [&](const QStringList& filters, QString*) {
            offered = filters;
            return qs(saved);  // the filter left as it is: the first, CSV
        };
        QVERIFY(p->saveButton()->isEnabled());
        p->saveButton()->click();
        QVERIFY(finishJob(form));
        // The result table's entries, in its order: both save through one table.
        QCOMPARE(offered,
                 QStringList(
                     {QStringLiteral("CSVファイル(*.csv)"), QStringLiteral("全てのファイル(*.*)"),
                      QStringLiteral("CSVファイル Excel用 Shift_JIS (*.csv)"),
                      QStringLiteral("Excelブック (*.xlsx)"), QStringLiteral("Markdown (*.md)")}));
        QProcess count;
        count.start(QStringLiteral(KWELT_COUNT_EXE),
                    {QStringLiteral("--diff"), QStringLiteral("-r"), qs(fx_.path("old")),
                     qs(fx_.path("new"))});
        QVERIFY(count.waitForFinished());
        QCOMPARE(count.exitCode(), 0);
        QCOMPARE(fx_.read("diff.csv"), count.readAllStandardOutput());

        // The workbook entry writes the summary, the folders and the same file
        // rows, each on a sheet of its own.
        const std::string workbook = fx_.path("diff.xlsx");
        p->chooseSaveFile = [&](const QStringList& filters, QString* filter) {
            *filter = filters.at(3);
            return qs(workbook);
        };
        p->saveButton()->click();
        QVERIFY(finishJob(form));
        const QByteArray csv = fx_.read("diff.csv");
        fx_.write("files.csv", csv.mid(csv.indexOf("\nNo.,") + 1));
        QCOMPARE(qs(xlsxMismatches(workbook, fx_.path("files.csv"), "ファイル別", "1,2",
                                   "集計,フォルダ別,ファイル別")),
                 QString());

        // The type follows the name: typed .xlsx with the CSV entry chosen is
        // a workbook, and that type is the one offered first the next time.
        p->chooseSaveFile = [&](const QStringList& filters, QString* filter) {
            *filter = filters.at(0);
            return qs(fx_.path("typed.xlsx"));
        };
        p->saveButton()->click();
        QVERIFY(finishJob(form));
        QCOMPARE(fx_.read("typed.xlsx").left(4), QByteArray("PK\x03\x04"));
        QString offeredFirst;
        p->chooseSaveFile = [&](const QStringList&, QString* filter) {
            offeredFirst = *filter;
            return QString();  // cancelled
        };
        p->saveButton()->click();
        QVERIFY(finishJob(form));
        QCOMPARE(offeredFirst, QStringLiteral("Excelブック (*.xlsx)"));
    }

    // Files above the size compared whole are named in the status line, as
    // kwelt-count names them on standard error; the rest are compared by line.
    void wholeFilesAreSaidSo() {
        std::string big;
        for (int i = 0; big.size() < (std::size_t{1} << 20) + 4096; ++i)
            big += "int v" + std::to_string(i) + ";\n";
        fx_.mkdir("whole-old");
        fx_.mkdir("whole-new");
        fx_.write("whole-old/big.c", QByteArray::fromStdString(big));
        fx_.write("whole-new/big.c", QByteArray::fromStdString(big + "int last;\n"));
        fx_.write("whole-old/small.c", "int a;\n");
        fx_.write("whole-new/small.c", "int a;\nint b;\n");
        TForm1 form;
        DiffPage* p = page(form);
        showAll(p);
        p->wholeFileSize = std::uint64_t{1} << 20;
        QStringList asked;
        answer(p, {qs(fx_.path("whole-old")), qs(fx_.path("whole-new"))}, &asked);
        command(form)->trigger();
        QVERIFY(finishJob(form));
        auto* status = p->findChild<QLabel*>(QStringLiteral("DiffStatus"));
        QVERIFY(status != nullptr);
        QVERIFY(status->isVisibleTo(p));
        QCOMPARE(status->text(),
                 QStringLiteral(
                     "（1 MiB を超えるファイル 1 件は行単位でなく、ファイル全体で比べました）"));
        // Compared whole: every old line deleted, every new one added.
        const QStringList bigRow = gridRow(*p, 1);
        QCOMPARE(bigRow.at(1), QStringLiteral("big.c"));
        const int lines = static_cast<int>(std::count(big.begin(), big.end(), '\n'));
        QCOMPARE(bigRow.at(3), QString::number(lines + 1));  // added: the new file's lines
    }

    // The folder view: a row per folder with its files per status and lines,
    // the files below it included; the status filter is for files only; the
    // save writes the folders as shown.
    void foldersView() {
        TForm1 form;
        form.SubDirCheck->setChecked(true);
        DiffPage* p = page(form);
        QStringList captions;
        answer(p, {qs(fx_.path("old")), qs(fx_.path("new"))}, &captions);
        command(form)->trigger();
        QVERIFY(finishJob(form));
        auto* view = p->findChild<QComboBox*>(QStringLiteral("DiffView"));
        auto* filter = p->findChild<QComboBox*>(QStringLiteral("DiffStatusFilter"));
        view->setCurrentIndex(1);
        QVERIFY(!filter->isEnabled());
        auto row = [&](int r) {
            QStringList out;
            for (int c = 0; c < 8; ++c) out << qs(p->model()->cellText(c, r));
            return out.join(',');
        };
        QCOMPARE(p->model()->gridRowCount(), 4);
        QCOMPARE(row(0), QStringLiteral("フォルダ名,ファイル数,追加ファイル数,変更ファイル数,"
                                        "移動ファイル数,移動・変更ファイル数,削除ファイル数,"
                                        "同一ファイル数"));
        QCOMPARE(row(1), QStringLiteral(".,4,1,1,0,0,1,1"));
        QCOMPARE(row(2), QStringLiteral("sub,1,0,0,0,0,0,1"));
        QCOMPARE(row(3), QStringLiteral("合計,4,1,1,0,0,1,1"));
        auto* grid = form.findChild<StringGrid*>(QStringLiteral("DiffGrid"));
        // Every status's files; of the lines, the four groups' 全行数 only.
        for (int c = 0; c <= 8; ++c)
            QVERIFY2(!grid->isColumnHidden(c), qPrintable(QString::number(c)));
        QVERIFY(grid->isColumnHidden(9));

        const std::string saved = fx_.path("folders.csv");
        p->chooseSaveFile = [&](const QStringList&, QString*) { return qs(saved); };
        p->saveButton()->click();
        QVERIFY(finishJob(form));
        QProcess count;
        count.start(QStringLiteral(KWELT_COUNT_EXE),
                    {QStringLiteral("--diff"), QStringLiteral("--by-folder"), QStringLiteral("-r"),
                     qs(fx_.path("old")), qs(fx_.path("new"))});
        QVERIFY(count.waitForFinished());
        QCOMPARE(fx_.read("folders.csv"), count.readAllStandardOutput());
        view->setCurrentIndex(0);
        QVERIFY(filter->isEnabled());
        QCOMPARE(p->model()->gridRowCount(), 5);  // the changed files again
    }

    // A click on a header sorts by that column (counts largest first), a
    // second click reverses, "No." brings the comparison's order back; the
    // totals row stays last throughout.
    void headerClicksSort() {
        TForm1 form;
        form.SubDirCheck->setChecked(true);
        DiffPage* p = page(form);
        showAll(p);
        QStringList captions;
        answer(p, {qs(fx_.path("old")), qs(fx_.path("new"))}, &captions);
        command(form)->trigger();
        QVERIFY(finishJob(form));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        StringGrid* grid = form.findChild<StringGrid*>(QStringLiteral("DiffGrid"));
        QHeaderView* header = grid->horizontalHeader();
        auto click = [&](int column) {
            grid->scrollTo(p->model()->index(0, column));
            QCoreApplication::processEvents();
            const QPoint at(
                header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        };
        auto numbers = [&] {
            QStringList out;
            for (int r = 1; r < p->model()->gridRowCount(); ++r)
                out << qs(p->model()->cellText(kDiffNoColumn, r));
            return out.join(',');
        };
        const struct {
            int column;
            const char* order;
        } clicks[] = {
            {kDiffNameColumn, "2,4,3,1,"},  // a.c gone.h n.cpp sub/s.c
            {kDiffNameColumn, "1,3,4,2,"},
            {kDiffColumns - 5, "2,1,3,4,"},  // 同一全行数, largest first
            {kDiffNoColumn, "1,2,3,4,"},
        };
        for (const auto& c : clicks) {
            click(c.column);
            QCOMPARE(numbers(), QString::fromLatin1(c.order));
            QCOMPARE(qs(p->model()->cellText(kDiffNameColumn, 5)), QStringLiteral("合計"));
        }
        QCOMPARE(gridRow(*p, 1), QStringList({"1", "sub/s.c", "同一", "0", "1"}));
    }

    // The diff runs as a job behind the progress window: "中止" pressed while
    // it compares leaves the files compared until then, and the page says so.
    void stopLeavesTheFilesComparedSoFar() {
        OwnProgressWindow progress;
        TForm1 form;
        form.SubDirCheck->setChecked(true);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        DiffPage* p = page(form);
        showAll(p);
        QStringList captions;
        answer(p, {qs(fx_.path("old")), qs(fx_.path("new"))}, &captions);
        p->jobs = 1;  // one file after the other: the stop lands before the third
        bool shownDuringDiff = false;
        // The comparison waits before its third file until the stop is pressed.
        form.jobRunner()->pause = [](std::size_t i, std::size_t n) {
            if (n != 0 && i == 2) {
                const QDeadlineTimer deadline(10000);
                while (!Form2->stopFlag().load() && !deadline.hasExpired()) QThread::msleep(1);
            }
        };
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (Form2->isVisible() && Form2->FileCount->text().contains(QStringLiteral("2 / 4"))) {
                shownDuringDiff = true;
                poll.stop();
                Form2->StopButton->click();
            }
        });
        poll.start(5);
        command(form)->trigger();
        QVERIFY(finishJob(form));
        QVERIFY(shownDuringDiff);
        QVERIFY(p->stopped());
        QCOMPARE(p->model()->gridRowCount(), 4);  // two files and the totals
        QCOMPARE(gridRow(*p, 3), QStringList({"", "合計", "", "1", "4"}));
        QCOMPARE(p->findChild<QLabel*>(QStringLiteral("DiffStatus"))->text(),
                 QStringLiteral("2 ファイルまでで中止"));
        form.jobRunner()->pause = nullptr;
        form.close();
    }

    // At first the page shows the changed files only, with the four groups'
    // total lines, and above them what was compared and how much changed;
    // the class split and the unchanged files come on demand.
    void changedFilesAndSummaryFirst() {
        TForm1 form;
        form.SubDirCheck->setChecked(true);
        DiffPage* p = page(form);
        QStringList captions;
        answer(p, {qs(fx_.path("old")), qs(fx_.path("new"))}, &captions);
        command(form)->trigger();
        QVERIFY(finishJob(form));
        QCOMPARE(p->model()->gridRowCount(), 5);  // a.c, n.cpp, gone.h and the totals
        QCOMPARE(gridRow(*p, 1), QStringList({"2", "a.c", "変更", "1", "3"}));
        QCOMPARE(gridRow(*p, 4), QStringList({"", "合計", "", "2", "4"}));
        const QString summary = p->summary()->text();
        QVERIFY2(summary.contains(QStringLiteral("旧: ") + qs(fx_.path("old"))),
                 qPrintable(summary));
        QVERIFY2(summary.contains(
                     QStringLiteral("追加 1　変更 1　移動 0　移動・変更 0　削除 1　同一 1")),
                 qPrintable(summary));
        QVERIFY2(summary.contains(QStringLiteral("削除 2（実効 0）")), qPrintable(summary));
        auto* grid = form.findChild<StringGrid*>(QStringLiteral("DiffGrid"));
        QVERIFY(!grid->isColumnHidden(3) && grid->isColumnHidden(4) && !grid->isColumnHidden(8));
        p->findChild<QCheckBox*>(QStringLiteral("DiffClassSplit"))->setChecked(true);
        QVERIFY(!grid->isColumnHidden(4));
        // Numbers read from the right.
        const QModelIndex number = p->model()->index(0, 3);
        QCOMPARE(p->model()->data(number, Qt::TextAlignmentRole).value<Qt::Alignment>(),
                 Qt::AlignRight | Qt::AlignVCenter);
        showAll(p);
        QCOMPARE(p->model()->gridRowCount(), 6);
    }

    // Revisions through the dialog: its lists offer the repository's tags and
    // commits with dates and subjects, a chosen entry stands for its name, and
    // the working tree is "." on the new side; the page then compares them
    // as kwelt-count --diff does.
    void revisionsThroughTheDialog() {
        Fixture repo;
        const std::string top = repo.mkdir("r");
        repo.write("r/a.c", "int a;\n");
        repo.write("r/b.c", "int b;\nint c;\n");
        const QString gitDir = qs(top);
        auto git = [&](const QStringList& args) {
            QProcess p;
            p.setWorkingDirectory(gitDir);
            p.start(QStringLiteral("git"),
                    QStringList{QStringLiteral("-c"), QStringLiteral("user.name=t"),
                                QStringLiteral("-c"), QStringLiteral("user.email=t@t")} +
                        args);
            return p.waitForFinished() && p.exitCode() == 0;
        };
        QVERIFY(git({QStringLiteral("init"), QStringLiteral("-q")}));
        QVERIFY(git({QStringLiteral("add"), QStringLiteral("-A")}));
        QVERIFY(git({QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("first")}));
        QVERIFY(git({QStringLiteral("tag"), QStringLiteral("v1")}));
        repo.write("r/a.c", "int a;\nint a2;\n");
        QVERIFY(git({QStringLiteral("mv"), QStringLiteral("b.c"), QStringLiteral("moved.c")}));
        QVERIFY(git({QStringLiteral("commit"), QStringLiteral("-qam"), QStringLiteral("second")}));
        QVERIFY(git({QStringLiteral("tag"), QStringLiteral("v2")}));
        repo.write("r/new.c", "x;\n");  // on disk only

        DiffDialog dialog;
        // The lists are read off the window's thread; of two reads in a row
        // only the later one is shown, the text typed before it kept.
        dialog.repository()->setText(qs(top));
        dialog.readRepository();
        dialog.repository()->setText(qs(repo.path("nowhere")));
        dialog.readRepository();
        QTRY_VERIFY(!dialog.readingRevisions());
        QCOMPARE(dialog.oldSide()->count(), 0);
        QVERIFY2(dialog.findChild<QLabel*>(QStringLiteral("DiffNote"))
                     ->text()
                     .startsWith(QStringLiteral("リビジョンを読めません")),
                 qPrintable(dialog.findChild<QLabel*>(QStringLiteral("DiffNote"))->text()));
        dialog.repository()->setText(qs(top));
        dialog.newSide()->setEditText(QStringLiteral("HEAD~1"));
        dialog.readRepository();
        QTRY_VERIFY(!dialog.readingRevisions());
        QCOMPARE(dialog.newSide()->currentText(), QStringLiteral("HEAD~1"));
        QComboBox* oldSide = dialog.oldSide();
        const int v1 = oldSide->findData(QStringLiteral("v1"));
        QVERIFY(v1 >= 0);
        QVERIFY2(oldSide->itemText(v1).contains(QStringLiteral("タグ")),
                 qPrintable(oldSide->itemText(v1)));
        bool subjects = false;
        for (int i = 0; i < oldSide->count(); ++i)
            subjects = subjects || oldSide->itemText(i).contains(QStringLiteral("second"));
        QVERIFY(subjects);
        QCOMPARE(dialog.newSide()->itemData(0).toString(), QStringLiteral("."));
        oldSide->setCurrentIndex(v1);
        dialog.newSide()->setEditText(QStringLiteral("v2"));
        const DiffSides chosen = dialog.sides();
        QCOMPARE(chosen.oldSide, QStringLiteral("v1"));
        QCOMPARE(chosen.newSide, QStringLiteral("v2"));

        TForm1 form;
        form.SubDirCheck->setChecked(true);
        DiffPage* p = page(form);
        showAll(p);
        DiffSides sides = chosen;
        p->askSides = [&sides](DiffSides& out) {
            out = sides;
            return true;
        };
        command(form)->trigger();
        QVERIFY(finishJob(form));
        QCOMPARE(gridRow(*p, 1), QStringList({"1", "a.c", "変更", "1", "1"}));
        QCOMPARE(gridRow(*p, 2), QStringList({"2", "b.c → moved.c", "移動", "0", "2"}));
        // The versions named with their commits, as the reports name them.
        QProcess revParse;
        revParse.setWorkingDirectory(gitDir);
        revParse.start(QStringLiteral("git"), {QStringLiteral("rev-parse"), QStringLiteral("v1")});
        QVERIFY(revParse.waitForFinished());
        const QString v1Commit = QString::fromLatin1(revParse.readAllStandardOutput()).left(10);
        QVERIFY2(p->summary()->text().contains(QStringLiteral("旧: v1 (") + v1Commit + ", "),
                 qPrintable(p->summary()->text()));

        sides.newSide = QStringLiteral(".");  // the working tree
        command(form)->trigger();
        QVERIFY(finishJob(form));
        QCOMPARE(p->model()->gridRowCount(), 5);
        QCOMPARE(gridRow(*p, 3), QStringList({"3", "new.c", "追加", "1", "0"}));
    }

    // A repository field that names a folder below the top of its work tree
    // limits both revisions to that folder, as kwelt-count --diff A B FOLDER
    // does, and the summary says so.
    void revisionsOfASubfolder() {
        Fixture repo;
        const std::string top = repo.mkdir("r");
        repo.mkdir("r/src");
        repo.write("r/src/a.c", "int a;\n");
        repo.write("r/top.c", "int t;\n");
        const std::string git = "cd '" + top + "' && git -c user.name=t -c user.email=t@t ";
        QCOMPARE(std::system((git + "init -q && " + git + "add -A && " + git +
                              "commit -qm one && " + git + "tag v1")
                                 .c_str()),
                 0);
        repo.write("r/src/a.c", "int a;\nint b;\n");
        repo.write("r/top.c", "int t;\nint u;\n");
        QCOMPARE(std::system((git + "commit -qam two && " + git + "tag v2").c_str()), 0);

        TForm1 form;
        form.SubDirCheck->setChecked(true);
        DiffPage* p = page(form);
        showAll(p);
        const DiffSides sides{qs(repo.path("r/src")), QStringLiteral("v1"), QStringLiteral("v2")};
        p->askSides = [&sides](DiffSides& out) {
            out = sides;
            return true;
        };
        command(form)->trigger();
        QVERIFY(finishJob(form));
        QCOMPARE(p->model()->gridRowCount(), 3);  // header, a.c, totals
        QCOMPARE(gridRow(*p, 1), QStringList({"1", "a.c", "変更", "1", "1"}));
        QVERIFY2(p->summary()->text().contains(QStringLiteral("対象フォルダ: src")),
                 qPrintable(p->summary()->text()));
    }

    // The step report between two tags, made in the window: the repository
    // that kwelt-count's check builds (edits, adds, deletes, renames, a
    // renamed folder), v1 against v2 through the page; its CSV is the one
    // the command line wrote and checked against git's numstat.
    void stepReportBetweenTwoTags() {
        // The report states when it was made: the window's and the command
        // line's are made apart, at the time the check fixes.
        qputenv("SOURCE_DATE_EPOCH", "1765841844");
        Fixture scratch;
        QProcess check;
        check.start(QStringLiteral(KWELT_TEST_PYTHON),
                    {QStringLiteral(KWELT_SOURCE_DIR "/tests/cli/step_report_check.py"),
                     QStringLiteral(KWELT_COUNT_EXE), qs(scratch.root())});
        QVERIFY(check.waitForFinished(120000));
        QVERIFY2(check.exitCode() == 0, check.readAll().constData());
        TForm1 form;
        form.SubDirCheck->setChecked(true);
        form.ExtFilter->setCurrentIndex(2);  // every C and C++ name: .c, .cpp, .h
        DiffPage* p = page(form);
        const DiffSides sides{qs(scratch.path("repo")), QStringLiteral("v1"), QStringLiteral("v2")};
        p->askSides = [&sides](DiffSides& out) {
            out = sides;
            return true;
        };
        command(form)->trigger();
        QVERIFY(finishJob(form));
        QVERIFY2(p->summary()->text().contains(QStringLiteral("移動 7　移動・変更 3")),
                 qPrintable(p->summary()->text()));
        showAll(p);  // the report holds every file
        p->chooseSaveFile = [&](const QStringList&, QString*) {
            return qs(scratch.path("window.csv"));
        };
        p->saveButton()->click();
        QVERIFY(finishJob(form));
        QCOMPARE(scratch.read("window.csv"), scratch.read("report.csv"));
    }

    // The exclusions below the filter box leave files out of both versions.
    void exclusionsApplyToBothVersions() {
        TForm1 form;
        form.SubDirCheck->setChecked(true);
        form.ExcludeEdit->setText(QStringLiteral("sub; gone.h"));
        DiffPage* p = page(form);
        showAll(p);
        QStringList captions;
        answer(p, {qs(fx_.path("old")), qs(fx_.path("new"))}, &captions);
        command(form)->trigger();
        QVERIFY(finishJob(form));
        QCOMPARE(p->model()->gridRowCount(), 4);  // a.c, n.cpp and the totals
        QCOMPARE(gridRow(*p, 1), QStringList({"1", "a.c", "変更", "1", "3"}));
        QCOMPARE(gridRow(*p, 2), QStringList({"2", "n.cpp", "追加", "1", "0"}));
    }

    // A comparison that finds no file says so, with the choice that left the
    // files out, in the status line and the summary; two names of one commit
    // are named as such. As kwelt-count says both on standard error.
    void emptyComparisonsAreSaidSo() {
        fx_.mkdir("deep-old/sub");
        fx_.mkdir("deep-new/sub");
        fx_.write("deep-old/sub/x.c", "int x;\n");
        fx_.write("deep-new/sub/x.c", "int x;\nint y;\n");
        TForm1 form;
        DiffPage* p = page(form);
        auto* status = p->findChild<QLabel*>(QStringLiteral("DiffStatus"));
        QVERIFY(status != nullptr);
        QStringList asked;
        answer(p, {qs(fx_.path("deep-old")), qs(fx_.path("deep-new"))}, &asked);
        const struct {
            bool subfolders;
            const char* excluded;
            QString said;
        } cases[] = {
            {false, "",
             QStringLiteral("ファイルがありません（サブフォルダも対象がオフ：下のフォルダに 2 "
                            "ファイル）")},
            {true, "sub", QStringLiteral("ファイルがありません（除外で 2 ファイルが対象外）")},
            {true, "", QString()},
        };
        for (const auto& c : cases) {
            form.SubDirCheck->setChecked(c.subfolders);
            form.ExcludeEdit->setText(QString::fromUtf8(c.excluded));
            command(form)->trigger();
            QVERIFY(finishJob(form));
            QCOMPARE(status->text(), c.said);
            QCOMPARE(status->isVisibleTo(p), !c.said.isEmpty());
            QVERIFY2(p->summary()->text().endsWith(c.said), qPrintable(p->summary()->text()));
        }

        Fixture repo;
        const std::string top = repo.mkdir("r");
        repo.write("r/a.c", "int a;\n");
        for (const QStringList& args : {QStringList{QStringLiteral("init"), QStringLiteral("-q")},
                                        QStringList{QStringLiteral("add"), QStringLiteral("-A")},
                                        QStringList{QStringLiteral("commit"), QStringLiteral("-qm"),
                                                    QStringLiteral("one")}}) {
            QProcess git;
            git.setWorkingDirectory(qs(top));
            git.start(QStringLiteral("git"),
                      QStringList{QStringLiteral("-c"), QStringLiteral("user.name=t"),
                                  QStringLiteral("-c"), QStringLiteral("user.email=t@t")} +
                          args);
            QVERIFY(git.waitForFinished() && git.exitCode() == 0);
        }
        QProcess revParse;
        revParse.setWorkingDirectory(qs(top));
        revParse.start(QStringLiteral("git"),
                       {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
        QVERIFY(revParse.waitForFinished());
        const QString head = QString::fromLatin1(revParse.readAllStandardOutput()).trimmed();
        p->askSides = [&top](DiffSides& sides) {
            sides = {qs(top), QStringLiteral("HEAD~0"), QStringLiteral("HEAD")};
            return true;
        };
        command(form)->trigger();
        QVERIFY(finishJob(form));
        const QString same =
            QStringLiteral("（両方ともコミット %1 です。差分はありえません）").arg(head);
        QCOMPARE(status->text(), same);
        QVERIFY2(p->summary()->text().endsWith(same), qPrintable(p->summary()->text()));
    }

    // Without subfolders and with the filter box's mask; a cancelled
    // question leaves the table as it was; the same folder twice is refused.
    void maskCancelAndSameFolder() {
        TForm1 form;
        form.SubDirCheck->setChecked(false);
        DiffPage* p = page(form);
        showAll(p);
        QStringList captions;
        answer(p, {qs(fx_.path("old")), qs(fx_.path("new"))}, &captions);
        command(form)->trigger();
        QVERIFY(finishJob(form));
        QCOMPARE(p->model()->gridRowCount(), 5);  // a.c, n.cpp, gone.h

        answer(p, {qs(fx_.path("old"))}, &captions);  // the second question cancelled
        command(form)->trigger();
        QVERIFY(finishJob(form));
        QCOMPARE(p->model()->gridRowCount(), 5);

        ErrorRecorder errors;
        answer(p, {qs(fx_.path("old")), qs(fx_.path("old/sub/.."))}, &captions);
        command(form)->trigger();
        QVERIFY(finishJob(form));
        QCOMPARE(errors.texts.size(), 1);
        QVERIFY2(errors.texts.front().contains(QStringLiteral("同じ")),
                 qPrintable(errors.texts.front()));
        QCOMPARE(p->model()->gridRowCount(), 5);
    }
};

KWELT_GUI_TEST_MAIN(DiffTest)
#include "tst_diff.moc"
