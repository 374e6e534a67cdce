// The window's work: the two target lists with their handlers, both analysis
// runs into the result table, clearing, and the CSV export through the save
// dialog, byte for byte what kwelt-count writes for the same path list.
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include "app/Unit1.h"
#include "app/Unit2.h"
#include "gui_test_support.h"
#include "support/xlsx_check.h"

using namespace kwelt;
using namespace kwelt::test;

namespace {

// One line of each kind (macro, blank, comment, code), so its row reads 4, 1, 1, 1, 1 in the order
// total, effective, comment, macro, blank.
const QByteArray kSourceA = "#include <x.h>\n\n// note\nint a;\n";  // 4 lines: 1 1 1 1
// One comment line and one code line, so the row would be 2, 1, 1, 0, 0. Joined behind kSourceA,
// as in deep.cpp, the counts add up to 6, 2, 2, 1, 1.
const QByteArray kSourceB = "/* b */\nint b;\n";                    // 2 lines
// Has to match the dialog's filter text exactly: SaveAnswer looks it up with findText(), and
// saveDialogSettings() expects it in the filter list.
const QString kWorkbookFilter = QStringLiteral("Excelブック (*.xlsx)");

// Reads the displayed text of the items, not the path bytes kept under Qt::UserRole; one test
// below makes the two differ on purpose.
QStringList fileTargets(const TForm1& form) {
    QStringList out;
    for (int i = 0; i < form.CheckFileList->count(); ++i)
        out << form.CheckFileList->item(i)->text();
    return out;
}

// cell() takes the column first, then the row. Row 0 is the header, so data starts at row 1. Tests
// also ask for a row just past the end and expect empty strings there.
QStringList gridRow(const TForm1& form, int row) {
    QStringList out;
    for (int c = 0; c < form.ResultCells->colCount(); ++c)
        out << qs(form.ResultCells->cell(c, row));
    return out;
}

// The three columns are the running number, the path and the filter the folder was added with.
QStringList folderRow(const TForm1& form, int row) {
    QStringList out;
    for (int c = 0; c < 3; ++c) out << qs(form.CheckDirectoryCells->cell(c, row));
    return out;
}

// The main window with every model of it under the model tester.
class TestedForm : public TForm1 {
public:
    // Runs after the TForm1 constructor, so the widgets built there already exist when their
    // models are picked up.
    TestedForm() { testModelsOf(this); }
};

// Answers the save dialog through the window's seam, as a user would but
// without a modal loop: types `name` into the name box and presses Save, or
// cancels when `name` is empty. What the dialog proposed is kept.
class SaveAnswer {
public:
    // `filter`, when given, is picked from the file type box first.
    SaveAnswer(TForm1& form, QString name, QString filter = {})
        : name_(std::move(name)), filter_(std::move(filter)) {
        // The lambda captures this object, so it has to stay alive while a save runs. Creating
        // another SaveAnswer on the same form replaces the handler, which is how one test answers
        // several dialogs in turn.
        form.askSaveDialog = [this](QFileDialog& dialog) { return answer(dialog); };
    }
    int dialogs = 0;
    QStringList proposed;  // what the dialog held when it opened

private:
    // Order matters: the proposal is read before anything is touched, the filter is picked before
    // the name is accepted because the suffix follows it, and the name comes last. A widget that
    // cannot be found gives false, like a cancel, so no file appears and the test's later checks
    // fail.
    bool answer(QFileDialog& dialog) {
        ++dialogs;
        proposed = dialog.selectedFiles();
        if (!filter_.isEmpty()) {
            // With the keyboard, as a user would: each step is an activation.
            auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            if (types == nullptr) return false;
            // findText() gives -1 for an unknown filter. Otherwise one of the two loops below
            // walks there: from index 0 to the workbook filter at index 3 takes three Down keys
            // and no Up key; going back to CSV takes three Up keys.
            const int wanted = types->findText(filter_);
            if (wanted < 0) return false;
            while (types->currentIndex() < wanted) QTest::keyClick(types, Qt::Key_Down);
            while (types->currentIndex() > wanted) QTest::keyClick(types, Qt::Key_Up);
        }
        // Checked after the filter step, so a cancelled dialog could still have had its filter
        // changed first.
        if (name_.isEmpty()) {
            dialog.reject();
            return false;
        }
        // Typed into the name box, as a user would; selectFile() leaves the
        // box alone while it has the focus.
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (edit == nullptr) return false;
        edit->setText(name_);
        // As the Save button does: the default suffix, the overwrite question.
        static_cast<QDialog&>(dialog).accept();
        // accept() is protected in QFileDialog, so it is called through QDialog and still reaches
        // the file dialog's override. It can return with the dialog not accepted, for example when
        // replacing a file is declined, so the result is read instead of assumed.
        return dialog.result() == QDialog::Accepted;
    }
    QString name_;
    QString filter_;
};

// Says Yes to the question the dialog asks before it replaces a file; the
// question is a modal box of its own, opened inside the dialog's accept.
class ReplaceAnswer : public QObject {
public:
    // The replace question blocks inside accept(), so nothing after that call can answer it. A
    // repeating timer still fires in the box's own event loop, finds the box as the active modal
    // widget and clicks Yes. Create this object before triggering the save.
    ReplaceAnswer() {
        connect(&poll_, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // No modal widget, or one that is not a message box, means there is nothing to answer
            // yet; the next tick looks again.
            if (box == nullptr) return;
            // Counted before the click, which closes the box, so one question adds one.
            ++questions;
            box->button(QMessageBox::Yes)->click();
        });
        poll_.start(10);
    }
    int questions = 0;

private:
    QTimer poll_;
};

// Gives back standard output alone; messages on standard error are not part of the comparison. If
// the program does not start or finish within 60 seconds, the bytes read so far are returned, and
// comparing them with a full export fails.
QByteArray kweltCount(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(KWELT_COUNT_EXE), args);
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

}  // namespace

