// The diff question remembers and takes dates: its repository, sides, period
// and subfolder choice come back in the next question and after a restart
// (the window's own settings file, not Kwelt.inf); its repository comes from
// the folder shown; "前月" is the month before the one the question is asked
// in; a side "2025/10/31 時点" is the commit of that moment; its own
// subfolder choice (on at first) keeps a first comparison of a repository
// from being empty. The 推移 page's since and until fields limit its rows.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QTimer>

#include <functional>

#include "analysis/history.h"
#include "app/DiffDialog.h"
#include "app/DiffPage.h"
#include "app/HistoryPage.h"
#include "app/Unit1.h"
#include "gui_test_support.h"

using namespace kwelt;
using namespace kwelt::test;

class DiffDatesTest : public QObject {
    Q_OBJECT
    Fixture fx_;
    std::string startDir_;
    std::string top_;    // the repository's work tree
    QByteArray ids_[4];  // c1 .. c4

    bool git(const QStringList& args, const char* date = nullptr, QByteArray* out = nullptr) {
        return gitIn(top_, args, date, out);
    }
    bool commit(const char* date, QByteArray* id) {
        return git({QStringLiteral("add"), QStringLiteral("-A")}) &&
               git({QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("c")}, date) &&
               git({QStringLiteral("rev-parse"), QStringLiteral("HEAD")}, nullptr, id);
    }
    static std::int64_t at(const char* local) { return *parseHistoryDate(local, false); }
    static void forget() {
        windowSettings()->clear();
        windowSettings()->sync();
    }
    DiffPage* page(TForm1& form) { return form.findChild<DiffPage*>(QStringLiteral("DiffSheet")); }
    QAction* command(TForm1& form) {
        return form.findChild<QAction*>(QStringLiteral("DiffAnalyze"));
    }
    // Answers the window's own question once it is open: `act` sets it (the
    // lists read first) and says whether to accept it; what it showed when
    // opened is kept in `shown` (repository, old, new).
    void answerQuestion(std::function<bool(DiffDialog&)> act, QStringList* shown) {
        QTimer::singleShot(0, this, [act = std::move(act), shown] {
            auto* dialog = qobject_cast<DiffDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            QDeadlineTimer deadline(60000);
            while (dialog->readingRevisions() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            *shown = {dialog->repository()->text(), dialog->oldSide()->currentText(),
                      dialog->newSide()->currentText()};
            if (act(*dialog))
                dialog->accept();
            else
                dialog->reject();
        });
    }

private slots:
    void initTestCase() {
        startDir_ = platform::currentDirectory();
        qputenv("TZ", "UTC");
        ::tzset();
        // The window's settings of this test only.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, qs(fx_.path("config")));
        QVERIFY(::chdir(fx_.root().c_str()) == 0);  // Kwelt.inf lands here
        // c1 08-15, c2 09-30 23:59:59, c3 10-01 00:00, c4 10-20; the sources
        // one folder down.
        top_ = fx_.mkdir("repo");
        fx_.mkdir("repo/src");
        QVERIFY(git({QStringLiteral("init"), QStringLiteral("-q")}));
        fx_.write("repo/src/a.c", "int a;\n");
        QVERIFY(commit("2025-08-15T10:00:00+0000", &ids_[0]));
        fx_.write("repo/src/b.c", "int b;\n// b\n");
        QVERIFY(commit("2025-09-30T23:59:59+0000", &ids_[1]));
        fx_.write("repo/src/a.c", "int a;\nint a2;\n");
        QVERIFY(commit("2025-10-01T00:00:00+0000", &ids_[2]));
        fx_.write("repo/src/b.c", "int b;\nint c;\n\n");
        QVERIFY(commit("2025-10-20T08:00:00+0000", &ids_[3]));
    }
    void cleanupTestCase() { [[maybe_unused]] int rc = ::chdir(startDir_.c_str()); }
    void init() { forget(); }

    void remembersBetweenQuestionsAndStarts() {
        {
            DiffDialog first;
            first.setChoice(Sources{});
            first.restore(*windowSettings(), QString());
            QCOMPARE(first.repository()->text(), QString());
            QVERIFY(first.subfolders()->isChecked());  // on at first
            first.repository()->setText(qs(top_));
            first.oldSide()->setEditText(QStringLiteral("2025/09/30 時点"));
            first.newSide()->setEditText(QStringLiteral("."));
            first.subfolders()->setChecked(false);
            first.remember(*windowSettings());
        }
        // Apart from Kwelt.inf, in the window's own file.
        QVERIFY(QFile::exists(qs(fx_.path("config/kwelt/window.ini"))));
        QVERIFY(!QFile::exists(qs(fx_.path("Kwelt.inf"))) ||
                !QFile(qs(fx_.path("Kwelt.inf"))).readAll().contains("時点"));
        // A later question, or one after a restart (a new settings object
        // over the same file): as left, the folder shown notwithstanding.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, qs(fx_.path("config")));
        DiffDialog next;
        next.setChoice(Sources{});
        next.restore(*windowSettings(), qs(fx_.path("elsewhere")));
        QTRY_VERIFY(!next.readingRevisions());
        QCOMPARE(next.repository()->text(), qs(top_));
        QCOMPARE(next.oldSide()->currentText(), QStringLiteral("2025/09/30 時点"));
        QCOMPARE(next.newSide()->currentText(), QStringLiteral("."));
        QVERIFY(!next.subfolders()->isChecked());
        QVERIFY(!next.sides().choice->folders.recursive);
    }

    void lastMonthIsReckonedWhenAsked() {
        {
            DiffDialog dialog;
            dialog.now = [] { return at("2025-11-15 12:00"); };
            dialog.restore(*windowSettings(), QString());
            dialog.period()->setCurrentIndex(1);
            emit dialog.period()->activated(1);
            QCOMPARE(dialog.oldSide()->currentText(), QStringLiteral("2025/09/30 時点"));
            QCOMPARE(dialog.newSide()->currentText(), QStringLiteral("2025/10/31 時点"));
            // What the team lead gets is said.
            const QString note =
                dialog.findChild<QLabel*>(QStringLiteral("DiffPeriodNote"))->text();
            QVERIFY2(note.contains(QStringLiteral("前々月末")) &&
                         note.contains(QStringLiteral("前月 1 日 0:00 から末日 24:00")),
                     qPrintable(note));
            dialog.remember(*windowSettings());
        }
        {
            // Asked again in January: last month is December.
            DiffDialog dialog;
            dialog.now = [] { return at("2026-01-10 09:00"); };
            dialog.restore(*windowSettings(), QString());
            QCOMPARE(dialog.period()->currentIndex(), 1);
            QCOMPARE(dialog.oldSide()->currentText(), QStringLiteral("2025/11/30 時点"));
            QCOMPARE(dialog.newSide()->currentText(), QStringLiteral("2025/12/31 時点"));
            // A side set by hand is no longer the period's, and is kept as set.
            dialog.oldSide()->lineEdit()->setFocus();
            QTest::keyClick(dialog.oldSide()->lineEdit(), Qt::Key_Backspace);
            QCOMPARE(dialog.period()->currentIndex(), 0);
            dialog.remember(*windowSettings());
        }
        DiffDialog later;
        later.now = [] { return at("2026-03-01 00:00"); };
        later.restore(*windowSettings(), QString());
        QCOMPARE(later.period()->currentIndex(), 0);
        QCOMPARE(later.oldSide()->currentText(), QStringLiteral("2025/11/30 時"));
    }

    void aDateIsChosenOnACalendar() {
        DiffDialog dialog;
        QDate offered;
        dialog.chooseDate = [&offered](const QString&, const QDate& shown) {
            offered = shown;
            return std::optional<QDate>(QDate(2025, 10, 31));
        };
        dialog.newSide()->setEditText(QStringLiteral("2025/09/30 時点"));
        dialog.findChild<QPushButton*>(QStringLiteral("DiffNewDate"))->click();
        QCOMPARE(offered, QDate(2025, 9, 30));  // the side's own day first
        QCOMPARE(dialog.newSide()->currentText(), QStringLiteral("2025/10/31 時点"));
        QCOMPARE(dialog.sides().newSide, QStringLiteral("2025/10/31 時点"));
    }

    void theRepositoryComesFromTheFolderShown() {
        TForm1 form;
        DiffPage* p = page(form);
        form.DirectoryList->setDirectory(fx_.path("repo/src"));
        QCOMPARE(p->repositoryShown(), fileNameText(form.DirectoryList->directory()));
        QVERIFY(p->repositoryShown().endsWith(QStringLiteral("repo/src")));
        // A folder in no repository gives none.
        form.DirectoryList->setDirectory(fx_.path("config"));
        QCOMPARE(p->repositoryShown(), QString());
    }

    void datesCompareAsTheirCommitsAndStayForTheNextQuestion() {
        ErrorRecorder errors;
        TForm1 form;
        // The window's subfolder choice is off, as at a first start: the
        // question's own (on) takes the repository's tree whole.
        form.SubDirCheck->setChecked(false);
        form.DirectoryList->setDirectory(top_);
        DiffPage* p = page(form);
        QStringList shown;
        answerQuestion(
            [](DiffDialog& d) {
                d.oldSide()->setEditText(QStringLiteral("2025/09/30 時点"));
                d.newSide()->setEditText(QStringLiteral("2025/10/31 時点"));
                return true;
            },
            &shown);
        command(form)->trigger();
        QVERIFY(finishJob(form));
        QVERIFY2(errors.texts.isEmpty(), qPrintable(errors.texts.join(QLatin1Char('\n'))));
        QCOMPARE(shown.value(0), fileNameText(form.DirectoryList->directory()));  // shown
        const QString summary = p->summary()->text();
        QVERIFY2(summary.contains(QStringLiteral("旧: 2025/09/30 時点 (") +
                                  QString::fromLatin1(ids_[1].left(10))),
                 qPrintable(summary));
        QVERIFY2(summary.contains(QStringLiteral("新: 2025/10/31 時点 (") +
                                  QString::fromLatin1(ids_[3].left(10))),
                 qPrintable(summary));
        QCOMPARE(p->model()->gridRowCount(), 4);  // src/a.c, src/b.c and 合計

        // A moment before the first commit: said, and the question keeps it.
        answerQuestion(
            [](DiffDialog& d) {
                d.oldSide()->setEditText(QStringLiteral("2025/01/01 時点"));
                return true;
            },
            &shown);
        command(form)->trigger();
        QCOMPARE(errors.texts.size(), 1);
        QVERIFY2(errors.texts[0].contains(QStringLiteral("no commit")),
                 qPrintable(errors.texts[0]));
        answerQuestion([](DiffDialog&) { return false; }, &shown);
        command(form)->trigger();
        QCOMPARE(shown, QStringList({fileNameText(form.DirectoryList->directory()),
                                     QStringLiteral("2025/01/01 時点"),
                                     QStringLiteral("2025/10/31 時点")}));
    }

    void historySinceAndUntil() {
        TForm1 form;
        auto* p = form.findChild<HistoryPage*>(QStringLiteral("HistoryPage"));
        p->repository()->setText(qs(top_));
        p->readRepository();
        QTRY_VERIFY(!p->readingRevisions());
        p->period()->setCurrentIndex(p->period()->findText(QStringLiteral("コミット")));
        p->since()->setText(QStringLiteral("2025/09/30"));
        p->until()->setText(QStringLiteral("2025-10-01 00:00"));
        p->run();
        QVERIFY(finishJob(form));
        const HistoryResult* shown = p->model()->result();
        QVERIFY(shown != nullptr);
        QCOMPARE(shown->rows.size(), std::size_t{2});  // c2 and c3
        QCOMPARE(QByteArray::fromStdString(shown->rows[0].commit), ids_[1]);
        QCOMPARE(QByteArray::fromStdString(shown->rows[1].commit), ids_[2]);
        // Dates the page cannot read, or in the wrong order, are said at once.
        for (const auto& [since, until] : {std::pair{"2025/13/01", ""}, std::pair{"", "10/31"},
                                           std::pair{"2025/10/31", "2025/10/01"}}) {
            p->since()->setText(QString::fromUtf8(since));
            p->until()->setText(QString::fromUtf8(until));
            bool refused = false;
            try {
                p->run();
            } catch (const GuiError&) {
                refused = true;
            }
            QVERIFY2(refused, since);
            QVERIFY(!form.jobRunning());
        }
    }
};

KWELT_GUI_TEST_MAIN(DiffDatesTest)
#include "tst_diffdates.moc"
