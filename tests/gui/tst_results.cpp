// The result grid after a run: nothing cut off (numbers at their widest, the
// path taking the rest and shortening in the middle, its whole text as the
// tooltip, columns sized by hand), sorting by a header click and saving in
// the order shown, copying rows through the clipboard, opening a file or its
// folder (Enter, double click, the context menu), and Tab leaving the grid.
#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>

#include "app/FileDrop.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "gui_test_support.h"

using namespace kwelt;
using namespace kwelt::test;

namespace {

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

// Saves through the save dialog as a user would: types the name and accepts.
void saveAs(TForm1& form, const QString& name) {
    QTimer::singleShot(0, [name] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        // The file saved before is proposed, selected in the list; typing a
        // name deselects it, but only with the focus in the name box, which
        // an offscreen window does not give.
        dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"))->clearSelection();
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
        static_cast<QDialog*>(dialog)->accept();
    });
    form.ResultSave->trigger();
    QVERIFY(finishJob(form));
}

QByteArray kweltCount(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(KWELT_COUNT_EXE), args);
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

}  // namespace

class ResultsTest : public QObject {
    Q_OBJECT

private:
    Fixture fx_;
    Fixture home_;
    std::string startDir_;
    // small.c 3 lines, big.c 123456, "long…" 20, mid.h 7 — in this order.
    QStringList files_;

    // A file run over the fixture's files in `files_` order, in a shown window.
    void run(TForm1& form) {
        form.ExtFilter->setCurrentIndex(1);
        form.DirectoryList->setDirectory(fx_.path("r"));
        for (const QString& name : files_) {
            form.FileList->clearSelection();
            for (int i = 0; i < form.FileList->count(); ++i)
                if (form.FileList->item(i)->text() == name)
                    form.FileList->item(i)->setSelected(true);
            form.AddFileButtonClick();
        }
        form.Button2->click();
        QVERIFY(finishJob(form));
        QCOMPARE(form.ResultCells->gridRowCount(), files_.size() + 2);
        // The result page in front and laid out, so that rows are where a click lands.
        QCOMPARE(form.CheckControl->currentIndex(), 2);
        QTRY_VERIFY(form.ResultGrid->isVisible());
        QCoreApplication::processEvents();
    }

    static QString cellOf(const TForm1& form, int gridRow, int col) {
        return qs(form.ResultCells->cell(col, gridRow));
    }

    static QStringList column(const TForm1& form, int col) {
        QStringList out;
        for (int r = 1; r < form.ResultCells->gridRowCount(); ++r) out << cellOf(form, r, col);
        return out;
    }

