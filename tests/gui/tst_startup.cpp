// The main window at start-up and close: its controls, and the folder and
// subfolder option remembered in the start directory's Kwelt.inf.
#include <QAction>
#include <QFontDatabase>
#include <QFontInfo>
#include <QWindow>

#include <chrono>
#include <csignal>
#include <thread>

#include "app/DiffPage.h"
#include "app/Unit1.h"
#include "gui_test_support.h"

using namespace kwelt;
using namespace kwelt::test;

namespace {

// Fills in the folders a settings text names: @F@ the remembered folder, @S@
// the start directory, @H@ the home folder, @GONE@ a folder that is not there.
QByteArray expand(QByteArray text, const std::string& folder, const std::string& start,
                  const std::string& home, const std::string& gone) {
    // The array comes in by value, so the row's own text keeps its placeholders and can be
    // expanded again with other folders. replace() changes every occurrence, and a text without
    // placeholders comes back as it was. With the folder /tmp/x/remembered,
    // "LATEST-DIRECTORY=@F@\r\n" becomes "LATEST-DIRECTORY=/tmp/x/remembered\r\n".
    text.replace("@F@", QByteArray::fromStdString(folder));
    text.replace("@S@", QByteArray::fromStdString(start));
    text.replace("@H@", QByteArray::fromStdString(home));
    text.replace("@GONE@", QByteArray::fromStdString(gone));
    return text;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, and feeds each slot that has a
// partner ending in _data one row at a time. A test builds its own TForm1. The form settles its
// settings path, its folder and its check box while it is being constructed, so a test that cares
// about them makes its folders, enters the start directory and sets HOME before the form's
// declaration. The process's current directory and HOME are shared by all the tests, and the form
// moves the current directory when its folder changes.
class StartupTest : public QObject {
    Q_OBJECT

private:
    // Stands in as the home folder for the whole run. As a member it lasts as long as the test
    // object, so forms built in any test find it there. The tests also look into it to see that no
    // settings file was written to the wrong place.
    Fixture home_;

private slots:
    // Called once by Qt Test, ahead of the first test function, so that every form built later
    // sees this HOME. The two tests that change HOME put the value back right after their form is
    // constructed.
    void initTestCase() {
        // Never the developer's own home folder.
        qputenv("HOME", QByteArray::fromStdString(home_.root()));
    }

    // The name column is the objectName that controls() looks up, so renaming a control in the
    // form breaks its row. The text column counts only for buttons and group boxes; for the other
    // classes it is left empty and not compared.
    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("text");
        QTest::newRow("folder group") << "GroupBox2"
                                      << "QGroupBox"
                                      << "フォルダ";
        QTest::newRow("file group") << "GroupBox3"
                                    << "QGroupBox"
                                    << "ファイル";
        QTest::newRow("information group") << "GroupBox1"
                                           << "QGroupBox"
                                           << "情報";
        QTest::newRow("folder add button") << "AddDirectoryButton"
                                           << "QPushButton"
                                           << "→";
        QTest::newRow("file add button") << "AddFileButton"
                                         << "QPushButton"
                                         << "→";
        QTest::newRow("folder analysis") << "Button1"
                                         << "QPushButton"
                                         << "フォルダを解析";
        QTest::newRow("file analysis") << "Button2"
                                       << "QPushButton"
                                       << "ファイルを解析";
        QTest::newRow("subfolder option") << "SubDirCheck"
                                          << "QCheckBox"
                                          << "サブフォルダも対象";
        // Classes declared in a namespace carry it in their meta-object name, so the row has to
        // say kwelt::DriveComboBox. The bare class name would make inherits() answer false.
        QTest::newRow("drive box") << "DriveBox"
                                   << "kwelt::DriveComboBox"
                                   << "";
        QTest::newRow("folder list") << "DirectoryList"
                                     << "kwelt::DirectoryListBox"
                                     << "";
        QTest::newRow("filter box") << "ExtFilter"
                                    << "kwelt::FilterComboBox"
                                    << "";
        QTest::newRow("file list") << "FileList"
                                   << "kwelt::FileListBox"
                                   << "";
        QTest::newRow("toolbar") << "ToolBar1"
                                 << "QToolBar"
                                 << "";
        QTest::newRow("pages") << "CheckControl"
                               << "QTabWidget"
                               << "";
        QTest::newRow("folder targets") << "CheckDirectoryList"
                                        << "kwelt::StringGrid"
                                        << "";
        QTest::newRow("file targets") << "CheckFileList"
                                      << "QListWidget"
                                      << "";
        QTest::newRow("result status") << "ResultStatusBar"
                                       << "QStatusBar"
                                       << "";
        QTest::newRow("result table") << "ResultGrid"
                                      << "kwelt::StringGrid"
                                      << "";
        // Plain frames without a text, so each row is named after its object. ToolButton1 and
        // ToolButton2 are frames too, in spite of their names: sizes_data() lists them as the
        // toolbar's separators, 8 by 17.
        for (const char* name : {"Panel1", "Panel2", "Panel3", "Panel4", "Panel5", "Panel6",
                                 "Panel7", "Panel8", "ToolButton1", "ToolButton2"})
            QTest::newRow(name) << QString::fromLatin1(name) << "QFrame"
                                << "";
        // Only presence and class are checked by these rows; direction, handle width and children
        // are left to splitters().
        for (const char* name : {"Splitter1", "Splitter2", "Splitter3", "Splitter4"})
            QTest::newRow(name) << QString::fromLatin1(name) << "QSplitter"
                                << "";
    }

    void controls() {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QString, text);
        // Declared before the form so that it is already in place when the constructor runs and is
        // destroyed after the form. The same order is kept in the other tests, and the settings
        // tests depend on it to count boxes raised during construction.
        ErrorRecorder errors;
        TForm1 form;
        // findChild() searches the whole tree below the form, so a row holds wherever the control
        // is nested.
        auto* control = form.findChild<QWidget*>(name);
        QVERIFY2(control != nullptr, qPrintable(name));
        // inherits() accepts a subclass as well: a control may be replaced by one derived from the
        // named class without changing the row.
        QVERIFY(control->inherits(className.toLatin1().constData()));
        // QAbstractButton covers the push buttons and the check box alike. A control that is
        // neither a button nor a group box passes both casts as null and has its text left
        // unchecked.
        if (auto* button = qobject_cast<QAbstractButton*>(control)) QCOMPARE(button->text(), text);
        if (auto* group = qobject_cast<QGroupBox*>(control)) QCOMPARE(group->title(), text);
    }

