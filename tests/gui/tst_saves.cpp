// Saves run as jobs: a large table is written off the window's thread, so
// the window keeps answering while it is written; "中止" or closing the
// main window during a save leaves the file that was there as it was; a
// finished save holds what kwelt-count writes.
#include <qpa/qwindowsysteminterface.h>
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>
#include <QWindow>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "app/Unit1.h"
#include "app/Unit2.h"
#include "gui_test_support.h"

using namespace kwelt;
using namespace kwelt::test;

namespace {

constexpr int kFiles = 2000;

// Saves through the save dialog with the name typed in its box. The dialog's
// own question about replacing a file that is there is left out: what is
// tested is the file that is there.
void saveAs(TForm1& form, const QString& name) {
    form.askSaveDialog = [name](QFileDialog& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (edit == nullptr) return false;
        edit->setText(name);
        return true;
    };
    form.ResultSave->trigger();
}

QByteArray kweltCount(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(KWELT_COUNT_EXE), args);
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Holds the job's thread (it is called there) until `released` holds, a
// minute at most, as a save of a large table would take its time.
void holdUntil(const std::function<bool()>& released) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!released() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Reads a FIFO to its end, blocking.
QByteArray drain(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QByteArray bytes;
    char chunk[1 << 14];
    // Before the save has opened the FIFO a read ends at once (no writer yet):
    // that is no end of the file, so it waits for the first bytes.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 && bytes.isEmpty() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        if (n <= 0) break;
        bytes.append(chunk, static_cast<qsizetype>(n));
    }
    return bytes;
}

}  // namespace

class SavesTest : public QObject {
    Q_OBJECT

private:
    Fixture fx_;
    Fixture home_;
    std::string startDir_;

    // The fixture's files as file targets, in name order, counted.
    void run(TForm1& form) {
        form.ExtFilter->setCurrentIndex(1);
        form.DirectoryList->setDirectory(fx_.path("many"));
        form.FileList->selectAll();
        form.AddFileButtonClick();
        QCOMPARE(form.CheckFileList->count(), kFiles);
        form.Button2->click();
        QVERIFY(finishJob(form));
        QCOMPARE(form.ResultCells->gridRowCount(), kFiles + 2);
    }