    static void clickHeader(TForm1& form, int section) {
        QHeaderView* header = form.ResultGrid->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

    static QPoint cellCentre(const TForm1& form, int gridRow, int col) {
        return form.ResultGrid->visualRect(form.ResultCells->index(gridRow - 1, col)).center();
    }

    // As the display delivers it: a click, then the second press as a double click.
    static void doubleClick(TForm1& form, int gridRow, int col) {
        QTest::mouseClick(form.ResultGrid->viewport(), Qt::LeftButton, {},
                          cellCentre(form, gridRow, col));
        QTest::mouseDClick(form.ResultGrid->viewport(), Qt::LeftButton, {},
                           cellCentre(form, gridRow, col));
    }

private slots:
    void initTestCase() {
        qputenv("HOME", QByteArray::fromStdString(home_.root()));
        startDir_ = platform::currentDirectory();
        fx_.mkdir("r");
        fx_.write("r/small.c", "a;\n// b\n\n");
        fx_.write("r/big.c", QByteArray(123456, '\n'));
        const std::string longName(120, 'n');
        fx_.write("r/" + longName + "_end.c", QByteArray(20, '\n'));
        fx_.write("r/mid.h", "#x\n#y\n#z\nq;\nr;\n\n\n");
        files_ = {"small.c", "big.c", qs(longName + "_end.c"), "mid.h"};
        Form2 = new TForm2;
    }
    void cleanupTestCase() {
        delete Form2;
        Form2 = nullptr;
    }
    // Started in a folder of its own, where a close leaves its settings file.
    void init() { QVERIFY(::chdir(home_.root().c_str()) == 0); }
    void cleanup() { QVERIFY(::chdir(startDir_.c_str()) == 0); }

    // ---- nothing cut off ---------------------------------------------------------

    void numbersAtTheirWidestPathTakesTheRest() {
        ErrorRecorder boxes;
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        run(form);
        form.CheckControl->setCurrentIndex(2);
        ResultView* grid = form.ResultGrid;
        const int least[] = {32, 262, 43, 53, 63, 51, 56};
        const int margin = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
        for (int c : {0, 2, 3, 4, 5, 6}) {
            QVERIFY2(grid->columnWidth(c) >= least[c], qPrintable(QString::number(c)));
            for (const QString& text : column(form, c))
                QVERIFY2(
                    grid->fontMetrics().horizontalAdvance(text) + margin <= grid->columnWidth(c),
                    qPrintable(QStringLiteral("column %1: %2").arg(c).arg(text)));
        }
        QCOMPARE(cellOf(form, 5, 2), QStringLiteral("123486"));  // the widest count: the totals
        // The path column fills the grid exactly: no gap, no sideways scrolling.
        int sum = 0;
        for (int c = 0; c < 7; ++c) sum += grid->columnWidth(c);
        QCOMPARE(sum, grid->viewport()->width());
        QVERIFY(!grid->horizontalScrollBar()->isVisible());
        // It follows the window's width.
        const int pathBefore = grid->columnWidth(1);
        form.resize(form.width() + 150, form.height());
        QTRY_COMPARE(grid->columnWidth(1), pathBefore + 150);
        // The long path shortens in the middle: its end, the file name, stays.
        QCOMPARE(grid->textElideMode(), Qt::ElideMiddle);
        QVERIFY(dynamic_cast<QStyledItemDelegate*>(grid->itemDelegate()) != nullptr);
        const QModelIndex longPath = form.ResultCells->index(2, 1);
        QCOMPARE(longPath.data(Qt::ToolTipRole).toString(),
                 qs(fx_.path("r/" + std::string(120, 'n') + "_end.c")));
        QVERIFY(grid->fontMetrics().horizontalAdvance(longPath.data().toString()) >
                grid->columnWidth(1));
        QVERIFY(!form.ResultCells->index(4, 1).data(Qt::ToolTipRole).isValid());  // the totals row
        // Columns can be sized by hand; the path then gives or takes the difference.
        QHeaderView* header = grid->horizontalHeader();
        QCOMPARE(header->sectionResizeMode(2), QHeaderView::Interactive);
        const int path = grid->columnWidth(1);
        header->resizeSection(2, grid->columnWidth(2) + 40);
        QCOMPARE(grid->columnWidth(1), path - 40);
        form.close();
    }

    void longPathsKeepTheirFileName() {
        const QFontMetrics metrics(QApplication::font());
        const QString path =
            QStringLiteral("/home/user/projects/kwelt/src/analysis/CollectFiles.cpp");
        QCOMPARE(elidePath(path, metrics, metrics.horizontalAdvance(path)), path);
        const int width =
            metrics.horizontalAdvance(QStringLiteral("/home/user/…/CollectFiles.cpp"));
        const QString shown = elidePath(path, metrics, width);
        QVERIFY2(shown.endsWith(QStringLiteral("/CollectFiles.cpp")), qPrintable(shown));
        QVERIFY2(shown.startsWith(QStringLiteral("/h")), qPrintable(shown));
        QVERIFY(shown.contains(QChar(0x2026)));
        QVERIFY(metrics.horizontalAdvance(shown) <= width);
        // A name too long by itself is shortened too, in its middle.
        const QString narrow =
            elidePath(path, metrics, metrics.horizontalAdvance(QStringLiteral("Collect")));
        QVERIFY(metrics.horizontalAdvance(narrow) <=
                metrics.horizontalAdvance(QStringLiteral("Collect")));
    }

    void emptyTableKeepsTheLeastWidths() {
        ErrorRecorder boxes;
        TForm1 form;
        const int least[] = {32, 262, 43, 53, 63, 51, 56};
        for (int c : {0, 2, 3, 4, 5, 6}) QVERIFY(form.ResultGrid->columnWidth(c) >= least[c]);
    }

    // ---- sorting ----------------------------------------------------------------------

    void headerClickSortsAndReverses() {
        ErrorRecorder boxes;
        TForm1 form;
        testModelsOf(&form);  // the sort keeps the model sound for its views
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        run(form);
        form.CheckControl->setCurrentIndex(2);
        const QStringList runOrder = column(form, 1);
        clickHeader(form, 2);  // 全行数
        QCOMPARE(column(form, 2), (QStringList{"3", "7", "20", "123456", "123486"}));
        QCOMPARE(column(form, 0),
                 (QStringList{"1", "4", "3", "2", ""}));  // each file keeps its No.
        clickHeader(form, 2);
        QCOMPARE(column(form, 2), (QStringList{"123456", "20", "7", "3", "123486"}));
        QCOMPARE(cellOf(form, 5, 1), QStringLiteral("合計"));
        QCOMPARE(form.ResultGrid->horizontalHeader()->sortIndicatorSection(), 2);
        QCOMPARE(form.ResultGrid->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        clickHeader(form, 1);  // paths by their bytes
        QCOMPARE(cellOf(form, 1, 1), qs(fx_.path("r/big.c")));
        clickHeader(form, 0);  // "No.": the run order again
        QCOMPARE(column(form, 1), runOrder);
        // The selection stays on its file through a sort.
        form.ResultGrid->selectRow(0);  // small.c
        clickHeader(form, 3);
        clickHeader(form, 3);  // 実効行数 descending: small.c (1) moves
        const QModelIndexList selected = form.ResultGrid->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(cellOf(form, selected[0].row() + 1, 1), qs(fx_.path("r/small.c")));
        // A new run starts in run order without an arrow.
        form.Button2->click();
        QVERIFY(finishJob(form));
        QCOMPARE(column(form, 1), runOrder);
        QCOMPARE(form.ResultGrid->horizontalHeader()->sortIndicatorSection(), -1);
        form.close();
    }

    void savingWritesTheOrderShown() {
        Fixture out;
        ErrorRecorder boxes;
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        run(form);
        form.CheckControl->setCurrentIndex(2);
        clickHeader(form, 2);
        clickHeader(form, 2);
        saveAs(form, qs(out.path("sorted.csv")));
        const QList<QByteArray> lines = out.read("sorted.csv").split('\n');
        QCOMPARE(lines.size(), 7);  // header, 4 files, totals, and the empty rest after the last LF
        QVERIFY(lines[1].startsWith("2," + QByteArray::fromStdString(fx_.path("r/big.c")) +
                                    ",123456,"));
        QVERIFY(lines[4].startsWith("1,"));
        QVERIFY(lines[5].startsWith(",合計,123486,"));
        // Back in run order, the bytes are kwelt-count's.
        clickHeader(form, 0);
        saveAs(form, qs(out.path("run.csv")));
        QStringList args{"--"};
        for (const QString& name : files_) args << qs(fx_.path("r/")) + name;
        QCOMPARE(out.read("run.csv"), kweltCount(args));
        QVERIFY(boxes.texts.isEmpty());
        form.close();
    }

    // ---- copying and opening ----------------------------------------------------------

    void ctrlCCopiesRowsWithTheHeader() {
        ErrorRecorder boxes;
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        run(form);
        form.CheckControl->setCurrentIndex(2);
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(form.ResultGrid->viewport(), Qt::LeftButton, {}, cellCentre(form, 1, 1));
        QTest::mouseClick(form.ResultGrid->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          cellCentre(form, 2, 4));
        QTest::keyClick(form.ResultGrid, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 "No.\tファイル名\t全行数\t実効行数\tコメント行数\tマクロ行数\t空行数\n"
                 "1\t" +
                     qs(fx_.path("r/small.c")) +
                     "\t3\t1\t1\t0\t1\n"
                     "2\t" +
                     qs(fx_.path("r/big.c")) + "\t123456\t0\t0\t0\t123456\n");
        // The totals row copies like any other.
        QTest::mouseClick(form.ResultGrid->viewport(), Qt::LeftButton, {}, cellCentre(form, 5, 0));
        QTest::keyClick(form.ResultGrid, Qt::Key_C, Qt::ControlModifier);
        QVERIFY(
            QGuiApplication::clipboard()->text().endsWith("\n\t合計\t123486\t3\t1\t3\t123479\n"));
        form.close();
    }

    void enterAndDoubleClickOpenTheFile() {
        ErrorRecorder boxes;
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        run(form);
        form.CheckControl->setCurrentIndex(2);
        doubleClick(form, 4, 3);
        form.ResultGrid->setRow(2);
        QTest::keyClick(form.ResultGrid, Qt::Key_Return);
        form.ResultGrid->setRow(5);  // the totals row names no file
        QTest::keyClick(form.ResultGrid, Qt::Key_Enter);
        doubleClick(form, 5, 1);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(catcher.urls, (QList<QUrl>{QUrl::fromLocalFile(qs(fx_.path("r/mid.h"))),
                                            QUrl::fromLocalFile(qs(fx_.path("r/big.c")))}));
        QVERIFY(boxes.texts.isEmpty());
        form.close();
    }

    void contextMenuCopiesOpensAndOpensTheFolder() {
        ErrorRecorder boxes;
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        run(form);
        form.CheckControl->setCurrentIndex(2);
        ResultView* grid = form.ResultGrid;
        auto menuOn = [&](int gridRow) {
            const QPoint at = cellCentre(form, gridRow, 1);
            QContextMenuEvent event(QContextMenuEvent::Mouse, at,
                                    grid->viewport()->mapToGlobal(at));
            QApplication::sendEvent(grid->viewport(), &event);
            QTRY_VERIFY(grid->ContextMenu->isVisible());
        };
        QStringList texts;
        for (QAction* a : grid->ContextMenu->actions()) texts << a->text();
        QCOMPARE(texts, (QStringList{"コピー(&C)", "開く(&O)", "フォルダを開く(&F)"}));

        menuOn(3);  // the right click takes the row under it
        QCOMPARE(grid->row(), 3);
        grid->OpenCommand->trigger();
        grid->ContextMenu->hide();
        menuOn(1);
        grid->OpenFolderCommand->trigger();
        grid->ContextMenu->hide();
        QGuiApplication::clipboard()->clear();
        menuOn(4);
        grid->CopyCommand->trigger();
        grid->ContextMenu->hide();
        QCOMPARE(QGuiApplication::clipboard()->text().section('\n', 1),
                 "4\t" + qs(fx_.path("r/mid.h")) + "\t7\t2\t0\t3\t2\n");
        menuOn(5);  // the totals row: copy only
        QVERIFY(grid->CopyCommand->isEnabled());
        QVERIFY(!grid->OpenCommand->isEnabled());
        QVERIFY(!grid->OpenFolderCommand->isEnabled());
        grid->ContextMenu->hide();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(catcher.urls, (QList<QUrl>{QUrl::fromLocalFile(qs(fx_.path("r/")) + files_[2]),
                                            QUrl::fromLocalFile(qs(fx_.path("r")))}));
        form.close();
    }

    void fileUrlsKeepTheBytesOfTheName() {
        // A name that is not UTF-8 still leads to its own file, and the
        // root's doubled separator names the same file.
        QCOMPARE(localFileUrl("/tmp/a\xff b.c").toEncoded(), QByteArray("file:///tmp/a%FF%20b.c"));
        QCOMPARE(localFileUrl("//main.c").toLocalFile(), QStringLiteral("/main.c"));
        QCOMPARE(localPaths({localFileUrl("/tmp/a\xff b.c")}),
                 std::vector<std::string>{"/tmp/a\xff b.c"});
    }

    // ---- Tab ----------------------------------------------------------------------------

    void tabLeavesTheGrids() {
        ErrorRecorder boxes;
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        run(form);
        form.activateWindow();  // the progress window had the focus during the run
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.CheckControl->setCurrentIndex(2);
        for (Qt::KeyboardModifiers modifiers :
             {Qt::KeyboardModifiers{}, Qt::KeyboardModifiers{Qt::ShiftModifier}}) {
            form.ResultGrid->setFocus();
            form.ResultGrid->setRow(2);
            QTRY_VERIFY(form.ResultGrid->hasFocus());
            QTest::keyClick(form.ResultGrid, Qt::Key_Tab, modifiers);
            QVERIFY(!form.ResultGrid->hasFocus());
            QCOMPARE(form.ResultGrid->row(), 2);
        }
        form.CheckControl->setCurrentIndex(0);
        form.CheckDirectoryList->setFocus();
        QTRY_VERIFY(form.CheckDirectoryList->hasFocus());
        QTest::keyClick(form.CheckDirectoryList, Qt::Key_Tab);
        QVERIFY(!form.CheckDirectoryList->hasFocus());
        form.close();
    }
};

KWELT_GUI_TEST_MAIN(ResultsTest)
#include "tst_results.moc"
