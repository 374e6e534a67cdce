// kwelt-window-bench: times a folder analysis in the real window, from the
// click on "フォルダを解析" to the filled result table, on the offscreen
// platform. Prints the median of the runs in seconds and the number of files.
// With --diff, times the 差分結果 page instead: "差分を解析" over two folders,
// from the command to the filled page, once; prints seconds and rows.
//
//   kwelt-window-bench FOLDER [RUNS]   (subfolders on, mask "*.c;*.cpp;*.h")
//   kwelt-window-bench --diff OLD NEW
#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>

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

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kwelt-window-bench FOLDER [RUNS]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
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