    void sizes_data() {
        QTest::addColumn<QString>("name");
        // Positions are relative to the parent widget, not to the window. A row such as QRect(-1,
        // 0, 24, 161) leaves x open and asks for y 0, width 24 and height 161.
        QTest::addColumn<QRect>("geometry");  // -1: not fixed by the layout
        QTest::newRow("drive box") << "DriveBox" << QRect(3, 3, 273, 18);
        QTest::newRow("folder add button") << "AddDirectoryButton" << QRect(-1, 0, 24, 161);
        QTest::newRow("filter box") << "ExtFilter" << QRect(0, 0, 249, 19);
        QTest::newRow("browsing panel") << "Panel4" << QRect(-1, -1, 286, -1);
        QTest::newRow("drive panel") << "Panel2" << QRect(-1, -1, -1, 24);
        QTest::newRow("folder button panel") << "Panel3" << QRect(-1, -1, 27, -1);
        QTest::newRow("file button panel") << "Panel5" << QRect(-1, -1, 28, -1);
        QTest::newRow("filter panel") << "Panel6" << QRect(-1, -1, -1, 19);
        QTest::newRow("toolbar") << "ToolBar1" << QRect(-1, -1, -1, 25);
        QTest::newRow("folder analysis") << "Button1" << QRect(-1, -1, 121, 17);
        QTest::newRow("separator 1") << "ToolButton1" << QRect(-1, -1, 8, 17);
        QTest::newRow("file analysis") << "Button2" << QRect(-1, -1, 112, 17);
        QTest::newRow("separator 2") << "ToolButton2" << QRect(-1, -1, 8, 17);
        QTest::newRow("subfolder option") << "SubDirCheck" << QRect(-1, -1, 128, 17);
        QTest::newRow("result status") << "ResultStatusBar" << QRect(-1, -1, -1, 19);
    }

