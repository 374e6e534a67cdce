// The window's grids as they are read: every header shown whole, in each view
// of the 差分結果 page and after each switch, and counts with thousands
// separators on screen while copies and saves keep plain digits.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>

#include "analysis/diff_table.h"
#include "analysis/result_table.h"
#include "app/DiffPage.h"
#include "app/ResultView.h"
#include "app/StringGrid.h"
#include "app/Unit1.h"
#include "gui_test_support.h"

using namespace kwelt;
using namespace kwelt::test;

namespace {

QByteArray codeLines(int n) {
    QByteArray text;
    for (int i = 0; i < n; ++i) text += "x" + QByteArray::number(i) + ";\n";
    return text;
}

// The shown columns of `grid` narrower than their header text needs.
QStringList cutHeaders(const QTableView& grid) {
    QStringList cut;
    const QHeaderView* header = grid.horizontalHeader();
    for (int c = 0; c < header->count(); ++c) {
        if (grid.isColumnHidden(c)) continue;
        const QString text = grid.model()->headerData(c, Qt::Horizontal).toString();
        if (grid.columnWidth(c) < header->fontMetrics().horizontalAdvance(text))
            cut << QStringLiteral("%1 (%2 < %3)")
                       .arg(text)
                       .arg(grid.columnWidth(c))
                       .arg(header->fontMetrics().horizontalAdvance(text));
    }
    return cut;
}

QString shown(const QAbstractItemModel& model, int row, int column) {
    return model.data(model.index(row, column), Qt::DisplayRole).toString();
}

}  // namespace

class GridsTest : public QObject {
    Q_OBJECT
    Fixture fx_;
    std::string startDir_;

    DiffPage* diffPage(TForm1& form) {
        return form.findChild<DiffPage*>(QStringLiteral("DiffSheet"));
    }
    void compare(TForm1& form) {
        DiffPage* p = diffPage(form);
        p->askSides = [this](DiffSides& sides) {
            sides = {QString(), qs(fx_.path("old")), qs(fx_.path("new"))};
            return true;
        };
        form.findChild<QAction*>(QStringLiteral("DiffAnalyze"))->trigger();
        QVERIFY(finishJob(form));
    }

private slots:
    void initTestCase() {
        startDir_ = platform::currentDirectory();
        fx_.mkdir("old/sub");
        fx_.mkdir("new/sub");
        fx_.write("old/big.c", codeLines(1200));
        fx_.write("new/big.c", codeLines(1234));
        fx_.write("old/sub/s.c", "s;\n");
        fx_.write("new/sub/s.c", "s;\nt;\n");
        QVERIFY(::chdir(fx_.root().c_str()) == 0);  // the settings file lands here
    }
    void cleanupTestCase() { QVERIFY(::chdir(startDir_.c_str()) == 0); }
    void init() { QVERIFY(::chdir(fx_.root().c_str()) == 0); }

    // The first switch to フォルダ別 shows columns the file view kept hidden;
    // each is sized to its header, and so is every column the class split
    // or the way back shows.
    void diffHeadersWholeInEveryView() {
        TForm1 form;
        form.resize(1000, 700);
        form.SubDirCheck->setChecked(true);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        compare(form);
        DiffPage* p = diffPage(form);
        auto* grid = p->findChild<StringGrid*>(QStringLiteral("DiffGrid"));
        auto* view = p->findChild<QComboBox*>(QStringLiteral("DiffView"));
        auto* split = p->findChild<QCheckBox*>(QStringLiteral("DiffClassSplit"));
        QCOMPARE(cutHeaders(*grid), QStringList());
        const struct {
            int view;
            bool split;
        } steps[] = {{1, false}, {1, true}, {0, true}, {0, false}, {1, false}};
        for (const auto& s : steps) {
            view->setCurrentIndex(s.view);
            split->setChecked(s.split);
            QVERIFY2(cutHeaders(*grid).isEmpty(),
                     qPrintable(QStringLiteral("view %1, split %2: ").arg(s.view).arg(s.split) +
                                cutHeaders(*grid).join(QStringLiteral(", "))));
        }
        form.close();
    }

