// A run that can be stopped: the progress window's "中止" button and Esc,
// pressed while the run goes on, leave the rows counted so far with their
// "合計" row; the folder expansion stops too; the status bar's second panel
// tells what the run counted and how long it took.
#include <qpa/qwindowsysteminterface.h>
#include <QAction>
#include <QRegularExpression>
#include <QTimer>
#include <QWindow>

#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/Unit1.h"
#include "app/Unit2.h"
#include "gui_test_support.h"

using namespace kwelt;
using namespace kwelt::test;

namespace {

// Does `act` once, as soon as the gauge is drawn at `percent` or more: posted
// to the event loop, which the run turns while it shows its progress, so it
// happens in the middle of the run as a user's press would.
class AtPercent : public QObject {
public:
    AtPercent(int percent, std::function<void()> act) : percent_(percent), act_(std::move(act)) {
        Form2->AnalyzeGauge->installEventFilter(this);
    }
    ~AtPercent() override { Form2->AnalyzeGauge->removeEventFilter(this); }
    bool done = false;
    QList<QString> countsShown;  // the progress window's file count when it fired

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !done &&
            Form2->AnalyzeGauge->PercentDone() >= percent_) {
            done = true;
            QMetaObject::invokeMethod(
                qApp,
                [this] {
                    countsShown << Form2->FileCount->text();
                    act_();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    int percent_;
    std::function<void()> act_;
};

QString lineCount(int lines) { return QString::number(lines); }

// Holds the job's thread (it is called there) until `released` holds, ten
// seconds at most: the window's thread meanwhile shows the progress and takes
// the user's press, as it would during a long run.
void holdUntil(const std::function<bool()>& released) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!released() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A click as the display delivers it: to the window, where the button is, so
// that a window blocked by a modal one does not get it.
void userClick(QWidget* button) {
    QWidget* top = button->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {},
                      button->mapTo(top, button->rect().center()));
}

}  // namespace

class StopTest : public QObject {
    Q_OBJECT

private:
    Fixture fx_;
    Fixture home_;
    std::string startDir_;

    // 100 files, file i holding i + 1 lines, as file targets in order.
    void addHundredFiles(TForm1& form) {
        form.ExtFilter->setCurrentIndex(1);
        form.DirectoryList->setDirectory(fx_.path("hundred"));
        form.FileList->selectAll();
        form.AddFileButtonClick();
        QCOMPARE(form.CheckFileList->count(), 100);
    }

    void addFolder(TForm1& form, const std::string& path) {
        form.DirectoryList->setDirectory(path);
        form.DirectoryList->setCurrentRow(form.DirectoryList->openIndex());
        form.AddDirectoryButtonClick();
    }

private slots:
    void initTestCase() {
        qputenv("HOME", QByteArray::fromStdString(home_.root()));
        startDir_ = platform::currentDirectory();
        fx_.mkdir("hundred");
        for (int i = 0; i < 100; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "hundred/f%03d.c", i);
            fx_.write(name, QByteArray(i + 1, '\n'));
        }
        Form2 = new TForm2;
    }
    void cleanupTestCase() {
        delete Form2;
        Form2 = nullptr;
    }
    // Started in a folder of its own, where a close leaves its settings file.
    void init() { QVERIFY(::chdir(home_.root().c_str()) == 0); }
    void cleanup() { QVERIFY(::chdir(startDir_.c_str()) == 0); }