// The tests share one file tree, built once, and their expected rows and gauge values depend on
// what lies in tree/src and tree/other. A test that needs more files puts them in a folder of its
// own (tree/case, tree/mixed, a separate Fixture) or removes them again, as with gone.c.
class WorkTest : public QObject {
    Q_OBJECT

private:
    Fixture fx_;
    // Kept apart from fx_ so that whatever is written below HOME does not land in the tree being
    // counted.
    Fixture home_;
    std::string root_;
    // The directory the test program was started in, restored after each test by cleanup().
    std::string startDir_;

    // The path must already be listed in the folder list; otherwise no row matches and the
    // comparison fails. QCOMPARE returns from this helper only, so the calling test is marked
    // failed but runs on.
    void selectFolder(TForm1& form, const std::string& path) {
        for (int i = 0; i < form.DirectoryList->count(); ++i)
            if (form.DirectoryList->itemPath(i) == path) form.DirectoryList->setCurrentRow(i);
        QCOMPARE(form.DirectoryList->itemPath(form.DirectoryList->itemIndex()), path);
    }

    // Names that are not listed are skipped without a failure, so the form's filter has to let
    // them through first: notes.txt needs the "*.*" entry. The selection follows the list's order,
    // not the order of the names given.
    void selectFiles(TForm1& form, const QStringList& names) {
        form.FileList->clearSelection();
        for (int i = 0; i < form.FileList->count(); ++i)
            if (names.contains(form.FileList->item(i)->text()))
                form.FileList->item(i)->setSelected(true);
    }

    // Opens root_ first so that its direct subfolders are listed, which makes this fit for those.
    // A deeper folder such as src/sub has to be opened and selected by hand. The filter set at
    // this moment is stored with the target.
    void addFolder(TForm1& form, const std::string& path) {
        form.DirectoryList->setDirectory(root_);
        selectFolder(form, path);
        form.AddDirectoryButtonClick();
    }

    // Opening the folder changes what the file list shows, so it must come before the selection.
    void addFiles(TForm1& form, const std::string& folder, const QStringList& names) {
        form.DirectoryList->setDirectory(folder);
        selectFiles(form, names);
        form.AddFileButtonClick();
    }

    // The values the gauge is painted with during the run `button` starts.
    static QList<int> gaugeValuesOfRun(TForm1& form, QAbstractButton& button) {
        QList<int> shown;
        struct Recorder : QObject {
            QList<int>* shown;
            // Called before the gauge handles the paint, so the value read here is the one about
            // to be drawn. Repaints with an unchanged value are dropped: 0, 0, 12 is recorded as
            // 0, 12.
            bool eventFilter(QObject* o, QEvent* e) override {
                if (e->type() == QEvent::Paint) {
                    // The cast holds because this filter is installed on the gauge and on no other
                    // object.
                    const int p = static_cast<CGauge*>(o)->PercentDone();
                    if (shown->isEmpty() || shown->back() != p) *shown << p;
                }
                // Returning false passes the event on, so the gauge still paints itself.
                return false;
            }
        } recorder;
        recorder.shown = &shown;
        // The expected lists start at 0, so a run that did not reset the gauge before its first
        // paint would show 87 there instead.
        Form2->AnalyzeGauge->SetProgress(87);  // a previous run's last value
        // Shown and exposed before the run, as the progress window is long
        // before a run's first file is done: a window the platform has not
        // exposed yet defers its paints, and on a loaded machine a run of a
        // few tiny files could end before that, its values painted as one.
        Form2->show();
        // The failure values -2 (never exposed) and -1 (run did not finish) cannot be percentages,
        // so the comparison in the test fails and shows which step went wrong.
        if (!QTest::qWaitForWindowExposed(Form2)) return {-2};
        // Installed once the window is exposed and before the click, so that first paint of the
        // old 87 is normally not recorded as part of the run.
        Form2->AnalyzeGauge->installEventFilter(&recorder);
        button.click();
        if (!finishJob(form)) return {-1};
        Form2->AnalyzeGauge->removeEventFilter(&recorder);
        return shown;
    }

private slots:
    void initTestCase() {
        // Set before any form is created, so code that looks up HOME from then on finds the
        // temporary folder.
        qputenv("HOME", QByteArray::fromStdString(home_.root()));
        // Must be read before the first init(), which changes the working directory.
        startDir_ = platform::currentDirectory();
        root_ = fx_.mkdir("tree");
        fx_.mkdir("tree/src/sub");
        fx_.mkdir("tree/other");
        fx_.mkdir("tree/with space");
        // The names a.c and A.h sort differently by bytes than with case ignored, which makes the
        // expected orders below meaningful.
        fx_.write("tree/src/a.c", kSourceA);
        fx_.write("tree/src/A.h", kSourceB);
        fx_.write("tree/src/notes.txt", "text\n");
        // Six lines: 2 effective, 2 comment, 1 macro, 1 blank. Unlike a.c alone, these counts tell
        // a swapped column from a right one in part.
        fx_.write("tree/src/sub/deep.cpp", kSourceA + kSourceB);
        // The comma in the name forces the CSV export to quote the path; the blank in the folder
        // name checks that paths are not split.
        fx_.write("tree/with space/s,c.c", kSourceB);
        // File number i holds i empty lines, so f0.c is an empty file and all ten together have 0
        // + 1 + ... + 9 = 45 lines, all blank.
        for (int i = 0; i < 10; ++i)
            fx_.write("tree/other/f" + std::to_string(i) + ".c", QByteArray(i, '\n'));
        // The runs show and hide this global progress window, so it has to exist before a test
        // starts one.
        Form2 = new TForm2;
    }

    void cleanupTestCase() {
        delete Form2;
        // Leaves no dangling pointer in the global after the delete.
        Form2 = nullptr;
    }

    // Every test starts with the tree as its working directory, whatever the one before it did.
    void init() { QVERIFY(::chdir(root_.c_str()) == 0); }
    void cleanup() { QVERIFY(::chdir(startDir_.c_str()) == 0); }

