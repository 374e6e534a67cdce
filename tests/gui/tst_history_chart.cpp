// The 推移 page's chart as it is read: the count axis fits the lines shown
// (or starts at 0 when asked), a click on a legend entry takes its line out
// of the fit, and the title names the repository, the range, the period and
// the dates, in the window and in a saved picture.
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QValueAxis>

#include "analysis/history_table.h"
#include "app/HistoryPage.h"
#include "app/Unit1.h"
#include "gui_test_support.h"

using namespace kwelt;
using namespace kwelt::test;

namespace {

// `n` lines of code, one statement each.
QByteArray codeLines(int n) {
    QByteArray text;
    for (int i = 0; i < n; ++i) text += "int v" + QByteArray::number(i) + ";\n";
    return text;
}

QValueAxis* countAxis(QChart* chart) {
    return qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).value(0));
}

// The least and the most value of the lines a chart shows.
std::pair<double, double> shownSpan(QChart* chart) {
    double least = 1e300, most = -1e300;
    for (QAbstractSeries* s : chart->series()) {
        auto* line = qobject_cast<QLineSeries*>(s);
        if (line == nullptr || !line->isVisible()) continue;
        for (const QPointF& p : line->points()) {
            least = std::min(least, p.y());
            most = std::max(most, p.y());
        }
    }
    return {least, most};
}

}  // namespace

class HistoryChartTest : public QObject {
    Q_OBJECT
    Fixture fx_;
    std::string startDir_;
    std::string top_;

