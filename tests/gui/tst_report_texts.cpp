// What the window says about a report in its summary and status lines: the
// 差分結果 page's old, new and growth totals with the grids' separators and
// the choices the versions were listed with (in the report's own words), the
// 推移 page's word on a cache it could not use (Japanese first, the reason
// after it), and the diff dialog's commit dates in the one zone the reports
// use, with the offset.
#include <time.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>

#include "app/DiffDialog.h"
#include "app/DiffPage.h"
#include "app/HistoryPage.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "gui_test_support.h"

using namespace kwelt;
using namespace kwelt::test;

namespace {

// `n` lines of code.
QByteArray codeLines(int n) { return QByteArray("x;\n").repeated(n); }

// The summary's line that starts with `start`; empty when there is none.
QString lineStarting(const QString& text, const QString& start) {
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (line.startsWith(start)) return line;
    return {};
}

}  // namespace

class ReportTextsTest : public QObject {
    Q_OBJECT
    Fixture fx_;
    std::string startDir_;
    std::string top_;  // a repository's work tree
    QString v1Commit_, v2Commit_;

    bool git(const QStringList& args, const char* date = nullptr, QByteArray* out = nullptr) {
        return gitIn(top_, args, date, out);
    }
    DiffPage* diffPage(TForm1& form) {
        return form.findChild<DiffPage*>(QStringLiteral("DiffSheet"));
    }
    // The diff page run on two sides, as the dialog would answer.
    bool compare(TForm1& form, const DiffSides& sides) {
        DiffPage* p = diffPage(form);
        p->askSides = [sides](DiffSides& out) {
            out = sides;
            return true;
        };
        // An error box would wait for a click: its text fails the test instead.
        ErrorRecorder errors;
        form.findChild<QAction*>(QStringLiteral("DiffAnalyze"))->trigger();
        const bool finished = finishJob(form);
        if (!errors.texts.isEmpty())
            qWarning("%s", qPrintable(errors.texts.join(QLatin1Char('\n'))));
        return finished && errors.texts.isEmpty();
    }

private slots:
    void initTestCase() {
        startDir_ = platform::currentDirectory();
        QVERIFY(::chdir(fx_.root().c_str()) == 0);  // the settings file lands here
        // One zone with an offset that shows, whatever the machine's.
        qputenv("TZ", "Asia/Tokyo");
        ::tzset();
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(fx_.path("cache")));

        // Two folders far enough apart for the separators to show: big.c
        // loses 234 of its 1,234 lines and more.c brings 1,345.
        fx_.mkdir("old/sub");
        fx_.mkdir("new/sub");
        fx_.write("old/big.c", codeLines(1234));
        fx_.write("new/big.c", codeLines(1000));
        fx_.write("new/sub/more.c", codeLines(1345));