    // ---- folder targets -----------------------------------------------------

    void firstAndSecondFolder() {
        // Declared before the form here and in the other tests, so it is destroyed after it and
        // outlives whatever the form still does while closing.
        ErrorRecorder boxes;
        TestedForm form;
        addFolder(form, root_ + "/src");
        QCOMPARE(form.folderCount, 1);
        // The header counts as a row, so one target gives 2 and two targets give 3.
        QCOMPARE(form.CheckDirectoryCells->gridRowCount(), 2);
        QCOMPARE(folderRow(form, 1), (QStringList{"1", qs(root_ + "/src"), "*.c;*.cpp;*.h"}));
        // Entry 1 is "*.*". The first folder was added under entry 0, so the two rows must carry
        // different filters.
        form.ExtFilter->setCurrentIndex(1);
        addFolder(form, root_ + "/other");
        QCOMPARE(form.CheckDirectoryCells->gridRowCount(), 3);
        QCOMPARE(folderRow(form, 2), (QStringList{"2", qs(root_ + "/other"), "*.*"}));
        // A later filter change leaves the targets as they were.
        form.ExtFilter->setCurrentIndex(0);
        QCOMPARE(folderRow(form, 2)[2], QStringLiteral("*.*"));
        // Page 0 holds the folder targets, page 1 the file targets and page 2 the results.
        QCOMPARE(form.CheckControl->currentIndex(), 0);
    }

    void duplicateFolderRefusedButItsPageComesForward() {
        ErrorRecorder boxes;
        TestedForm form;
        addFolder(form, root_ + "/src");
        form.CheckControl->setCurrentIndex(2);
        // The second attempt uses another filter, which shows that the path alone decides whether
        // a folder is a duplicate.
        form.ExtFilter->setCurrentIndex(1);
        addFolder(form, root_ + "/src");
        QCOMPARE(form.folderCount, 1);
        QCOMPARE(form.CheckDirectoryCells->gridRowCount(), 2);
        QCOMPARE(form.CheckControl->currentIndex(), 0);
    }

    void nothingSelectedAddsNothing() {
        ErrorRecorder boxes;
        TestedForm form;
        // Starts on the results page so that an unwanted switch to either target page would be
        // seen at the end.
        form.CheckControl->setCurrentIndex(2);
        form.DirectoryList->clearSelection();
        form.AddDirectoryButtonClick();
        form.FileList->clearSelection();
        form.AddFileButtonClick();
        QCOMPARE(form.folderCount, 0);
        QCOMPARE(form.CheckFileList->count(), 0);
        QCOMPARE(form.CheckControl->currentIndex(), 2);
    }

    void selectedFolderNotTheOpenOne() {
        ErrorRecorder boxes;
        TestedForm form;
        form.DirectoryList->setDirectory(root_ + "/src");
        // The open folder is src, but the row chosen is "/". The target must come from the
        // selected row and not from the folder whose files are shown.
        selectFolder(form, "/");  // the root item
        form.AddDirectoryButtonClick();
        QCOMPARE(folderRow(form, 1)[1], QStringLiteral("/"));
    }

    // The current row is counted from 1, as in the grid, where row 0 is the header. The modifier
    // travels as an int and is turned back into Qt::KeyboardModifiers at the key press.
    void deleteFolderTargets_data() {
        QTest::addColumn<int>("targets");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QStringList>("left");  // folder names, in order
        QTest::newRow("first of three") << 3 << 1 << 0 << QStringList{"other", "with space"};
        QTest::newRow("middle of three, Shift held")
            << 3 << 2 << int(Qt::ShiftModifier) << QStringList{"src", "with space"};
        QTest::newRow("the only one") << 1 << 1 << 0 << QStringList{};
    }