    void sizes() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        ErrorRecorder errors;
        TForm1 form;
        // Layouts give the widgets their final geometry only when the window is shown, so
        // measuring before this would compare sizes that no user sees.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.CheckControl->setCurrentIndex(2);  // lays out the result page too
        auto* control = form.findChild<QWidget*>(name);
        QVERIFY(control != nullptr);
        const QRect actual = control->geometry();
        // Each of the four numbers is tested on its own, and 0 is a value to be compared, not a
        // gap: only a negative number skips its check.
        if (geometry.x() >= 0) QCOMPARE(actual.x(), geometry.x());
        if (geometry.y() >= 0) QCOMPARE(actual.y(), geometry.y());
        if (geometry.width() >= 0) QCOMPARE(actual.width(), geometry.width());
        if (geometry.height() >= 0) QCOMPARE(actual.height(), geometry.height());
    }

    // The height of this button follows its panel and so has no fixed number to put in
    // sizes_data(). It is compared with the panel twice, at the first size and after the window
    // has grown by 100.
    void fileAddButtonSpansItsPanel() {
        ErrorRecorder errors;
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.AddFileButton->width(), 25);
        QCOMPARE(form.AddFileButton->height(), form.Panel5->height());
        form.resize(form.width(), form.height() + 100);
        // QTRY_COMPARE turns the event loop between its tries, so a layout that settles a little
        // late is still accepted.
        QTRY_COMPARE(form.AddFileButton->height(), form.Panel5->height());
    }

    // The orientation is kept as int, which saves declaring an enum type for the column. The
    // children are listed in splitter order: from the top for a vertical splitter, from the left
    // for a horizontal one.
    void splitters_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QStringList>("children");
        QTest::newRow("under the drive box")
            << "Splitter1" << int(Qt::Vertical) << QStringList{"Panel2", "GroupBox2"};
        QTest::newRow("under the folders")
            << "Splitter2" << int(Qt::Vertical) << QStringList{"Panel1", "GroupBox3"};
        QTest::newRow("right of the browsing panel")
            << "Splitter3" << int(Qt::Horizontal) << QStringList{"Panel4", "Panel8"};
        QTest::newRow("under the toolbar")
            << "Splitter4" << int(Qt::Vertical) << QStringList{"ToolBar1", "GroupBox1"};
    }

    void splitters() {
        QFETCH(QString, name);
        QFETCH(int, orientation);
        QFETCH(QStringList, children);
        ErrorRecorder errors;
        TForm1 form;
        auto* splitter = form.findChild<QSplitter*>(name);
        QVERIFY(splitter != nullptr);
        QCOMPARE(int(splitter->orientation()), orientation);
        QCOMPARE(splitter->handleWidth(), 3);
        QStringList actual;
        // Collects the names by index, so the comparison catches a missing child, an extra one and
        // two that have changed places. A child without an objectName would appear as an empty
        // string and fail too.
        for (int i = 0; i < splitter->count(); ++i) actual << splitter->widget(i)->objectName();
        QCOMPARE(actual, children);
    }

    void windowAndPages() {
        ErrorRecorder errors;
        TForm1 form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Kwelt-Strandel-"));
        // For a top-level window pos() is the corner of the frame, which is why the same 120, 101
        // is expected again in frameGeometry() below.
        QCOMPARE(form.pos(), QPoint(120, 101));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The size here includes the title bar and borders, which are known only after the
        // platform has set up the window. Hence it is compared after showing, and tried again
        // until it fits.
        QTRY_COMPARE(form.frameGeometry(), QRect(120, 101, 894, 604));
        // The three pages, then the 差分結果 and 推移 pages added after them.
        QCOMPARE(form.CheckControl->count(), 5);
        QCOMPARE(form.CheckControl->tabText(3), QStringLiteral("差分結果"));
        QCOMPARE(form.CheckControl->tabText(4), QStringLiteral("推移"));
        QCOMPARE(form.CheckControl->tabText(0), QStringLiteral("フォルダ一覧"));
        QCOMPARE(form.CheckControl->tabText(1), QStringLiteral("ファイル一覧"));
        QCOMPARE(form.CheckControl->tabText(2), QStringLiteral("解析結果"));
        QCOMPARE(form.CheckControl->widget(0)->objectName(), QStringLiteral("DirectorySheet"));
        QCOMPARE(form.CheckControl->widget(1)->objectName(), QStringLiteral("FileSheet"));
        QCOMPARE(form.CheckControl->widget(2)->objectName(), QStringLiteral("ResultSheet"));
        // Adding the later pages must not move the selection: the form opens on the folder page.
        QCOMPARE(form.CheckControl->currentIndex(), 0);
        // The mode text, then what the last run counted and how long it took.
        QCOMPARE(form.ResultStatusBar->panelCount(), 2);
        QCOMPARE(form.ResultStatusBar->panel(0)->minimumWidth(), 50);
        QVERIFY(form.ResultStatusBar->panelText(1).isEmpty());
        QCOMPARE(form.folderCount, 0);
        QVERIFY(!form.SubDirCheck->isChecked());
    }

    // Row 0 of the cells holds the headings. A table with no entries still has two rows, the
    // headings and one empty row, so gridRowCount() is 2 and not 1 or 0. Code that derives a
    // number of entries from the row count has to allow for this.
    void headerRows() {
        ErrorRecorder errors;
        TForm1 form;
        const QStringList folderHeaders{"No.", "フォルダ名", "フィルタ"};
        QCOMPARE(form.CheckDirectoryCells->colCount(), 3);
        QCOMPARE(form.CheckDirectoryCells->gridRowCount(), 2);
        for (int c = 0; c < 3; ++c) {
            QCOMPARE(qs(form.CheckDirectoryCells->cell(c, 0)), folderHeaders[c]);
            // The headings are readable in two places, the cells and the view's model, and both
            // have to give the same text.
            QCOMPARE(form.CheckDirectoryList->model()->headerData(c, Qt::Horizontal).toString(),
                     folderHeaders[c]);
            QVERIFY(form.CheckDirectoryCells->cell(c, 1).empty());
        }
        const QStringList resultHeaders{"No.",          "ファイル名", "全行数", "実効行数",
                                        "コメント行数", "マクロ行数", "空行数"};
        QCOMPARE(form.ResultCells->colCount(), 7);
        QCOMPARE(form.ResultCells->gridRowCount(), 2);
        for (int c = 0; c < 7; ++c) QCOMPARE(qs(form.ResultCells->cell(c, 0)), resultHeaders[c]);
        // The folder table keeps its given widths; no header is cut in either.
        QCOMPARE(form.CheckDirectoryList->columnWidth(0), 32);
        QCOMPARE(form.CheckDirectoryList->columnWidth(1), 390);
        QCOMPARE(form.CheckDirectoryList->columnWidth(2), 106);
        // The cast gives both list elements the type StringGrid*, without which the element type
        // of the braced list could not be deduced.
        for (StringGrid* grid :
             {form.CheckDirectoryList, static_cast<StringGrid*>(form.ResultGrid)})
            for (int c = 0; c < grid->model()->columnCount(); ++c) {
                const QString text = grid->model()->headerData(c, Qt::Horizontal).toString();
                // The comparison is strict: a column exactly as wide as its heading fails, since
                // nothing would be left for a margin. The heading's text is passed along to name
                // the column that was too narrow.
                QVERIFY2(grid->columnWidth(c) > grid->fontMetrics().horizontalAdvance(text),
                         qPrintable(text));
            }
    }

    void menu_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        // QAction::text() returns the text with its ampersand, so the access key is checked
        // together with the wording.
        QTest::newRow("clear lists") << "ListClear"
                                     << "解析一覧をクリア(&C)" << true;
        QTest::newRow("clear results") << "ResultClear"
                                       << "解析結果をクリア(&R)" << true;
        // On a fresh form there are no results yet, and this is the one row that expects a
        // disabled action.
        QTest::newRow("save results, disabled") << "ResultSave"
                                                << "解析結果を保存(&S)" << false;
        QTest::newRow("quit") << "CloseButton"
                              << "終了(&Q)" << true;
        QTest::newRow("about, on the bar") << "VersionInfo"
                                           << "バージョン情報" << true;
    }

    // The actions are looked up by objectName below the form, so this test says nothing about the
    // place of an item in the menu; menuOrder() does that.
    void menu() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        ErrorRecorder errors;
        TForm1 form;
        auto* action = form.findChild<QAction*>(name);
        QVERIFY(action != nullptr);
        QCOMPARE(action->text(), text);
        QCOMPARE(action->isEnabled(), enabled);
    }

    void menuOrder() {
        ErrorRecorder errors;
        TForm1 form;
        QCOMPARE(form.F1->title(), QStringLiteral("データ(&D)"));
        QStringList items;
        // Separators are written as a dash and their own name, so that they can be told from
        // commands: N2 becomes "-N2", and a separator without a name is a lone "-", as the one
        // before DiffAnalyze.
        for (QAction* a : form.F1->actions())
            items << (a->isSeparator() ? QStringLiteral("-") + a->objectName() : a->objectName());
        // The diff command behind the save, 終了 last.
        QCOMPARE(items, (QStringList{"ListClear", "ResultClear", "-N2", "ResultSave", "-",
                                     "DiffAnalyze", "-N5", "CloseButton"}));
        const QList<QAction*> bar = form.MainMenu1->actions();
        QCOMPARE(bar.size(), 2);
        // A menu is represented on the bar by its menuAction(), whereas VersionInfo sits there
        // directly as a command. Comparing pointers makes sure these are the form's own actions
        // and not others with the same text.
        QCOMPARE(bar[0], form.F1->menuAction());
        QCOMPARE(bar[1], form.VersionInfo);
    }

    void fontAsksForMsPGothicAndGetsIpa() {
        ErrorRecorder errors;
        TForm1 form;
        // QFont::family() gives back the name that was asked for, even when another font is used
        // in its place. The font really found is told by QFontInfo further down.
        QCOMPARE(form.font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
        QCOMPARE(form.font().pixelSize(), 12);
        QVERIFY(QFont::substitutes(QStringLiteral("ＭＳ Ｐゴシック"))
                    .contains(QStringLiteral("IPAPGothic"), Qt::CaseInsensitive));
        // The request and the substitution have been checked by this point and hold on any
        // machine. What follows needs the font itself, so without it the test is reported as
        // skipped, not failed.
        if (!QFontDatabase::families().contains(QStringLiteral("IPAPGothic")))
            QSKIP("fonts-ipafont-gothic is not installed");
        QCOMPARE(QFontInfo(form.font()).family(), QStringLiteral("IPAPGothic"));
        // A Japanese text is drawn with glyphs, not the empty-box fallback.
        QVERIFY(QFontMetrics(form.font()).inFont(QChar(u'解')));
    }

    // ---- remembered settings ------------------------------------------------

    void settings_data() {
        // hasFile keeps "no file" apart from "an empty file". The errors column is the number of
        // boxes expected while the form is constructed. An empty afterClose means that the file is
        // not compared after closing; it does not mean that the file should be empty. Both texts
        // may hold the placeholders that expand() fills in.
        QTest::addColumn<bool>("hasFile");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("shown");  // F, S or H: remembered, start or home folder
        QTest::addColumn<bool>("checked");
        QTest::addColumn<int>("errors");
        QTest::addColumn<QByteArray>("afterClose");

        // Ends right after the equals sign, so that a row only adds the value and its line end:
        // both + "2\r\n" gives the line SUB-DIRECTORY-SEARCH=2.
        const QByteArray both = "LATEST-DIRECTORY=@F@\r\nSUB-DIRECTORY-SEARCH=";
        QTest::newRow("no settings file: home folder")
            << false << QByteArray() << "H" << false << 0
            << QByteArray("LATEST-DIRECTORY=@H@\r\nSUB-DIRECTORY-SEARCH=0\r\n");
        QTest::newRow("value 1 checks")
            << true << both + "1\r\n"
            << "F" << true << 0 << QByteArray("LATEST-DIRECTORY=@F@\r\nSUB-DIRECTORY-SEARCH=1\r\n");
        // This row and the next few show that the value is taken as a number and has to be one:
        // "+1" and "01" check the box although the text differs from "1", while 2 and -1 leave it
        // unchecked although they are not zero.
        QTest::newRow("value +1 checks") << true << both + "+1\r\n"
                                         << "F" << true << 0 << QByteArray();
        QTest::newRow("value 01 checks") << true << both + "01\r\n"
                                         << "F" << true << 0 << QByteArray();
        QTest::newRow("value 2 does not") << true << both + "2\r\n"
                                          << "F" << false << 0 << QByteArray();
        QTest::newRow("value -1 does not") << true << both + "-1\r\n"
                                           << "F" << false << 0 << QByteArray();
        QTest::newRow("value yes does not") << true << both + "yes\r\n"
                                            << "F" << false << 0 << QByteArray();
        QTest::newRow("LF line ends read too")
            << true << QByteArray("LATEST-DIRECTORY=@F@\n") << "F" << false << 0 << QByteArray();
        // The home folder is for the case of no file at all; a file without the folder key leaves
        // the start folder shown. On closing, the key that was there keeps its place and the
        // missing one is added behind it, so the order is the reverse of a new file's.
        QTest::newRow("only the check key: start folder, checked")
            << true << QByteArray("SUB-DIRECTORY-SEARCH=1\r\n") << "S" << true << 0
            << QByteArray("SUB-DIRECTORY-SEARCH=1\r\nLATEST-DIRECTORY=@S@\r\n");
        // An empty value counts like a missing key: no error box, and the form stays in the start
        // folder.
        QTest::newRow("empty folder value changes nothing")
            << true << QByteArray("LATEST-DIRECTORY=\r\n") << "S" << false << 0 << QByteArray();
        // Keys are looked up under the last header of the file. The other sections and the line
        // before the first header have to survive the rewriting unchanged.
        QTest::newRow("keys under the last header are found, written back there")
            << true
            << QByteArray(
                   "top=1\r\n[one]\r\nx=y\r\n[two]\r\nLATEST-DIRECTORY=@F@\r\n"
                   "SUB-DIRECTORY-SEARCH=1\r\n")
            << "F" << true << 0
            << QByteArray(
                   "top=1\r\n[one]\r\nx=y\r\n[two]\r\nLATEST-DIRECTORY=@F@\r\n"
                   "SUB-DIRECTORY-SEARCH=1\r\n");
        // With a header behind them the two keys lie outside the last section, so the form starts
        // with the start folder and no check. Closing writes those current values under [sec], and
        // the old lines at the top are gone.
        QTest::newRow("keys before a header are not found and move under it")
            << true << QByteArray("LATEST-DIRECTORY=@F@\r\nSUB-DIRECTORY-SEARCH=1\r\n[sec]\r\n")
            << "S" << false << 0
            << QByteArray("[sec]\r\nLATEST-DIRECTORY=@S@\r\nSUB-DIRECTORY-SEARCH=0\r\n");
        QTest::newRow("keys under an earlier header are not found")
            << true
            << QByteArray("[a]\r\nLATEST-DIRECTORY=@F@\r\nSUB-DIRECTORY-SEARCH=1\r\n[b]\r\n") << "S"
            << false << 0 << QByteArray();
        // Reading ends at the line without an equals sign. The folder above it has been taken, but
        // the 1 below it is never seen, so the box is unchecked and closing writes 0 in place of
        // that 1.
        QTest::newRow("syntax error: what came before it applies, the rest is dropped")
            << true
            << QByteArray("LATEST-DIRECTORY=@F@\r\nnot an item\r\nSUB-DIRECTORY-SEARCH=1\r\n")
            << "F" << false << 0
            << QByteArray("LATEST-DIRECTORY=@F@\r\nSUB-DIRECTORY-SEARCH=0\r\n");
        QTest::newRow("comments and blank lines are read over, not kept")
            << true << QByteArray(";note\r\n\r\nLATEST-DIRECTORY=@F@\r\nSUB-DIRECTORY-SEARCH=1\r\n")
            << "F" << true << 0 << QByteArray("LATEST-DIRECTORY=@F@\r\nSUB-DIRECTORY-SEARCH=1\r\n");
        // The check is dropped together with the folder, although the file says 1. Closing then
        // stores the start folder, so the next start does not raise the same error.
        QTest::newRow("remembered folder gone: error, start folder, unchecked")
            << true << QByteArray("LATEST-DIRECTORY=@GONE@\r\nSUB-DIRECTORY-SEARCH=1\r\n") << "S"
            << false << 1 << QByteArray("LATEST-DIRECTORY=@S@\r\nSUB-DIRECTORY-SEARCH=0\r\n");
        // The path names the settings file itself, which is sure to exist at that moment and is no
        // folder. This tells a test for existence from a test for a folder.
        QTest::newRow("remembered path is a file: error, start folder")
            << true << QByteArray("LATEST-DIRECTORY=@S@/Kwelt.inf\r\n") << "S" << false << 1
            << QByteArray();
        // The length is passed explicitly because a zero byte stands near the front: built from
        // the bare literal, the array would end there. Unreadable content is expected to raise no
        // box and to leave the start folder.
        QTest::newRow("binary garbage opens the window") << true
                                                         << QByteArray(
                                                                "\xff\xfe\x00\x01[\r\n=\r\n\x1a"
                                                                "LATEST-DIRECTORY=@F@",
                                                                25)
                                                         << "S" << false << 0 << QByteArray();
    }

    void settings() {
        QFETCH(bool, hasFile);
        QFETCH(QByteArray, content);
        QFETCH(QString, shown);
        QFETCH(bool, checked);
        QFETCH(int, errors);
        QFETCH(QByteArray, afterClose);

        Fixture fx;
        const std::string start = fx.mkdir("start");
        const std::string folder = fx.mkdir("remembered");
        // Only the path is formed; the folder is not created, which is what the @GONE@ rows need.
        const std::string gone = fx.path("gone");
        const std::string home = home_.root();
        if (hasFile) fx.write("start/Kwelt.inf", expand(content, folder, start, home, gone));
        const std::string expected = shown == QLatin1String("F")   ? folder
                                     : shown == QLatin1String("S") ? start
                                                                   : home;
        // The form derives settingsPath from the current directory during its construction, so the
        // process has to be in the start folder, with the file already written, before the form is
        // declared.
        WorkingDirectory wd(start);
        ErrorRecorder boxes;
        {
            TForm1 form;
            QCOMPARE(form.settingsPath, start + "/Kwelt.inf");
            QCOMPARE(qs(form.DirectoryList->directory()), qs(expected));
            QCOMPARE(qs(form.FileList->directory()), qs(expected));
            // The process's current directory moves along with the folder shown. That is why the
            // settings path has to be fixed at the start and cannot be worked out again at
            // closing.
            QCOMPARE(qs(platform::currentDirectory()), qs(expected));
            QCOMPARE(form.SubDirCheck->isChecked(), checked);
            QCOMPARE(boxes.texts.size(), errors);
            if (errors > 0) {
                // An error box carries the program's title as its caption, and its message is a
                // sentence ending in a full stop.
                QCOMPARE(boxes.captions[0], kweltApp()->title());
                QVERIFY(boxes.texts[0].endsWith(QLatin1Char('.')));
            }
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            // Closing is what writes the file. The block then destroys the form, so the file is
            // read only when nothing of the form is left to change it.
            form.close();
        }
        if (!afterClose.isEmpty())
            QCOMPARE(fx.read("start/Kwelt.inf"), expand(afterClose, folder, start, home, gone));
    }

    void closeSaves_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("menu 終了(&Q)") << "menu";
        QTest::newRow("close box") << "closeBox";
        QTest::newRow("desktop session ends") << "session";
    }

    void closeSaves() {
        QFETCH(QString, how);
        Fixture fx;
        const std::string start = fx.mkdir("start");
        const std::string other = fx.mkdir("other folder");
        WorkingDirectory wd(start);
        ErrorRecorder boxes;
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.DirectoryList->setDirectory(other);
        form.SubDirCheck->setChecked(true);
        // Changing the folder and the check box writes nothing by itself. With no file at this
        // point, the one read at the end can only come from the way of closing under test.
        QVERIFY(!fx.exists("start/Kwelt.inf"));
        if (how == QLatin1String("menu"))
            form.CloseButton->trigger();
        else if (how == QLatin1String("closeBox"))
            form.windowHandle()->close();
        else
            form.SessionEnding();
        // SessionEnding() is only asked to save, so whether the window goes away is not checked
        // for that row.
        if (how != QLatin1String("session")) QTRY_VERIFY(!form.isVisible());
        QCOMPARE(fx.read("start/Kwelt.inf"), QByteArray("LATEST-DIRECTORY=") +
                                                 QByteArray::fromStdString(other) +
                                                 "\r\nSUB-DIRECTORY-SEARCH=1\r\n");
        // The current directory is the other folder by now; a settings path worked out at closing
        // would have put the file there.
        QVERIFY(!fx.exists("other folder/Kwelt.inf"));
        QVERIFY(!home_.exists("Kwelt.inf"));
    }

    void settingsPathStaysWhileBrowsing() {
        Fixture fx;
        const std::string start = fx.mkdir("start");
        const std::string a = fx.mkdir("a");
        const std::string b = fx.mkdir("a/b");
        WorkingDirectory wd(start);
        ErrorRecorder boxes;
        TForm1 form;
        form.DirectoryList->setDirectory(a);
        // Folder a has b as its only subfolder, and the subfolders stand at the end of the list,
        // so the last index opens b.
        form.DirectoryList->openItem(form.DirectoryList->count() - 1);  // into a/b
        QCOMPARE(qs(platform::currentDirectory()), qs(b));
        QCOMPARE(form.settingsPath, start + "/Kwelt.inf");
        form.close();
        QCOMPARE(fx.read("start/Kwelt.inf"), QByteArray("LATEST-DIRECTORY=") +
                                                 QByteArray::fromStdString(b) +
                                                 "\r\nSUB-DIRECTORY-SEARCH=0\r\n");
        QVERIFY(!fx.exists("a/Kwelt.inf"));
        QVERIFY(!fx.exists("a/b/Kwelt.inf"));
    }

    void rememberedAcrossStarts() {
        Fixture fx;
        const std::string start = fx.mkdir("start");
        const std::string folder = fx.mkdir("somewhere");
        WorkingDirectory wd(start);
        ErrorRecorder boxes;
        {
            TForm1 first;
            first.DirectoryList->setDirectory(folder);
            first.SubDirCheck->setChecked(true);
            first.close();
        }
        // The first form has left the process in the remembered folder. Without going back, the
        // second form would look for somewhere/Kwelt.inf, find no file and show the home folder.
        QVERIFY(::chdir(start.c_str()) == 0);
        TForm1 second;
        QCOMPARE(qs(second.DirectoryList->directory()), qs(folder));
        QVERIFY(second.SubDirCheck->isChecked());
        QVERIFY(boxes.texts.isEmpty());
    }

    void startedInTheRootFolder() {
        WorkingDirectory wd("/");
        ErrorRecorder boxes;
        TForm1 form;  // destroyed without closing: nothing is written to "/"
        // The file name is joined to the directory with a slash whatever the directory ends in, so
        // "/" gives two of them. Linux resolves this to the same file as /Kwelt.inf.
        QCOMPARE(form.settingsPath, std::string("//Kwelt.inf"));
    }

    void homeThatIsGoneShowsTheErrorAndStaysPut() {
        Fixture fx;
        const std::string start = fx.mkdir("start");
        const QByteArray savedHome = qgetenv("HOME");
        qputenv("HOME", QByteArray::fromStdString(fx.path("no such home")));
        WorkingDirectory wd(start);
        ErrorRecorder boxes;
        TForm1 form;
        // Put back before the first check, because a failing QCOMPARE returns from the function at
        // once and would leave the missing home to the tests that follow.
        qputenv("HOME", savedHome);
        // There is no settings file, so the form tries the home folder and fails. One box names
        // that path, and the folder shown stays the start folder.
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY(boxes.texts[0].contains(QStringLiteral("no such home")));
        QCOMPARE(qs(form.DirectoryList->directory()), qs(start));
    }

    void unsetHomeLeavesTheStartFolder() {
        Fixture fx;
        const std::string start = fx.mkdir("start");
        const QByteArray savedHome = qgetenv("HOME");
        // Unset differs from set to a missing folder: with no home to try, nothing fails and no
        // box is expected.
        qunsetenv("HOME");
        WorkingDirectory wd(start);
        ErrorRecorder boxes;
        TForm1 form;
        qputenv("HOME", savedHome);
        QVERIFY(boxes.texts.isEmpty());
        QCOMPARE(qs(form.DirectoryList->directory()), qs(start));
    }

    // Last two: the handler stays installed for the rest of the program.
    // A termination signal while a diff goes on (held at its first file until
    // it is told to stop) closes the window all the same: the diff is stopped
    // and waited for, and the settings are saved.
    void terminationSignalDuringADiffStopsItAndSaves() {
        Fixture fx;
        const std::string start = fx.mkdir("start");
        // One file of the same name on each side, with different content, gives the diff a single
        // pair to work on.
        fx.mkdir("old");
        fx.mkdir("new");
        fx.write("old/a.c", "int a;\n");
        fx.write("new/a.c", "int b;\n");
        WorkingDirectory wd(start);
        ErrorRecorder boxes;
        TForm1 form;
        form.SubDirCheck->setChecked(true);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* page = form.findChild<DiffPage*>(QStringLiteral("DiffSheet"));
        // Takes the place of asking the user for the two sides; returning true lets the command go
        // on. The lambda keeps a reference to fx, which outlives the form because it is declared
        // before it.
        page->askSides = [&fx](DiffSides& sides) {
            sides = {QString(), qs(fx.path("old")), qs(fx.path("new"))};
            return true;
        };
        JobRunner* runner = form.jobRunner();
        // Written on the job's thread and read by the test on the window's thread, hence atomic.
        std::atomic<bool> held{false}, releasedByStop{false};
        runner->pause = [runner, &held, &releasedByStop](std::size_t, std::size_t n) {
            // Calls with a count of 0 are let through, so the hold begins only when there is a
            // file to work on.
            if (n == 0) return;
            held = true;
            const std::atomic<bool>* stop = runner->stopFlag();
            // Limits the hold to a minute. If closing did not stop the diff, the job would still
            // go on in the end and the test would fail instead of hanging.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (stop != nullptr && !stop->load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The loop can end by the stop or by the time limit; reading the flag once more tells
            // which of the two it was.
            releasedByStop = stop != nullptr && stop->load();
        };
        // Has to come before the signal is raised: the default action of SIGTERM would end the
        // test program.
        kweltApp()->closeOnTerminationSignals(&form);
        form.findChild<QAction*>(QStringLiteral("DiffAnalyze"))->trigger();
        // Waits until the job has reached the hold, so that the signal certainly arrives while the
        // diff is going on.
        QTRY_VERIFY(held.load());
        ::raise(SIGTERM);
        // The event loop has to turn for the window to close, so the test waits here and does not
        // expect it to be closed when raise() returns.
        QTRY_VERIFY(!form.isVisible());
        QVERIFY(!form.jobRunning());
        QVERIFY2(releasedByStop.load(), "the diff was not stopped by the close");
        // The start folder had no settings file, so the form opened in the home folder, and that
        // is the folder stored.
        QCOMPARE(fx.read("start/Kwelt.inf"), QByteArray("LATEST-DIRECTORY=") +
                                                 QByteArray::fromStdString(home_.root()) +
                                                 "\r\nSUB-DIRECTORY-SEARCH=1\r\n");
        // The hook refers to held and releasedByStop, which are destroyed before the form because
        // they are declared after it. Clearing it keeps the form's runner from holding references
        // to variables that are gone.
        runner->pause = nullptr;
    }

    void terminationSignalClosesAndSaves() {
        Fixture fx;
        const std::string start = fx.mkdir("start");
        WorkingDirectory wd(start);
        ErrorRecorder boxes;
        TForm1 form;
        form.SubDirCheck->setChecked(true);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The form registered by the test before is destroyed by now, so this one has to be
        // registered in its turn before the signal is raised.
        kweltApp()->closeOnTerminationSignals(&form);
        ::raise(SIGTERM);
        QTRY_VERIFY(!form.isVisible());
        QCOMPARE(fx.read("start/Kwelt.inf"), QByteArray("LATEST-DIRECTORY=") +
                                                 QByteArray::fromStdString(home_.root()) +
                                                 "\r\nSUB-DIRECTORY-SEARCH=1\r\n");
    }
};

// The test class is declared in a .cpp file, so moc's output for it is included below, after the
// class is complete. Without that include the functions declared by Q_OBJECT would be missing when
// the program is linked.
KWELT_GUI_TEST_MAIN(StartupTest)
#include "tst_startup.moc"
