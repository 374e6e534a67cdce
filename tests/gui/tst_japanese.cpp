// Japanese throughout: Qt's own texts (the save dialog, the overwrite
// question, standard buttons) from Qt's Japanese translation; error boxes that
// name the file once and give the common system reasons in Japanese; and the
// save dialog's CSV for Excel in CP932.
#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include "analysis/encoding.h"
#include "app/SystemReason.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "gui_test_support.h"
#include "support/whole_file.h"

using namespace kwelt;
using namespace kwelt::test;

namespace {

// Has to equal the dialog's entry to the letter: the tests pick the entry by this text and compare
// it with the selected filter afterwards.
const QString kExcelFilter = QStringLiteral("CSVファイル Excel用 Shift_JIS (*.csv)");

// One kana or CJK ideograph is enough, so "保存(&S)" passes, while "Cancel" fails. An empty text
// fails too, which lets the checks below also catch a dialog or question that did not appear.
bool hasJapanese(const QString& text) {
    for (QChar c : text)
        if ((c.unicode() >= 0x3040 && c.unicode() <= 0x30ff) ||
            (c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff))
            return true;
    return false;
}

// Answers the save dialog: the filter `filter` (when given) and the name
// `name` typed, then Save; an overwrite question gets Yes. What the dialog
// and the question showed is kept.
class SaveDriver : public QObject {
public:
    // Polling begins at construction, so a driver has to exist before the save is triggered; the
    // ticks then arrive in whatever event loop the dialog runs.
    SaveDriver(QString name, QString filter = {})
        : name_(std::move(name)), filter_(std::move(filter)) {
        connect(&poll_, &QTimer::timeout, this, &SaveDriver::answer);
        poll_.start(10);
    }
    // Doubles as the "already answered" mark: once it is set, later ticks leave file dialogs
    // alone, so a driver serves one save dialog.
    QString dialogTitle;
    QStringList dialogButtons;
    QString question;
    QStringList questionButtons;

private:
    // Runs on each 10 ms tick and acts on whichever modal window is active at that moment. The
    // message box is looked for first, because the overwrite question comes up over the save
    // dialog.
    void answer() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            question = box->text();
            for (QAbstractButton* b : box->buttons()) questionButtons << b->text();
            box->button(QMessageBox::Yes)->click();
            return;
        }
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr || !dialogTitle.isEmpty()) return;
        dialogTitle = dialog->windowTitle();
        for (QAbstractButton* b : dialog->findChild<QDialogButtonBox*>()->buttons())
            dialogButtons << b->text();
        // The filter goes before the name, so that whatever a filter change does to the name field
        // is overwritten by the name set next.
        if (!filter_.isEmpty()) dialog->selectNameFilter(filter_);
        // "fileNameEdit" is the object name inside Qt's own widget dialog; a native platform
        // dialog has no such child.
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name_);
        // The Save button, as a user presses it: for a file that is there,
        // the question comes up inside this click, and the timer answers it.
        for (QAbstractButton* b : dialog->findChild<QDialogButtonBox*>()->buttons())
            if (dialog->findChild<QDialogButtonBox*>()->buttonRole(b) ==
                QDialogButtonBox::AcceptRole) {
                // Posted rather than clicked directly, so that this handler has returned before
                // the question opens its own event loop inside click(). Were the timeout still
                // being handled, poll_ could not fire again to answer the question. With b as
                // context, the click is dropped if the button is gone by then.
                QTimer::singleShot(0, b, [b] { b->click(); });
                return;
            }
    }
    QString name_;
    QString filter_;
    QTimer poll_;
};

// Output of the command-line counter, used as the reference that the window's saved table is
// compared with.
QByteArray kweltCount(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(KWELT_COUNT_EXE), args);
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

}  // namespace

class JapaneseTest : public QObject {
    Q_OBJECT

private:
    Fixture fx_;
    // Serves as HOME and as the working directory during the tests, so that files left there stay
    // apart from the sources and results in fx_.
    Fixture home_;
    std::string startDir_;