    void deleteFolderTargets() {
        QFETCH(int, targets);
        QFETCH(int, current);
        QFETCH(int, modifiers);
        QFETCH(QStringList, left);
        ErrorRecorder boxes;
        TestedForm form;
        const char* names[] = {"src", "other", "with space"};
        for (int i = 0; i < targets; ++i) addFolder(form, root_ + "/" + names[i]);
        form.CheckDirectoryList->setRow(current);
        QTest::keyClick(form.CheckDirectoryList, Qt::Key_Delete, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(form.folderCount, left.size());
        // Header plus targets, but never below 2: with two left it is 3, and with none left it
        // stays 2 with row 1 blank.
        QCOMPARE(form.CheckDirectoryCells->gridRowCount(), std::max(2, int(left.size()) + 1));
        // The numbers must close up after a deletion: removing "other" from the middle moves "with
        // space" from number 3 to 2.
        for (int r = 1; r <= left.size(); ++r)
            QCOMPARE(folderRow(form, r),
                     (QStringList{QString::number(r), qs(root_ + "/" + left[r - 1].toStdString()),
                                  "*.c;*.cpp;*.h"}));
        if (left.isEmpty()) QCOMPARE(folderRow(form, 1), (QStringList{"", "", ""}));
        // Delete again on an empty table, and other keys: nothing happens.
        QTest::keyClick(form.CheckDirectoryList, Qt::Key_Backspace);
        QCOMPARE(form.folderCount, left.size());
    }

    // ---- file targets -------------------------------------------------------

    void filesAddedInListOrderDuplicatesIgnoringCase() {
        ErrorRecorder boxes;
        TestedForm form;
        // Without the "*.*" entry notes.txt would not be listed and could not be selected.
        form.ExtFilter->setCurrentIndex(1);
        addFiles(form, root_ + "/src", {"notes.txt"});
        QCOMPARE(form.CheckControl->currentIndex(), 1);
        form.CheckControl->setCurrentIndex(0);
        // notes.txt is already a target and is skipped; the other two are appended behind it.
        // Upper-cased, A.C comes before A.H, so a.c goes first; a plain byte comparison would put
        // A.h first.
        addFiles(form, root_ + "/src", {"notes.txt", "a.c", "A.h"});
        // In the file list's order: names compared with letters upper-cased.
        QCOMPARE(fileTargets(form), (QStringList{qs(root_ + "/src/notes.txt"),
                                                 qs(root_ + "/src/a.c"), qs(root_ + "/src/A.h")}));
        QCOMPARE(form.CheckControl->currentIndex(), 1);
        // A path that differs only in letter case is the same target.
        form.CheckFileList->item(0)->setData(Qt::UserRole,
                                             QByteArray::fromStdString(root_ + "/CASE/X.C"));
        fx_.mkdir("tree/case");
        fx_.write("tree/case/x.c", "");
        addFiles(form, root_ + "/case", {"x.c"});
        // Item 0 still displays notes.txt, yet x.c is refused, so the duplicate check goes by the
        // path stored in the item's user role and not by its text.
        QCOMPARE(form.CheckFileList->count(), 3);
    }

    void rightClickSelectsAllAndDoubleClickAdds() {
        ErrorRecorder boxes;
        TestedForm form;
        // The window has to be shown and laid out, because the clicks below depend on real
        // positions in the list's viewport.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.DirectoryList->setDirectory(root_ + "/other");
        QTest::mouseClick(form.FileList->viewport(), Qt::RightButton, {}, QPoint(5, 5));
        // A plain right click anywhere on the list is expected to select all ten files, not just
        // the one under the pointer.
        QCOMPARE(form.FileList->selectedItems().size(), 10);
        QTest::mouseClick(form.AddFileButton, Qt::LeftButton);
        QCOMPARE(form.CheckFileList->count(), 10);
        QCOMPARE(form.CheckFileList->item(9)->text(), qs(root_ + "/other/f9.c"));
        form.DirectoryList->setDirectory(root_ + "/src");
        // Item 0 is a.c under the default filter. Its rectangle is taken after the folder change,
        // since the earlier layout belonged to other files.
        const QRect first = form.FileList->visualItemRect(form.FileList->item(0));
        QTest::mouseDClick(form.FileList->viewport(), Qt::LeftButton, {}, first.center());
        QCOMPARE(form.CheckFileList->count(), 11);
        QCOMPARE(form.CheckFileList->item(10)->text(), qs(root_ + "/src/a.c"));
        form.close();
    }

    void deleteFileTarget() {
        ErrorRecorder boxes;
        TestedForm form;
        addFiles(form, root_ + "/src", {"a.c", "A.h"});
        // With neither a current nor a selected item, Delete must leave both targets alone.
        form.CheckFileList->setCurrentRow(-1);
        form.CheckFileList->clearSelection();
        QTest::keyClick(form.CheckFileList, Qt::Key_Delete);
        QCOMPARE(form.CheckFileList->count(), 2);
        form.CheckFileList->setCurrentRow(0);
        // A held Ctrl key does not stop the deletion, as Shift does not in the folder table.
        QTest::keyClick(form.CheckFileList, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(fileTargets(form), QStringList{qs(root_ + "/src/A.h")});
    }

    void clearingThenAddingStartsAtOne() {
        ErrorRecorder boxes;
        TestedForm form;
        addFolder(form, root_ + "/src");
        addFolder(form, root_ + "/other");
        addFiles(form, root_ + "/src", {"a.c"});
        form.CheckControl->setCurrentIndex(2);
        form.ListClear->trigger();
        QCOMPARE(form.folderCount, 0);
        QCOMPARE(form.CheckFileList->count(), 0);
        QCOMPARE(form.CheckDirectoryCells->gridRowCount(), 2);
        // The grid keeps its one data row after clearing, but that row must be empty, number
        // included.
        QCOMPARE(folderRow(form, 1), (QStringList{"", "", ""}));
        // Clearing the targets leaves the user on the page that was open.
        QCOMPARE(form.CheckControl->currentIndex(), 2);
        addFolder(form, root_ + "/other");
        QCOMPARE(folderRow(form, 1)[0], QStringLiteral("1"));
    }

    // ---- runs ----------------------------------------------------------------

    void runWithoutTargets_data() {
        QTest::addColumn<bool>("folders");
        QTest::newRow("folder analysis, file targets ignored") << true;
        QTest::newRow("file analysis, folder targets ignored") << false;
    }

    void runWithoutTargets() {
        QFETCH(bool, folders);
        ErrorRecorder boxes;
        TestedForm form;
        // Fills the list the chosen run does not read, so a run that mixed up the two lists would
        // give more than the totals row.
        if (folders)
            addFiles(form, root_ + "/src", {"a.c"});
        else
            addFolder(form, root_ + "/src");
        // Nothing has been run yet, so there is nothing to save; the first run enables the action,
        // even one without files.
        QVERIFY(!form.ResultSave->isEnabled());
        (folders ? form.Button1 : form.Button2)->click();
        QVERIFY(finishJob(form));
        // Header and totals. The totals row has no number, and its second column holds the label
        // instead of a path.
        QCOMPARE(form.ResultCells->gridRowCount(), 2);
        QCOMPARE(gridRow(form, 1), (QStringList{"", "合計", "0", "0", "0", "0", "0"}));
        QVERIFY(form.ResultSave->isEnabled());
        QCOMPARE(form.ResultStatusBar->panelText(0),
                 folders ? QStringLiteral("解析モード：フォルダ解析")
                         : QStringLiteral("解析モード：ファイル解析"));
        QCOMPARE(form.CheckControl->currentIndex(), 2);
        QVERIFY(!Form2->isVisible());
        QVERIFY(boxes.texts.isEmpty());
    }

    void folderRunWithSubfoldersAndATwiceReachedFile() {
        ErrorRecorder boxes;
        TestedForm form;
        addFolder(form, root_ + "/src");
        // src/sub is not listed from root_, so src is opened here in place of a call to
        // addFolder().
        form.DirectoryList->setDirectory(root_ + "/src");
        selectFolder(form, root_ + "/src/sub");
        form.AddDirectoryButtonClick();
        // Makes deep.cpp reachable twice: through src with its subfolders and through the target
        // src/sub itself. It is listed and summed both times.
        form.SubDirCheck->setChecked(true);
        form.Button1->click();
        QVERIFY(finishJob(form));
        // Header, four files and totals. Within src the subfolder's file comes before the folder's
        // own files.
        QCOMPARE(form.ResultCells->gridRowCount(), 6);
        QCOMPARE(gridRow(form, 1),
                 (QStringList{"1", qs(root_ + "/src/sub/deep.cpp"), "6", "2", "2", "1", "1"}));
        QCOMPARE(gridRow(form, 2),
                 (QStringList{"2", qs(root_ + "/src/a.c"), "4", "1", "1", "1", "1"}));
        QCOMPARE(gridRow(form, 3)[1], qs(root_ + "/src/A.h"));
        QCOMPARE(gridRow(form, 4)[1], qs(root_ + "/src/sub/deep.cpp"));
        // Line totals add up as 6 + 4 + 2 + 6 = 18, effective lines as 2 + 1 + 1 + 2 = 6, and
        // macro lines as 1 + 1 + 0 + 1 = 3.
        QCOMPARE(gridRow(form, 5), (QStringList{"", "合計", "18", "6", "6", "3", "3"}));
    }

    void tenFilesThenThree() {
        ErrorRecorder boxes;
        TestedForm form;
        form.ExtFilter->setCurrentIndex(1);
        form.DirectoryList->setDirectory(root_ + "/other");
        form.FileList->selectAll();
        form.AddFileButtonClick();
        form.Button2->click();
        QVERIFY(finishJob(form));
        // Header, ten files and totals. The second run is shorter, so leftovers of this one would
        // show up below it.
        QCOMPARE(form.ResultCells->gridRowCount(), 12);
        QCOMPARE(gridRow(form, 11), (QStringList{"", "合計", "45", "0", "0", "0", "45"}));
        form.ListClear->trigger();
        addFiles(form, root_ + "/other", {"f1.c", "f2.c", "f3.c"});
        form.Button2->click();
        QVERIFY(finishJob(form));
        QCOMPARE(form.ResultCells->gridRowCount(), 5);
        QCOMPARE(gridRow(form, 3),
                 (QStringList{"3", qs(root_ + "/other/f3.c"), "3", "0", "0", "0", "3"}));
        QCOMPARE(gridRow(form, 4), (QStringList{"", "合計", "6", "0", "0", "0", "6"}));
        // Row 5 held f4.c after the first run and now lies past the end; it must read as empty.
        QCOMPARE(gridRow(form, 5), (QStringList{"", "", "", "", "", "", ""}));
        // The model does not count the header row: three files and totals.
        QCOMPARE(form.ResultGrid->model()->rowCount(), 4);
    }

    void runClearRun() {
        ErrorRecorder boxes;
        TestedForm form;
        addFiles(form, root_ + "/src", {"a.c", "A.h"});
        form.Button2->click();
        QVERIFY(finishJob(form));
        QList<QStringList> first;
        // Rows 0 to 3 are the header, two files and the totals, kept to compare with the second
        // run.
        for (int r = 0; r < 4; ++r) first << gridRow(form, r);
        form.CheckControl->setCurrentIndex(0);
        form.ResultClear->trigger();
        QCOMPARE(form.ResultCells->gridRowCount(), 2);
        QCOMPARE(gridRow(form, 1), (QStringList{"", "", "", "", "", "", ""}));
        // Clearing the results empties the data but keeps the header texts.
        QCOMPARE(gridRow(form, 0)[1], QStringLiteral("ファイル名"));
        QVERIFY(!form.ResultSave->isEnabled());
        QCOMPARE(form.ResultStatusBar->panelText(0), QString());
        QCOMPARE(form.CheckControl->currentIndex(), 0);
        // The targets survive as well, so the second run needs no new input.
        QCOMPARE(form.CheckFileList->count(), 2);
        form.Button2->click();
        QVERIFY(finishJob(form));
        for (int r = 0; r < 4; ++r) QCOMPARE(gridRow(form, r), first[r]);
    }

    void fileDeletedBeforeTheRunGetsZeros() {
        ErrorRecorder boxes;
        TestedForm form;
        // Added while it exists and removed before the run, so the target is in the list but
        // cannot be read.
        fx_.write("tree/src/gone.c", kSourceA);
        addFiles(form, root_ + "/src", {"gone.c", "a.c"});
        QVERIFY(QFile::remove(QString::fromStdString(root_ + "/src/gone.c")));
        QVERIFY(!QFile::exists(QString::fromStdString(root_ + "/src/gone.c")));
        form.Button2->click();
        QVERIFY(finishJob(form));
        // a.c is in row 1 although gone.c was named first, because files are added in the list's
        // order.
        QCOMPARE(gridRow(form, 1),
                 (QStringList{"1", qs(root_ + "/src/a.c"), "4", "1", "1", "1", "1"}));
        // The missing file keeps its row with zeros, adds nothing to the totals and raises no
        // error box.
        QCOMPARE(gridRow(form, 2),
                 (QStringList{"2", qs(root_ + "/src/gone.c"), "0", "0", "0", "0", "0"}));
        QCOMPARE(gridRow(form, 3), (QStringList{"", "合計", "4", "1", "1", "1", "1"}));
        QCOMPARE(form.CheckFileList->count(), 2);
        QVERIFY(boxes.texts.isEmpty());
    }

    void gaugeOverEightFiles() {
        ErrorRecorder boxes;
        TestedForm form;
        // Added one at a time, so the eight targets also come from eight separate additions.
        for (int i = 0; i < 8; ++i)
            addFiles(form, root_ + "/other", {QStringLiteral("f%1.c").arg(i)});
        // The values are files done * 100 / 8 with the fraction cut off: one file gives 12, three
        // give 37, seven give 87. A paint at 100 is not expected.
        QCOMPARE(gaugeValuesOfRun(form, *form.Button2),
                 (QList<int>{0, 12, 25, 37, 50, 62, 75, 87}));
        QVERIFY(!Form2->isVisible());
    }

    // The folders are read while the first files are already counted; the
    // gauge shows 0 until the last folder is read, then every value in turn.
    void gaugeOverAFolderRun() {
        ErrorRecorder boxes;
        TForm1 form;
        addFolder(form, root_ + "/other");
        addFolder(form, root_ + "/src");
        // Keeps src/sub/deep.cpp out, leaving 10 + 2 = 12 files. The steps are then k * 100 / 12
        // rounded down, such as 1 -> 8 and 11 -> 91.
        form.SubDirCheck->setChecked(false);
        QCOMPARE(gaugeValuesOfRun(form, *form.Button1),
                 (QList<int>{0, 8, 16, 25, 33, 41, 50, 58, 66, 75, 83, 91}));
        QVERIFY(!Form2->isVisible());
        // Header, twelve files and totals. Folders are listed in the order they were added, so row
        // 11 is the first file of src.
        QCOMPARE(form.ResultCells->gridRowCount(), 14);
        QCOMPARE(gridRow(form, 11)[1], qs(root_ + "/src/a.c"));
    }

    // ---- export -----------------------------------------------------------------

    void exportMatchesKweltCount_data() {
        QTest::addColumn<bool>("folders");
        QTest::newRow("folder run") << true;
        QTest::newRow("file run") << false;
    }

    void exportMatchesKweltCount() {
        QFETCH(bool, folders);
        Fixture out;
        ErrorRecorder boxes;
        TestedForm form;
        QStringList args;
        if (folders) {
            addFolder(form, root_ + "/src");
            addFolder(form, root_ + "/with space");
            form.SubDirCheck->setChecked(true);
            // -r stands for the subfolder box, and -- ends the options. No mask is passed, so the
            // program's default has to select the same files as the window's first filter.
            args << "-r"
                 << "--" << qs(root_ + "/src") << qs(root_ + "/with space");
        } else {
            addFiles(form, root_ + "/src", {"a.c", "A.h"});
            addFiles(form, root_ + "/with space", {"s,c.c"});
            args << "--" << qs(root_ + "/src/a.c") << qs(root_ + "/src/A.h")
                 << qs(root_ + "/with space/s,c.c");
        }
        (folders ? form.Button1 : form.Button2)->click();
        QVERIFY(finishJob(form));
        // Given without a suffix, so the file read below exists only if the dialog added one.
        SaveAnswer save(form, qs(out.path("result")));
        form.ResultSave->trigger();
        // The save is waited for like a run; reading the file before it finished could find it
        // incomplete.
        QVERIFY(finishJob(form));
        QCOMPARE(save.dialogs, 1);
        const QByteArray saved = out.read("result.csv");  // the default extension added
        QVERIFY(saved.endsWith('\n'));
        // The quotes are there because of the comma in the file name.
        QVERIFY(saved.contains("\"" + QByteArray::fromStdString(root_) + "/with space/s,c.c\""));
        QCOMPARE(saved, kweltCount(args));
        QVERIFY(boxes.texts.isEmpty());
    }

    // The controls below the filter box: exclusions and the tracked files
    // select what kwelt-count's --exclude and --git select, row for row.
    void folderChoicesMatchKweltCount_data() {
        QTest::addColumn<QString>("excluded");
        QTest::addColumn<bool>("tracked");
        QTest::newRow("exclusions") << QStringLiteral("third_party; *_gen.c") << false;
        QTest::newRow("tracked files") << QString() << true;
        QTest::newRow("both") << QStringLiteral("third_party") << true;
    }

    void folderChoicesMatchKweltCount() {
        QFETCH(QString, excluded);
        QFETCH(bool, tracked);
        Fixture repo;
        // The files differ in their line counts and kinds, so a wrongly chosen file changes the
        // totals as well as the list.
        repo.mkdir("src/third_party");
        repo.write("src/a.c", "int a;\n// note\n");
        repo.write("src/b_gen.c", "int b;\n");
        repo.write("src/third_party/v.c", "#define V 1\n\nint v;\n");
        repo.write("src/untracked.h", "#pragma once\n");
        QProcess git;
        git.setWorkingDirectory(qs(repo.path("src")));
        git.start(QStringLiteral("git"), {QStringLiteral("init"), QStringLiteral("-q")});
        QVERIFY(git.waitForFinished() && git.exitCode() == 0);
        // untracked.h is left out of the add. No commit follows: being in the index is enough for
        // a file to count as tracked.
        git.start(QStringLiteral("git"),
                  {QStringLiteral("add"), QStringLiteral("a.c"), QStringLiteral("b_gen.c"),
                   QStringLiteral("third_party/v.c")});
        QVERIFY(git.waitForFinished() && git.exitCode() == 0);

        Fixture out;
        ErrorRecorder boxes;
        TestedForm form;
        // The same mask is passed to kwelt-count with -m below, so both sides start from the same
        // names.
        form.ExtFilter->setCurrentIndex(0);  // "*.c;*.cpp;*.h"
        form.DirectoryList->setDirectory(repo.root());
        selectFolder(form, repo.path("src"));
        form.AddDirectoryButtonClick();
        form.SubDirCheck->setChecked(true);
        form.ExcludeEdit->setText(excluded);
        form.TrackedOnlyCheck->setChecked(tracked);
        form.Button1->click();
        QVERIFY(finishJob(form));
        SaveAnswer save(form, qs(out.path("result.csv")));
        form.ResultSave->trigger();
        QVERIFY(finishJob(form));

        QStringList args{QStringLiteral("-m"), QStringLiteral("*.c;*.cpp;*.h")};
        // Turns the text of the box into one --exclude per entry: "third_party; *_gen.c" becomes
        // third_party and *_gen.c, with the blank after the semicolon trimmed. An empty text adds
        // no option.
        for (const QString& glob : excluded.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            args << QStringLiteral("--exclude") << glob.trimmed();
        if (tracked) args << QStringLiteral("--git");
        args << QStringLiteral("--") << qs(repo.path("src"));
        const QByteArray expected = kweltCount(args);
        QCOMPARE(out.read("result.csv"), expected);
        // The choices did leave files out.
        QVERIFY(!expected.contains("third_party") || excluded.isEmpty());
        // Guards against both sides agreeing on a list that ignored the choice. It applies only
        // when tracked files were asked for, just as the check above needs an exclusion.
        QVERIFY(!expected.contains("untracked.h") || !tracked);
        QVERIFY(boxes.texts.isEmpty());
    }

    // An exclusion that left nothing out (mistyped) is named in the status
    // bar after the run, as kwelt-count names it on standard error.
    void unmatchedExclusionIsNamed() {
        ErrorRecorder boxes;
        TestedForm form;
        addFolder(form, root_ + "/src");
        // The second entry matches src/a.c, so the message must end with the first one alone.
        form.ExcludeEdit->setText(QStringLiteral("thrid_party; a.c"));
        form.Button1->click();
        QVERIFY(finishJob(form));
        const QString summary = form.ResultStatusBar->panelText(1);
        QVERIFY2(summary.endsWith(QStringLiteral("　除外に一致なし: thrid_party")),
                 qPrintable(summary));
        QVERIFY(boxes.texts.isEmpty());
    }

    // A folder run whose filter (the first entry: .c, .cpp, .h) passed over
    // other C and C++ names says how many, and which entry takes them in.
    void otherSourcesAreCountedInTheStatusBar() {
        ErrorRecorder boxes;
        // The filter takes a.c and d.h. b.hpp and c.cc are the two passed over, and e.txt is not a
        // C or C++ name, so it is not counted.
        fx_.mkdir("tree/mixed/sub");
        for (const char* f : {"tree/mixed/a.c", "tree/mixed/b.hpp", "tree/mixed/sub/c.cc",
                              "tree/mixed/sub/d.h", "tree/mixed/e.txt"})
            fx_.write(f, "x;\n");
        TestedForm form;
        addFolder(form, root_ + "/mixed");
        // c.cc lies in the subfolder; without this the message would count one file, not two.
        form.SubDirCheck->setChecked(true);
        form.Button1->click();
        QVERIFY(finishJob(form));
        const QString summary = form.ResultStatusBar->panelText(1);
        QVERIFY2(summary.endsWith(QStringLiteral(
                     "　他の C/C++ ファイル 2 件は対象外（フィルタ「C/C++ すべて」で対象）")),
                 qPrintable(summary));
        QVERIFY(boxes.texts.isEmpty());
    }

    // A folder outside any repository, with only tracked files asked for:
    // the error box says why, and the table is the (empty) run.
    void trackedFilesOutsideARepositoryIsAnError() {
        // A Fixture of its own, in which git init is never run, unlike the repository used above.
        Fixture plain;
        plain.mkdir("p");
        plain.write("p/x.c", "x;\n");
        ErrorRecorder boxes;
        TestedForm form;
        form.DirectoryList->setDirectory(plain.root());
        selectFolder(form, plain.path("p"));
        form.AddDirectoryButtonClick();
        form.TrackedOnlyCheck->setChecked(true);
        form.Button1->click();
        QVERIFY(finishJob(form));
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts.front().contains(QStringLiteral("git")),
                 qPrintable(boxes.texts.front()));
        // Header and totals: x.c is not counted when its tracked state cannot be found out.
        QCOMPARE(form.ResultCells->gridRowCount(), 2);
    }

    void exportReplacesALongerFileAndRemembersTheName() {
        Fixture out;
        // Much longer than the new table, so a save that overwrote the start without dropping the
        // rest would leave a tail of x behind.
        out.write("table.csv", QByteArray(10000, 'x'));
        ErrorRecorder boxes;
        TestedForm form;
        form.Button2->click();  // no targets: header and totals
        QVERIFY(finishJob(form));
        {
            SaveAnswer save(form, qs(out.path("table.csv")));
            // Created before the save is triggered, since the question appears while that call is
            // still running. The block ends its polling before the next dialog.
            ReplaceAnswer replace;
            form.ResultSave->trigger();
            QVERIFY(finishJob(form));
            QCOMPARE(replace.questions, 1);  // asked before replacing
        }
        // The exact bytes: no byte order mark before the header, lines ended by a single newline,
        // and an empty number in the totals row.
        QCOMPARE(out.read("table.csv"), QByteArray("No.,ファイル名,全行数,実効行数,コメント行数,"
                                                   "マクロ行数,空行数\n,合計,0,0,0,0,0\n"));
        SaveAnswer again(form, QString{});  // cancelled
        form.ResultSave->trigger();
        QVERIFY(finishJob(form));
        // The proposal is read before the cancel, so it shows the name remembered from the save
        // before.
        QCOMPARE(again.proposed, QStringList{qs(out.path("table.csv"))});
        QVERIFY(boxes.texts.isEmpty());
    }

    void failedExportIsReported() {
        // The chosen name lies below a plain file, so it cannot be created.
        Fixture out;
        // A file in the place where a folder is needed makes creating plain/table.csv fail
        // whatever the permissions are.
        out.write("plain", "keep");
        ErrorRecorder boxes;
        TestedForm form;
        form.Button2->click();
        QVERIFY(finishJob(form));
        SaveAnswer save(form, qs(out.path("plain/table.csv")));
        form.ResultSave->trigger();
        QVERIFY(finishJob(form));
        QCOMPARE(save.dialogs, 1);
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts[0].contains(qs(out.path("plain/table.csv"))),
                 qPrintable(boxes.texts[0]));
        // The file in the way must be left as it was, and the save action stays enabled so another
        // name can be tried.
        QCOMPARE(out.read("plain"), QByteArray("keep"));
        QVERIFY(form.ResultSave->isEnabled());
    }

    void fileThatMayNotBeReplacedIsReportedAndKept_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        // The reason is a piece of the text the error box has to contain, next to the path of the
        // file.
        QTest::newRow("read-only") << "read-only"
                                   << "the file is read-only";
        QTest::newRow("hard-linked") << "hard-linked"
                                     << "2 hard links";
    }