    // Counts show grouped by thousands in the result grid and the diff
    // grid, in both of its views; "No." and texts as they are.
    void countsShowWithSeparators() {
        TForm1 form;
        form.resize(1000, 700);
        form.SubDirCheck->setChecked(true);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        form.DirectoryList->setDirectory(fx_.path("new"));
        form.AddDirectoryButtonClick();
        form.Button1->click();
        QVERIFY(finishJob(form));
        const ResultTableModel& result = *form.ResultCells;
        const int total = static_cast<int>(Column::total);
        int big = -1;
        for (int r = 0; r < result.rowCount(); ++r)
            if (shown(result, r, static_cast<int>(Column::fileName))
                    .endsWith(QStringLiteral("big.c")))
                big = r;
        QVERIFY(big >= 0);
        QCOMPARE(shown(result, big, total), QStringLiteral("1,234"));
        QCOMPARE(result.cellText(total, big + 1), std::string("1234"));
        QCOMPARE(shown(result, result.rowCount() - 1, total), QStringLiteral("1,236"));  // 合計
        QCOMPARE(shown(result, big, static_cast<int>(Column::no)), QString::number(big + 1));
        // Wide enough for the separators as well as the digits.
        QVERIFY(form.ResultGrid->columnWidth(total) >=
                form.ResultGrid->fontMetrics().horizontalAdvance(QStringLiteral("1,236")));
        QCOMPARE(form.ResultGrid->model()
                         ->data(result.index(big, total), Qt::TextAlignmentRole)
                         .value<Qt::Alignment>() &
                     Qt::AlignRight,
                 Qt::AlignRight);

        compare(form);
        DiffPage* p = diffPage(form);
        const DiffTableModel& diff = *p->model();
        // big.c: 1200 lines the same, 34 added.
        int row = -1;
        for (int r = 0; r < diff.rowCount(); ++r)
            if (shown(diff, r, kDiffNameColumn) == QStringLiteral("big.c")) row = r;
        QVERIFY(row >= 0);
        const int same = kDiffColumns - 5;  // 同一全行数
        QCOMPARE(shown(diff, row, same), QStringLiteral("1,200"));
        QCOMPARE(diff.cellText(same, row + 1), std::string("1200"));
        p->findChild<QComboBox*>(QStringLiteral("DiffView"))->setCurrentIndex(1);
        QCOMPARE(shown(diff, diff.rowCount() - 1, diff.colCount() - 5), QStringLiteral("1,201"));
    }

    // Ctrl+C on a grid copies digits, not the shown separators: a
    // spreadsheet reads "1234" as a number in every locale.
    void copiesKeepPlainDigits() {
        TForm1 form;
        form.resize(1000, 700);
        form.SubDirCheck->setChecked(true);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        compare(form);
        DiffPage* p = diffPage(form);
        auto* grid = p->findChild<StringGrid*>(QStringLiteral("DiffGrid"));
        const DiffTableModel& diff = *p->model();
        const int same = kDiffColumns - 5;
        grid->setCurrentIndex(diff.index(diff.rowCount() - 1, same));  // 合計
        QCOMPARE(shown(diff, diff.rowCount() - 1, same), QStringLiteral("1,201"));
        QApplication::clipboard()->clear();
        QTest::keySequence(grid, QKeySequence::Copy);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("1201"));
        // A text cell copies as it is.
        grid->setCurrentIndex(diff.index(diff.rowCount() - 1, kDiffNameColumn));
        QTest::keySequence(grid, QKeySequence::Copy);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("合計"));
        form.close();
    }
};

KWELT_GUI_TEST_MAIN(GridsTest)
#include "tst_grids.moc"