    bool git(const QStringList& args, const char* date = nullptr) {
        return gitIn(top_, args, date);
    }
    bool commit(const char* date) {
        return git({QStringLiteral("add"), QStringLiteral("-A")}) &&
               git({QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("step")}, date);
    }
    HistoryPage* page(TForm1& form) {
        return form.findChild<HistoryPage*>(QStringLiteral("HistoryPage"));
    }
    void show(HistoryPage* p, TForm1& form, const std::string& folder, const QString& range,
              const QString& period) {
        p->repository()->setText(qs(folder));
        p->readRepository();
        QTRY_VERIFY(!p->readingRevisions());
        p->range()->setEditText(range);
        p->period()->setCurrentIndex(p->period()->findText(period));
        p->runButton()->click();
        QVERIFY(finishJob(form));
        QVERIFY(p->model()->result() != nullptr);
    }

private slots:
    void initTestCase() {
        startDir_ = platform::currentDirectory();
        QVERIFY(::chdir(fx_.root().c_str()) == 0);
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(fx_.path("cache")));
        top_ = fx_.mkdir("curlish");
        fx_.mkdir("curlish/lib");
        QVERIFY(git({QStringLiteral("init"), QStringLiteral("-q")}));
        // A tree of 1000 lines that grows by a few percent over three months.
        fx_.write("curlish/lib/big.c", codeLines(1000));
        fx_.write("curlish/note.h", "// a\n\n");
        QVERIFY(commit("2024-01-05T12:00:00"));
        QVERIFY(git({QStringLiteral("tag"), QStringLiteral("v1")}));
        fx_.write("curlish/lib/big.c", codeLines(1030));
        QVERIFY(commit("2024-02-05T12:00:00"));
        fx_.write("curlish/lib/big.c", codeLines(1060));
        QVERIFY(commit("2024-03-05T12:00:00"));
    }
    void cleanupTestCase() { QVERIFY(::chdir(startDir_.c_str()) == 0); }
    void init() { QVERIFY(::chdir(fx_.root().c_str()) == 0); }

    // Off by default, the count axis fits the lines shown; "0 から" puts it
    // back to 0 and off fits again, without a new run.
    void countAxisFitsTheLinesOrStartsAtZero() {
        TForm1 form;
        form.SubDirCheck->setChecked(true);
        HistoryPage* p = page(form);
        QVERIFY(!p->fromZero()->isChecked());
        show(p, form, top_, QStringLiteral("すべて"), QStringLiteral("月"));
        QValueAxis* axis = countAxis(p->chart());
        QVERIFY(axis != nullptr);
        const auto [least, most] = shownSpan(p->chart());
        QCOMPARE(least, 0.0);  // no macro line anywhere: all five lines shown reach 0
        QVERIFY(axis->min() <= least && axis->max() >= most);

        // Only the total and the code left: the axis holds them and little else.
        const QList<QLegendMarker*> markers = p->chart()->legend()->markers();
        QCOMPARE(markers.size(), 5);
        for (int k = 2; k < 5; ++k) emit markers.at(k)->clicked();
        QVERIFY(!markers.at(2)->series()->isVisible());
        QVERIFY(markers.at(2)->isVisible());  // its entry stays, to be clicked again
        const auto [codeLeast, codeMost] = shownSpan(p->chart());
        QCOMPARE(codeLeast, 1000.0);
        QCOMPARE(codeMost, 1062.0);
        QVERIFY2(axis->min() > 0 && axis->min() <= codeLeast && axis->max() >= codeMost &&
                     axis->max() - axis->min() <= 2 * (codeMost - codeLeast),
                 qPrintable(QStringLiteral("%1..%2").arg(axis->min()).arg(axis->max())));

        p->fromZero()->setChecked(true);
        QCOMPARE(axis->min(), 0.0);
        QVERIFY(axis->max() >= codeMost);
        p->fromZero()->setChecked(false);
        QVERIFY(axis->min() > 0);

        // Every line back: the fit takes in the blank and comment lines again.
        for (int k = 2; k < 5; ++k) emit markers.at(k)->clicked();
        QVERIFY(markers.at(2)->series()->isVisible());
        QCOMPARE(axis->min(), 0.0);

        // The table shows its counts grouped by thousands.
        const HistoryTableModel& table = *p->model();
        const QModelIndex last = table.index(table.rowCount() - 2, kHistoryFirstCountColumn);
        QCOMPARE(table.data(last, Qt::DisplayRole).toString(), QStringLiteral("1,062"));
        QCOMPARE(table.cellText(kHistoryFirstCountColumn, table.rowCount() - 1),
                 std::string("1062"));
    }

    // A history of one value throughout still has an axis around it.
    void oneValueHasABandAroundIt() {
        TForm1 form;
        form.SubDirCheck->setChecked(true);
        HistoryPage* p = page(form);
        show(p, form, top_, QStringLiteral("v1"), QStringLiteral("月"));
        for (QLegendMarker* m : p->chart()->legend()->markers())
            if (m->label() != qs(historyColumnHeader(kHistoryFirstCountColumn))) emit m->clicked();
        QValueAxis* axis = countAxis(p->chart());
        QVERIFY(axis->min() < 1002.0 && axis->max() > 1002.0);
        QVERIFY(axis->min() >= 0);
    }

    // The title says whose history, which range, by what period and between
    // which dates, as asked when the run started.
    void titleNamesRepositoryRangeAndPeriod() {
        TForm1 form;
        form.SubDirCheck->setChecked(true);
        HistoryPage* p = page(form);
        QCOMPARE(p->chart()->title(), QString());
        const struct {
            std::string folder;
            QString range;
            QString period;
            QString title;
        } cases[] = {
            {top_, QStringLiteral("すべて"), QStringLiteral("月"),
             QStringLiteral("curlish　すべて　月ごと（2024/01/05〜2024/03/05）")},
            {top_, QStringLiteral("v1..main"), QStringLiteral("コミット"),
             QStringLiteral("curlish　v1..main　コミットごと（2024/02/05〜2024/03/05）")},
            {fx_.path("curlish/lib"), QStringLiteral("v1（タグ）"), QStringLiteral("週"),
             QStringLiteral("curlish/lib　v1　週ごと（2024/01/05）")},
        };
        for (const auto& c : cases) {
            show(p, form, c.folder, c.range, c.period);
            QCOMPARE(p->chart()->title(), c.title);
        }
        // A relative folder is named by the folder it stands for.
        WorkingDirectory in(top_ + "/lib");
        show(p, form, "..", QStringLiteral("すべて"), QStringLiteral("月"));
        QVERIFY2(p->chart()->title().startsWith(QStringLiteral("curlish　すべて　月ごと")),
                 qPrintable(p->chart()->title()));
        // Changing the controls afterwards does not rename the chart shown.
        p->period()->setCurrentIndex(p->period()->findText(QStringLiteral("日")));
        QVERIFY(p->chart()->title().contains(QStringLiteral("月ごと")));
    }

    // The saved picture carries the title.
    void savedChartCarriesTheTitle() {
        TForm1 form;
        form.resize(900, 700);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.SubDirCheck->setChecked(true);
        HistoryPage* p = page(form);
        form.CheckControl->setCurrentWidget(p);
        show(p, form, top_, QStringLiteral("すべて"), QStringLiteral("月"));
        p->chooseChartFile = [&](const QStringList&, QString*) {
            return qs(fx_.path("chart.svg"));
        };
        p->findChild<QPushButton*>(QStringLiteral("HistorySaveChart"))->click();
        QVERIFY(finishJob(form));
        const QString svg = QString::fromUtf8(fx_.read("chart.svg"));
        // Qt writes each run of glyphs as a text of its own.
        QVERIFY2(svg.contains(QStringLiteral("curlish")), qPrintable(svg.left(400)));
        form.close();
    }
};

KWELT_GUI_TEST_MAIN(HistoryChartTest)
#include "tst_history_chart.moc"