    // Adds the files listed for the folder, starts the run and waits for it to end. A QVERIFY that
    // fails in here returns from this helper alone; the calling test is marked failed but goes on.
    void runOver(TForm1& form, const std::string& folder) {
        form.ExtFilter->setCurrentIndex(1);
        form.DirectoryList->setDirectory(folder);
        form.FileList->selectAll();
        form.AddFileButtonClick();
        form.Button2->click();
        QVERIFY(finishJob(form));
    }

private slots:
    // The fixtures are chosen for the failures they bring: "plain" is a regular file later used as
    // if it were a folder, and the Hangul path has no form in CP932, while "ソース.c" does.
    void initTestCase() {
        qputenv("HOME", QByteArray::fromStdString(home_.root()));
        startDir_ = platform::currentDirectory();
        fx_.write("ソース.c", "int a; // 注釈\n");
        fx_.mkdir("out");
        fx_.write("plain", "keep");
        fx_.mkdir("한국");
        fx_.write("한국/코드.c", "x;\n");
        Form2 = new TForm2;
    }
    void cleanupTestCase() {
        // The TForm1 windows are locals of the tests and are gone by now. The global is cleared so
        // that it does not point at a deleted form.
        delete Form2;
        Form2 = nullptr;
    }
    void init() { QVERIFY(::chdir(home_.root().c_str()) == 0); }
    void cleanup() { QVERIFY(::chdir(startDir_.c_str()) == 0); }

    // ---- Qt's own texts ------------------------------------------------------------

    void saveDialogAndQuestionSpeakJapanese() {
        ErrorRecorder boxes;
        TForm1 form;
        runOver(form, fx_.path("out"));
        // Written after the run, so it is no part of the counted files; being there already is
        // what brings up the overwrite question.
        fx_.write("out/there.csv", "old");
        SaveDriver driver(qs(fx_.path("out/there.csv")));
        form.ResultSave->trigger();
        QVERIFY(finishJob(form));
        // Loaded from Debian's qt6-translations-l10n.
        QCOMPARE(driver.dialogTitle, QCoreApplication::translate("QFileDialog", "Save As"));
        // translate() gives back the English source text when no translation is loaded, so the
        // comparison above would hold for "Save As" as well. This check rules that out.
        QVERIFY2(hasJapanese(driver.dialogTitle), qPrintable(driver.dialogTitle));
        QVERIFY(
            driver.dialogButtons.contains(QCoreApplication::translate("QPlatformTheme", "Cancel")));
        for (const QString& text : driver.dialogButtons)
            QVERIFY2(hasJapanese(text), qPrintable(text));
        QVERIFY2(hasJapanese(driver.question), qPrintable(driver.question));
        QVERIFY(
            driver.questionButtons.contains(QCoreApplication::translate("QPlatformTheme", "&Yes")));
        for (const QString& text : driver.questionButtons)
            QVERIFY2(hasJapanese(text), qPrintable(text));
        // The header in place of "old" shows that the Yes really led to the file being replaced.
        QVERIFY(fx_.read("out/there.csv").startsWith("No.,"));
        QVERIFY(boxes.texts.isEmpty());
    }

    // ---- reasons -----------------------------------------------------------------------

    void commonReasonsInJapanese() {
        struct Case {
            int error;
            const char* words;
        };
        const Case cases[] = {
            {EACCES, "アクセスが拒否されました"},
            {EPERM, "アクセスが拒否されました"},
            {ENOSPC, "ディスクの空き領域が足りません"},
            {EROFS, "読み取り専用のファイルシステムです"},
            {ENOENT, "ファイルまたはフォルダが見つかりません"},
            {ENOTDIR, "フォルダではありません"},
            {EISDIR, "ファイルではなくフォルダです"},
        };
        for (const Case& c : cases) {
            QCOMPARE(qs(systemReason(c.error)), qs(c.words));
            // The text form has to recognise the system's own wording, taken live from strerror,
            // and lead to the same words as the error number.
            QCOMPARE(qs(systemReason(std::string_view(std::strerror(c.error)))), qs(c.words));
        }
        // Any other reason in the system's own words.
        QCOMPARE(qs(systemReason(EIO)), qs(std::strerror(EIO)));
        QCOMPARE(qs(systemReason(std::string_view("something else"))),
                 QStringLiteral("something else"));
    }