    QStringList countArgs() const {
        QStringList args{QStringLiteral("--")};
        for (int i = 0; i < kFiles; ++i)
            args << qs(fx_.path("many/")) + QStringLiteral("f%1.c").arg(i, 4, 10, QLatin1Char('0'));
        return args;
    }

private slots:
    void initTestCase() {
        qputenv("HOME", QByteArray::fromStdString(home_.root()));
        startDir_ = platform::currentDirectory();
        fx_.mkdir("many");
        for (int i = 0; i < kFiles; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "many/f%04d.c", i);
            fx_.write(name, QByteArray("int x;\n// note\n\n").repeated(i % 7 + 1));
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

    // The table is written to a FIFO that nobody empties until a timer of
    // the window's thread does: the save can only end once the event loop
    // has turned while it was still going on.
    void aLargeSaveLeavesTheWindowAnswering() {
        ErrorRecorder boxes;
        Fixture out;
        const std::string fifo = out.path("pipe.csv");
        QVERIFY(::mkfifo(fifo.c_str(), 0600) == 0);
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(reader >= 0);
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        run(form);

        // Whoever comes first empties the FIFO: the timer, or after a minute
        // this guard, so that a save that holds the window still ends.
        std::atomic<bool> claimed{false};
        QByteArray written;
        std::thread guard([&] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!claimed.load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (!claimed.exchange(true)) written = drain(reader);
        });
        saveAs(form, qs(fifo));
        bool savingWhenFired = false;
        bool fired = false;
        QTimer::singleShot(0, &form, [&] {
            fired = true;
            savingWhenFired = form.jobRunning();
            if (!claimed.exchange(true)) written = drain(reader);
        });
        QTRY_VERIFY(fired);
        QVERIFY(finishJob(form));
        guard.join();
        ::close(reader);
        QVERIFY2(savingWhenFired, "the timer fired only after the save had ended");
        QVERIFY(written.size() > 64 * 1024);  // more than the FIFO holds
        QCOMPARE(written, kweltCount(countArgs()));
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join(QLatin1Char('|'))));
        form.close();
    }

    void stoppingASaveKeepsTheOldFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("closeMainWindow");
        QTest::newRow("CSV, 中止") << QStringLiteral("old.csv") << false;
        QTest::newRow("workbook, 中止") << QStringLiteral("old.xlsx") << false;
        QTest::newRow("CSV, the main window closed") << QStringLiteral("old.csv") << true;
    }

    // The save is held on its thread until the stop is given, then goes on:
    // its writes and its commit are refused, and nothing says it failed.
    void stoppingASaveKeepsTheOldFile() {
        QFETCH(QString, name);
        QFETCH(bool, closeMainWindow);
        ErrorRecorder boxes;
        Fixture out;
        const QByteArray old("the old file, which a stopped save must leave as it is\n");
        const std::string target = out.write(name.toStdString(), old);
        const std::string settings = home_.root() + "/Kwelt.inf";
        ::unlink(settings.c_str());
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        run(form);

        bool held = false;
        form.jobRunner()->pause = [&held](std::size_t i, std::size_t n) {
            if (n == 1 && i == 0) {
                held = true;
                holdUntil([] { return Form2->stopFlag().load(); });
            }
        };
        saveAs(form, qs(target));
        QVERIFY(form.jobRunning());
        QVERIFY(Form2->isVisible());
        if (closeMainWindow) {
            QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
                form.windowHandle());
            QVERIFY(!form.isVisible());
            QVERIFY(!form.jobRunning());
            // The settings are saved as at any close.
            QVERIFY(home_.exists("Kwelt.inf"));
        } else {
            QTest::mouseClick(Form2->StopButton, Qt::LeftButton);
            QVERIFY(finishJob(form));
        }
        form.jobRunner()->pause = nullptr;
        QVERIFY(held);
        QVERIFY(!Form2->isVisible());
        QCOMPARE(out.read(name.toStdString()), old);
        QCOMPARE(namesIn(out.root()), std::vector<std::string>{name.toStdString()});
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join(QLatin1Char('|'))));
        if (!closeMainWindow) form.close();
    }

    void aFinishedSaveIsWhatKweltCountWrites_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("CSV") << QStringLiteral("run.csv") << QStringList();
        QTest::newRow("Markdown") << QStringLiteral("run.md")
                                  << QStringList{QStringLiteral("-f"), QStringLiteral("markdown")};
    }

    // Over a file that was there: replaced whole, nothing else left beside it.
    void aFinishedSaveIsWhatKweltCountWrites() {
        QFETCH(QString, name);
        QFETCH(QStringList, options);
        ErrorRecorder boxes;
        Fixture out;
        const std::string target = out.write(name.toStdString(), "an older save\n");
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        run(form);
        saveAs(form, qs(target));
        QVERIFY(finishJob(form));
        QVERIFY(!Form2->isVisible());
        QCOMPARE(out.read(name.toStdString()), kweltCount(options + countArgs()));
        QCOMPARE(namesIn(out.root()), std::vector<std::string>{name.toStdString()});
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join(QLatin1Char('|'))));
        form.close();
    }

    // A save that fails ends in the error box naming the file, as before.
    void aFailedSaveIsSaid() {
        ErrorRecorder boxes;
        Fixture out;
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        run(form);
        saveAs(form, qs(out.path("missing/run.csv")));
        QVERIFY(finishJob(form));
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts.front().contains(QStringLiteral("保存できません")),
                 qPrintable(boxes.texts.front()));
        QVERIFY(namesIn(out.root()).empty());
        form.close();
    }
};

KWELT_GUI_TEST_MAIN(SavesTest)
#include "tst_saves.moc"
