// kwelt-window-bench: times a folder analysis in the real window, from the
// click on "フォルダを解析" to the filled result table, on the offscreen
// platform. Prints the median of the runs in seconds and the number of files.
// With --diff, times the 差分結果 page instead: "差分を解析" over two folders,
// from the command to the filled page, once; prints seconds and rows.
//
//   kwelt-window-bench FOLDER [RUNS]   (subfolders on, mask "*.c;*.cpp;*.h")
//   kwelt-window-bench --diff OLD NEW
//   kwelt-window-bench --diff-stop REPOSITORY OLD NEW FILES
//     (two revisions, "中止" clicked once FILES files are compared: prints the
//     longest time the window went unpainted and how long the stop took)
#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/DiffPage.h"
#include "app/Unit1.h"
#include "app/Unit2.h"

namespace {

// The window's diff of two revisions, stopped with "中止" once `stopAt`
// files are compared: the longest the event loop went without a turn (the
// window unpainted), from the command to the end of the job, and how long
// the job took to end after the click.
int stopDiff(int argc, char** argv) {
    kwelt::KweltApplication app(argc, argv);
    kwelt::Form1 = new kwelt::TForm1;
    kwelt::Form2 = new kwelt::TForm2;
    kwelt::TForm1& form = *kwelt::Form1;
    form.show();
    form.ExtFilter->setCurrentIndex(0);  // "*.c;*.cpp;*.h"
    form.SubDirCheck->setChecked(true);
    auto* page = form.findChild<kwelt::DiffPage*>(QStringLiteral("DiffSheet"));
    const kwelt::DiffSides sides{QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                                 QString::fromLocal8Bit(argv[4])};
    const long stopAt = std::atol(argv[5]);
    page->askSides = [&](kwelt::DiffSides& out) {
        out = sides;
        return true;
    };
    QElapsedTimer clock;
    clock.start();
    qint64 lastTurn = 0, longest = 0, clicked = -1;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - lastTurn);
        lastTurn = now;
        // "n / m ファイル": stop once n reaches stopAt.
        const QString shown = kwelt::Form2->FileCount->text();
        if (clicked < 0 && shown.contains(QStringLiteral(" / ")) &&
            shown.section(QLatin1Char(' '), 0, 0).remove(QLatin1Char(',')).toLong() >= stopAt) {
            clicked = now;
            kwelt::Form2->StopButton->click();
        }
    });
    ticks.start(5);
    lastTurn = clock.nsecsElapsed();
    form.findChild<QAction*>(QStringLiteral("DiffAnalyze"))->trigger();
    while (form.jobRunning()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 ended = clock.nsecsElapsed();
    std::printf("unpainted at most %.3f s; stopped %.3f s after the click; %d rows; %s\n",
                static_cast<double>(longest) / 1e9,
                clicked < 0 ? -1.0 : static_cast<double>(ended - clicked) / 1e9,
                page->model()->gridRowCount() - 2, page->stopped() ? "stopped" : "finished");
    delete kwelt::Form2;
    delete kwelt::Form1;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kwelt-window-bench FOLDER [RUNS]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (std::string(argv[1]) == "--diff-stop") {
        if (argc != 6) {
            std::fprintf(stderr,
                         "usage: kwelt-window-bench --diff-stop REPOSITORY OLD NEW FILES\n");
            return 2;
        }
        return stopDiff(argc, argv);
    }
    if (std::string(argv[1]) == "--diff") {
        if (argc != 4) {
            std::fprintf(stderr, "usage: kwelt-window-bench --diff OLD NEW\n");
            return 2;
        }
        kwelt::KweltApplication app(argc, argv);
        kwelt::Form1 = new kwelt::TForm1;
        kwelt::TForm1& form = *kwelt::Form1;
        form.show();
        form.ExtFilter->setCurrentIndex(0);  // "*.c;*.cpp;*.h"
        form.SubDirCheck->setChecked(true);
        auto* page = form.findChild<kwelt::DiffPage*>(QStringLiteral("DiffSheet"));
        QStringList answers{QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])};
        page->askSides = [&](kwelt::DiffSides& sides) {
            sides = {QString(), answers.at(0), answers.at(1)};
            return true;
        };
        QElapsedTimer timer;
        timer.start();
        form.findChild<QAction*>(QStringLiteral("DiffAnalyze"))->trigger();
        // The diff runs as a job; the time is until its table is shown.
        while (form.jobRunning()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        std::printf("%.4f %d\n", seconds, page->model()->gridRowCount() - 2);
        delete kwelt::Form1;
        return 0;
    }
    const std::string folder = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    kwelt::KweltApplication app(argc, argv);
    kwelt::Form1 = new kwelt::TForm1;
    kwelt::Form2 = new kwelt::TForm2;
    kwelt::TForm1& form = *kwelt::Form1;
    form.show();
    QCoreApplication::processEvents();

    // Add the folder as the user would: open it, select it, press the arrow.
    form.DirectoryList->setDirectory(folder);
    for (int i = 0; i < form.DirectoryList->count(); ++i) {
        if (form.DirectoryList->itemPath(i) == folder) form.DirectoryList->setCurrentRow(i);
    }
    form.AddDirectoryButtonClick();
    if (form.folderCount != 1) {
        std::fprintf(stderr, "kwelt-window-bench: could not add %s as a folder target\n",
                     folder.c_str());
        return 1;
    }
    form.SubDirCheck->setChecked(true);

    std::vector<double> seconds;
    long files = 0;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer timer;
        timer.start();
        form.Button1->click();
        // The run is a job on a thread of its own; its end comes through the
        // event loop, and the table is filled when it is taken.
        while (form.jobRunning())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        const kwelt::ResultTable* result = form.ResultCells->table();
        files = result != nullptr ? static_cast<long>(result->fileCount()) : -1;
        seconds.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        QCoreApplication::processEvents();
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("%.4f %ld\n", seconds[seconds.size() / 2], files);

    // The settings file lands in the working directory, which the caller
    // chose for us; close without saving anything else.
    delete kwelt::Form2;
    delete kwelt::Form1;
    return 0;
}