        // Two commits at known times (UTC): 2025/12/16 08:37 and 2026/01/07
        // 15:56 in Tokyo.
        top_ = fx_.mkdir("repo");
        QVERIFY(git({QStringLiteral("init"), QStringLiteral("-q")}));
        fx_.write("repo/a.c", "int a;\n");
        QVERIFY(git({QStringLiteral("add"), QStringLiteral("-A")}));
        QVERIFY(git({QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("first")},
                    "2025-12-15T23:37:24Z"));
        QVERIFY(git({QStringLiteral("tag"), QStringLiteral("v1")}));
        fx_.write("repo/a.c", "int a;\nint b;\n");
        QVERIFY(git({QStringLiteral("commit"), QStringLiteral("-qam"), QStringLiteral("second")},
                    "2026-01-07T06:56:22Z"));
        QVERIFY(git({QStringLiteral("tag"), QStringLiteral("v2")}));
        QByteArray out;
        QVERIFY(git({QStringLiteral("rev-parse"), QStringLiteral("v1")}, nullptr, &out));
        v1Commit_ = QString::fromLatin1(out).left(10);
        QVERIFY(git({QStringLiteral("rev-parse"), QStringLiteral("v2")}, nullptr, &out));
        v2Commit_ = QString::fromLatin1(out).left(10);
    }
    void cleanupTestCase() { QVERIFY(::chdir(startDir_.c_str()) == 0); }
    void init() { QVERIFY(::chdir(fx_.root().c_str()) == 0); }

    // The old and new totals and the growth, in both directions, and every
    // count of the summary with the grids' thousands separators.
    void diffSummaryGivesTotalsAndGrowth() {
        const struct {
            const char* older;
            const char* newer;
            QString totals;
            QString lines;
        } cases[] = {
            {"old", "new", QStringLiteral("旧 合計 1,234 行　→　新 合計 2,345 行（増減 +1,111）"),
             QStringLiteral(
                 "行: 追加 1,345（実効 1,345）　変更 0（実効 0）　削除 234（実効 234）　同一 "
                 "1,000（実効 1,000）")},
            {"new", "old", QStringLiteral("旧 合計 2,345 行　→　新 合計 1,234 行（増減 -1,111）"),
             QStringLiteral(
                 "行: 追加 234（実効 234）　変更 0（実効 0）　削除 1,345（実効 1,345）　同一 "
                 "1,000（実効 1,000）")},
        };
        for (const auto& c : cases) {
            TForm1 form;
            form.SubDirCheck->setChecked(true);
            QVERIFY(compare(form, {QString(), qs(fx_.path(c.older)), qs(fx_.path(c.newer))}));
            const QString summary = diffPage(form)->summary()->text();
            QCOMPARE(lineStarting(summary, QStringLiteral("旧 合計")), c.totals);
            QCOMPARE(lineStarting(summary, QStringLiteral("行: ")), c.lines);
        }
    }

    // The choices the versions were listed with, on one line in the words
    // of the report's own block; they follow the window's controls.
    void diffSummaryGivesTheChoices() {
        TForm1 form;
        form.SubDirCheck->setChecked(true);
        form.ExcludeEdit->setText(QStringLiteral("gen; *.tmp"));
        QVERIFY(compare(form, {QString(), qs(fx_.path("old")), qs(fx_.path("new"))}));
        // KWELT_SHOTS names a folder for a picture of the page, to look at.
        if (const QString shots = qEnvironmentVariable("KWELT_SHOTS"); !shots.isEmpty()) {
            form.resize(1100, 700);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QVERIFY(form.grab().save(shots + QStringLiteral("/diff-summary.png")));
        }
        const QString mask = QStringLiteral("マスク: ");
        QString choices = lineStarting(diffPage(form)->summary()->text(), mask);
        QVERIFY2(choices.size() > mask.size(), qPrintable(diffPage(form)->summary()->text()));
        QVERIFY2(
            choices.endsWith(QStringLiteral(
                "　サブフォルダ: 含む　除外: gen; *.tmp　追跡ファイルのみ: いいえ　移動の追跡: "
                "する")),
            qPrintable(choices));

        form.SubDirCheck->setChecked(false);
        form.ExcludeEdit->setText(QString());
        QVERIFY(compare(form, {QString(), qs(fx_.path("old")), qs(fx_.path("new"))}));
        choices = lineStarting(diffPage(form)->summary()->text(), mask);
        QVERIFY2(choices.endsWith(QStringLiteral(
                     "　サブフォルダ: 含まない　除外: なし　追跡ファイルのみ: いいえ　移動の追跡: "
                     "する")),
                 qPrintable(choices));
    }

    // A commit's date in the dialog's lists is the one the summary names the
    // version with: local time, its offset shown.
    void dialogDatesInTheSummaryZone() {
        DiffDialog dialog;
        dialog.repository()->setText(qs(top_));
        dialog.readRepository();
        QTRY_VERIFY(!dialog.readingRevisions());
        const struct {
            QString tag;
            QString date;
        } cases[] = {{QStringLiteral("v1"), QStringLiteral("2025/12/16 08:37 +09:00")},
                     {QStringLiteral("v2"), QStringLiteral("2026/01/07 15:56 +09:00")}};
        for (const auto& c : cases) {
            const int at = dialog.oldSide()->findData(c.tag);
            QVERIFY(at >= 0);
            const QString entry = dialog.oldSide()->itemText(at);
            QVERIFY2(entry.contains(QStringLiteral("　") + c.date + QStringLiteral("　")),
                     qPrintable(entry));
        }

        TForm1 form;
        form.SubDirCheck->setChecked(true);
        QVERIFY(compare(form, {qs(top_), QStringLiteral("v1"), QStringLiteral("v2")}));
        const QString summary = diffPage(form)->summary()->text();
        QVERIFY2(summary.startsWith(QStringLiteral("旧: v1 (%1, %2)　→　新: v2 (%3, %4)")
                                        .arg(v1Commit_, cases[0].date, v2Commit_, cases[1].date)),
                 qPrintable(summary));
    }

    // A cache folder that cannot be made leaves the history right and says
    // so in Japanese first, the core's reason after it on its own line, as
    // the error boxes put it.
    void historyCacheFailureIsSaidInJapaneseFirst() {
        fx_.write("not-a-folder", "x\n");
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(fx_.path("not-a-folder/cache")));
        TForm1 form;
        form.SubDirCheck->setChecked(true);
        auto* p = form.findChild<HistoryPage*>(QStringLiteral("HistoryPage"));
        QVERIFY(p != nullptr);
        p->repository()->setText(qs(top_));
        p->readRepository();
        QTRY_VERIFY(!p->readingRevisions());
        p->range()->setEditText(QStringLiteral("すべて"));
        p->runButton()->click();
        QVERIFY(finishJob(form));
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(fx_.path("cache")));
        const QString status = p->findChild<QLabel*>(QStringLiteral("HistoryStatus"))->text();
        const QString said = QStringLiteral(
            "　キャッシュを使えませんでした（推移はキャッシュなしで作りました）。\n");
        const qsizetype at = status.indexOf(said);
        QVERIFY2(at > 0, qPrintable(status));
        // The rows were made all the same.
        QVERIFY2(status.contains(QStringLiteral("（2 コミット）")), qPrintable(status));
        const QString reason = status.mid(at + said.size());
        QVERIFY2(reason.contains(qs(fx_.path("not-a-folder"))), qPrintable(status));
    }
};

KWELT_GUI_TEST_MAIN(ReportTextsTest)
#include "tst_report_texts.moc"