    void fileThatMayNotBeReplacedIsReportedAndKept() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        Fixture out;
        const std::string file = out.write("table.csv", "keep");
        // Either the write permission is taken away, or a second name is made for the same file,
        // which raises its link count to 2.
        if (kind == "read-only")
            QVERIFY(::chmod(file.c_str(), 0444) == 0);
        else
            QVERIFY(::link(file.c_str(), out.path("other.csv").c_str()) == 0);
        ErrorRecorder boxes;
        TestedForm form;
        form.Button2->click();
        QVERIFY(finishJob(form));
        SaveAnswer save(form, qs(file));
        // The file dialog itself may ask before it gives back such a file; a
        // user who says yes still gets the file kept and is told why.
        QTimer confirm;
        // Unlike ReplaceAnswer this does not count, because the dialog may or may not ask; what
        // matters is the one error recorded and the content kept.
        QObject::connect(&confirm, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->button(QMessageBox::Yes)->click();
        });
        confirm.start(20);
        form.ResultSave->trigger();
        QVERIFY(finishJob(form));
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts[0].contains(qs(file)), qPrintable(boxes.texts[0]));
        QVERIFY2(boxes.texts[0].contains(reason), qPrintable(boxes.texts[0]));
        QCOMPARE(out.read("table.csv"), QByteArray("keep"));
    }

    void exportAsWorkbook() {
        Fixture out;
        ErrorRecorder boxes;
        TestedForm form;
        addFolder(form, root_ + "/src");
        addFolder(form, root_ + "/with space");
        form.SubDirCheck->setChecked(true);
        form.Button1->click();
        QVERIFY(finishJob(form));
        {
            // The name has no suffix, so result.xlsx can only come from the filter picked first.
            SaveAnswer save(form, qs(out.path("result")), kWorkbookFilter);
            form.ResultSave->trigger();
            QVERIFY(finishJob(form));
            QCOMPARE(save.dialogs, 1);
        }
        // The suffix follows the chosen filter.
        QVERIFY(!out.exists("result.csv"));
        // A workbook is a zip archive, and these four bytes open a zip file.
        QVERIFY(out.read("result.xlsx").startsWith("PK\x03\x04"));
        {
            SaveAnswer again(form, QString{});  // cancelled: the workbook is proposed again
            form.ResultSave->trigger();
            QVERIFY(finishJob(form));
            QCOMPARE(again.proposed, QStringList{qs(out.path("result.xlsx"))});
            // The dialog keeps the last filter and its suffix between saves, even though this time
            // it is cancelled.
            QCOMPARE(form.SaveDialog1->selectedNameFilter(), kWorkbookFilter);
            QCOMPARE(form.SaveDialog1->defaultSuffix(), QStringLiteral("xlsx"));
        }
        {
            // The filter is picked again explicitly, because the dialog would otherwise stay on
            // the workbook.
            SaveAnswer csv(form, qs(out.path("result")), QStringLiteral("CSVファイル(*.csv)"));
            form.ResultSave->trigger();
            QVERIFY(finishJob(form));
        }
        QVERIFY(out.exists("result.csv"));
        // Both files come from the same run, so the workbook's cells can be checked against the
        // CSV. An empty string means no difference was found.
        QCOMPARE(
            QString::fromStdString(xlsxMismatches(out.path("result.xlsx"), out.path("result.csv"))),
            QString());
        QVERIFY(boxes.texts.isEmpty());
    }

    void failedWorkbookSaveIsReported() {
        Fixture out;
        out.write("plain", "keep");
        ErrorRecorder boxes;
        TestedForm form;
        form.Button2->click();
        QVERIFY(finishJob(form));
        SaveAnswer save(form, qs(out.path("plain/table")), kWorkbookFilter);
        form.ResultSave->trigger();
        QVERIFY(finishJob(form));
        QCOMPARE(save.dialogs, 1);
        QCOMPARE(boxes.texts.size(), 1);
        // The message names the path with .xlsx, although the name was typed without it: the
        // suffix is added before the write is tried.
        QVERIFY2(boxes.texts[0].contains(qs(out.path("plain/table.xlsx"))),
                 qPrintable(boxes.texts[0]));
        QCOMPARE(out.read("plain"), QByteArray("keep"));
        QVERIFY(form.ResultSave->isEnabled());
    }

    void saveDialogSettings() {
        ErrorRecorder boxes;
        TestedForm form;
        form.Button2->click();
        QVERIFY(finishJob(form));
        // Cancelled, so the settings are looked at without writing a file.
        SaveAnswer save(form, QString{});
        form.ResultSave->trigger();
        QVERIFY(finishJob(form));
        QCOMPARE(save.dialogs, 1);
        QFileDialog* dialog = form.SaveDialog1;
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->objectName(), QStringLiteral("SaveDialog1"));
        QCOMPARE(dialog->defaultSuffix(), QStringLiteral("csv"));
        // The order counts too, since it is the order of the entries in the file type box.
        QCOMPARE(dialog->nameFilters(), (QStringList{"CSVファイル(*.csv)", "全てのファイル(*.*)",
                                                     "CSVファイル Excel用 Shift_JIS (*.csv)",
                                                     kWorkbookFilter, "Markdown (*.md)"}));
        QCOMPARE(dialog->selectedNameFilter(), QStringLiteral("CSVファイル(*.csv)"));
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        // The overwrite question must stay switched on; the replace test above depends on the
        // dialog asking.
        QVERIFY(!dialog->testOption(QFileDialog::DontConfirmOverwrite));
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so the moc output has to be included here,
// after the class definition.
KWELT_GUI_TEST_MAIN(WorkTest)
#include "tst_work.moc"