    // Two ways for the open to fail: a path through a regular file gives ENOTDIR, a folder that
    // does not exist gives ENOENT.
    void failedSaveNamesTheFileOnce_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reason");
        QTest::newRow("below a plain file")
            << qs(fx_.path("plain/table.csv")) << "フォルダではありません";
        QTest::newRow("in a missing folder")
            << qs(fx_.path("missing/table.csv")) << "ファイルまたはフォルダが見つかりません";
    }

    void failedSaveNamesTheFileOnce() {
        QFETCH(QString, target);
        QFETCH(QString, reason);
        ErrorRecorder boxes;
        TForm1 form;
        runOver(form, fx_.path("out"));
        SaveDriver driver(target);
        form.ResultSave->trigger();
        QVERIFY(finishJob(form));
        // Comparing the whole list also proves that exactly one error box came up.
        QCOMPARE(boxes.texts,
                 QStringList{"ファイル \"" + target + "\" に保存できません。\n" + reason + "."});
        QCOMPARE(boxes.texts[0].count(target), 1);
        QCOMPARE(fx_.read("plain"), QByteArray("keep"));
    }

    // ---- the CSV for Excel ----------------------------------------------------------

    void excelCsvIsWrittenInCp932() {
        ErrorRecorder boxes;
        TForm1 form;
        form.ExtFilter->setCurrentIndex(1);
        form.DirectoryList->setDirectory(fx_.root());
        form.FileList->clearSelection();
        // The fixture root holds other entries, such as "plain". The selection is narrowed to one
        // file so that the table matches the counter's output for that same file.
        for (int i = 0; i < form.FileList->count(); ++i)
            if (form.FileList->item(i)->text() == QStringLiteral("ソース.c"))
                form.FileList->item(i)->setSelected(true);
        form.AddFileButtonClick();
        form.Button2->click();
        QVERIFY(finishJob(form));
        SaveDriver driver(qs(fx_.path("out/excel")), kExcelFilter);
        form.ResultSave->trigger();
        QVERIFY(finishJob(form));
        const QByteArray saved = fx_.read("out/excel.csv");  // the default extension added
        std::string expected;
        QVERIFY(test::utf8ToCp932(kweltCount({qs(fx_.path("ソース.c"))}).toStdString(), expected));
        QCOMPARE(saved, QByteArray::fromStdString(expected));
        QVERIFY(saved.contains("\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc"));  // ファイル名 in CP932
        // This literal is UTF-8, so the check shows that the header was not left in that encoding.
        QVERIFY(!saved.contains("ファイル名"));
        QVERIFY(boxes.texts.isEmpty());
        // The dialog proposes the same choice again; the first entry stays the default elsewhere.
        QCOMPARE(form.SaveDialog1->selectedNameFilter(), kExcelFilter);
    }

    void pathCp932CannotHoldIsAnErrorAndNothingIsWritten() {
        ErrorRecorder boxes;
        TForm1 form;
        runOver(form, fx_.path("한국"));
        fx_.write("out/korean.csv", "before");
        SaveDriver driver(qs(fx_.path("out/korean.csv")), kExcelFilter);
        form.ResultSave->trigger();
        QVERIFY(finishJob(form));
        QCOMPARE(boxes.texts,
                 QStringList{"ファイル \"" + qs(fx_.path("out/korean.csv")) +
                             "\" に保存できません。\n\"" + qs(fx_.path("한국/코드.c")) +
                             "\" に Shift_JIS (CP932) で表せない文字があります."});
        // The target existed and the overwrite question got Yes, yet the old contents must survive
        // a failed conversion.
        QCOMPARE(fx_.read("out/korean.csv"), QByteArray("before"));
        // The first driver is still polling, but its title is set, so it leaves this second file
        // dialog to the new one. Here the target does not exist beforehand, and the failure must
        // not leave an empty or partial file.
        SaveDriver fresh(qs(fx_.path("out/new.csv")), kExcelFilter);
        form.ResultSave->trigger();
        QVERIFY(finishJob(form));
        QVERIFY(!fx_.exists("out/new.csv"));
    }
};

KWELT_GUI_TEST_MAIN(JapaneseTest)
#include "tst_japanese.moc"