    void stopButtonKeepsTheRowsCountedSoFar_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("the button clicked") << false;
        QTest::newRow("Esc pressed") << true;
    }

    void stopButtonKeepsTheRowsCountedSoFar() {
        QFETCH(bool, escape);
        ErrorRecorder boxes;
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        addHundredFiles(form);
        form.runJobs = 1;  // one file after the other: the stop lands before file 30
        // The run waits before file 30 until the stop is pressed.
        form.jobRunner()->pause = [](std::size_t i, std::size_t n) {
            if (n != 0 && i == 30) holdUntil([] { return Form2->stopFlag().load(); });
        };
        AtPercent press(30, [&] {
            if (escape)
                QTest::keyClick(Form2->StopButton, Qt::Key_Escape);  // the focus is on the button
            else
                userClick(Form2->StopButton);
        });
        form.Button2->click();
        QVERIFY(finishJob(form));
        QVERIFY(press.done);
        QCOMPARE(press.countsShown, QList<QString>{QStringLiteral("30 / 100 ファイル")});
        QVERIFY(!Form2->isVisible());
        // Files 0..29, holding 1..30 lines, and their totals.
        QCOMPARE(form.ResultCells->gridRowCount(), 32);
        QCOMPARE(qs(form.ResultCells->cell(1, 30)), qs(fx_.path("hundred/f029.c")));
        QCOMPARE(qs(form.ResultCells->cell(1, 31)), QStringLiteral("合計"));
        QCOMPARE(qs(form.ResultCells->cell(2, 31)), lineCount(30 * 31 / 2));
        QVERIFY(form.ResultSave->isEnabled());
        QCOMPARE(form.ResultStatusBar->panelText(0), QStringLiteral("解析モード：ファイル解析"));
        const QString summary = form.ResultStatusBar->panelText(1);
        QVERIFY2(QRegularExpression(
                     QStringLiteral("^30 / 100 ファイルで中止　全行数 465　\\d+\\.\\d\\d 秒$"))
                     .match(summary)
                     .hasMatch(),
                 qPrintable(summary));
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join(QLatin1Char('|'))));
        // The next run starts afresh: not stopped, every file.
        form.jobRunner()->pause = nullptr;
        form.Button2->click();
        QVERIFY(finishJob(form));
        QCOMPARE(form.ResultCells->gridRowCount(), 102);
        QVERIFY(Form2->StopButton->isEnabled());
        form.close();
    }

    void theMainWindowTakesNoInputDuringTheRun() {
        ErrorRecorder boxes;
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        addHundredFiles(form);
        form.runJobs = 1;
        int runs = 0;
        connect(form.Button2, &QPushButton::clicked, this, [&] { ++runs; });
        std::atomic<bool> clicked{false};
        form.jobRunner()->pause = [&clicked](std::size_t i, std::size_t n) {
            if (n != 0 && i == 50) holdUntil([&clicked] { return clicked.load(); });
        };
        int boxesOpened = 0;
        AtPercent press(50, [&] {
            // A click on the main window's buttons, a wheel turn over its
            // table and its Ctrl+L (a modal box, were it taken) while the run
            // goes on.
            userClick(form.Button2);
            userClick(form.Button1);
            QTimer::singleShot(0, [&] {
                if (QWidget* box = QApplication::activeModalWidget()) {
                    ++boxesOpened;
                    box->close();
                }
            });
            QTest::keyClick(form.windowHandle(), Qt::Key_L, Qt::ControlModifier);
            clicked = true;
        });
        form.Button2->click();
        QVERIFY(finishJob(form));
        QVERIFY(press.done);
        QCOMPARE(runs, 1);
        QCOMPARE(boxesOpened, 0);
        QCOMPARE(form.ResultCells->gridRowCount(), 102);
        QCOMPARE(form.ResultStatusBar->panelText(0), QStringLiteral("解析モード：ファイル解析"));
        form.close();
    }

    // The desktop's close request (the title bar's button, Alt+F4) reaches
    // the main window during a run: the run is stopped and waited for, the
    // settings are saved and the window goes. Closing the progress window is
    // "中止": the rows counted so far stay.
    void closingDuringARun_data() {
        QTest::addColumn<bool>("mainWindow");
        QTest::newRow("the main window") << true;
        QTest::newRow("the progress window") << false;
    }

    void closingDuringARun() {
        QFETCH(bool, mainWindow);
        ErrorRecorder boxes;
        const std::string settings = home_.root() + "/Kwelt.inf";
        ::unlink(settings.c_str());
        TForm1 form;
        form.SubDirCheck->setChecked(true);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        addHundredFiles(form);
        form.runJobs = 1;
        form.jobRunner()->pause = [](std::size_t i, std::size_t n) {
            if (n != 0 && i == 30) holdUntil([] { return Form2->stopFlag().load(); });
        };
        AtPercent press(30, [&] {
            QWindow* window = mainWindow ? form.windowHandle() : Form2->windowHandle();
            QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
                window);
        });
        form.Button2->click();
        if (mainWindow) {
            QTRY_VERIFY(press.done);
            QTRY_VERIFY(!form.isVisible());
            QVERIFY(!form.jobRunning());
            QVERIFY(!Form2->isVisible());
            QCOMPARE(home_.read("Kwelt.inf"), QByteArray("LATEST-DIRECTORY=") +
                                                  QByteArray::fromStdString(fx_.path("hundred")) +
                                                  "\r\nSUB-DIRECTORY-SEARCH=1\r\n");
        } else {
            QVERIFY(finishJob(form));
            QVERIFY(press.done);
            QVERIFY(form.isVisible());
            QVERIFY(!Form2->isVisible());
            QCOMPARE(form.ResultCells->gridRowCount(), 32);  // files 0..29 and 合計
            form.close();
        }
        form.jobRunner()->pause = nullptr;
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join(QLatin1Char('|'))));
    }

    void stopWhileCollectingFiles() {
        ErrorRecorder boxes;
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        addFolder(form, fx_.path("hundred"));
        form.SubDirCheck->setChecked(true);
        QString shown;
        // The search waits at its first file until the stop is pressed.
        form.jobRunner()->pause = [](std::size_t i, std::size_t n) {
            if (n == 0 && i == 0) holdUntil([] { return Form2->stopFlag().load(); });
        };
        // Pressed as soon as the progress window is up, while it says that
        // files are being collected.
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                shown = Form2->FileCount->text();
                userClick(Form2->StopButton);
            },
            Qt::QueuedConnection);
        form.Button1->click();
        QVERIFY(finishJob(form));
        QCOMPARE(shown, QStringLiteral("ファイルを集めています"));
        QCOMPARE(form.ResultCells->gridRowCount(), 2);
        QCOMPARE(qs(form.ResultCells->cell(1, 1)), QStringLiteral("合計"));
        QCOMPARE(qs(form.ResultCells->cell(2, 1)), QStringLiteral("0"));
        QVERIFY(form.ResultSave->isEnabled());
        QCOMPARE(form.ResultStatusBar->panelText(0), QStringLiteral("解析モード：フォルダ解析"));
        QVERIFY2(form.ResultStatusBar->panelText(1).startsWith(
                     QStringLiteral("ファイルを集める途中で中止")),
                 qPrintable(form.ResultStatusBar->panelText(1)));
        form.close();
    }

    void summaryOfACompleteRun() {
        ErrorRecorder boxes;
        TForm1 form;
        addFolder(form, fx_.path("hundred"));
        form.Button1->click();  // on every core, as the window counts
        QVERIFY(finishJob(form));
        QCOMPARE(form.ResultCells->gridRowCount(), 102);
        const QString summary = form.ResultStatusBar->panelText(1);
        QVERIFY2(QRegularExpression(QStringLiteral("^100 ファイル　全行数 5050　\\d+\\.\\d\\d 秒$"))
                     .match(summary)
                     .hasMatch(),
                 qPrintable(summary));
        QCOMPARE(form.ResultStatusBar->panelText(0), QStringLiteral("解析モード：フォルダ解析"));
        form.ResultClear->trigger();
        QCOMPARE(form.ResultStatusBar->panelText(0), QString());
        QCOMPARE(form.ResultStatusBar->panelText(1), QString());
    }

    // Sibling folders linked to each other would multiply the walk; the run
    // stays bounded and the status bar says links were cut.
    void linksThatWouldMultiplyTheWalkAreCut() {
        Fixture tree;
        std::string level = tree.mkdir("top");
        for (int depth = 0; depth < 6; ++depth) {
            tree.write(level.substr(tree.root().size() + 1) + "/f.c", "x;\n");
            for (const char* side : {"a", "b"})
                tree.mkdir(level.substr(tree.root().size() + 1) + "/" + side);
            QVERIFY(::symlink("../b", (level + "/a/Lb").c_str()) == 0);
            QVERIFY(::symlink("../a", (level + "/b/La").c_str()) == 0);
            level += "/a";
        }
        ErrorRecorder boxes;
        TForm1 form;
        addFolder(form, tree.path("top"));
        form.SubDirCheck->setChecked(true);
        form.Button1->click();
        QVERIFY(finishJob(form));
        QVERIFY(boxes.texts.isEmpty());
        QVERIFY2(form.ResultCells->gridRowCount() < 200,
                 qPrintable(QString::number(form.ResultCells->gridRowCount())));
        const QString summary = form.ResultStatusBar->panelText(1);
        QVERIFY2(QRegularExpression(QStringLiteral("　たどらなかったリンク \\d+ 件$"))
                     .match(summary)
                     .hasMatch(),
                 qPrintable(summary));
        form.close();
    }
};

KWELT_GUI_TEST_MAIN(StopTest)
#include "tst_stop.moc"
