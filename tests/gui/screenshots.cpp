// Takes the screenshots of the windows from the X server, as a user sees them:
// the main window on each information page, the progress window at 37%, the
// About box, and after a folder run over the browsed tree the three pages
// again and the progress window as the display showed it during the run; then
// the results sorted by a header click, a run stopped with "中止", the save
// dialog in Japanese, the result grid's context menu and the 差分結果 page
// (two folders; two revisions of the repository, by file and by folder, and
// its workbook saved as diff-report.xlsx), and the 推移 page over the
// repository's history by month and by commit, its chart saved as PNG and SVG.
// Usage: kwelt-screenshots OUT_DIR (run under Xvfb, with the folder to browse
// as HOME and an empty working directory).
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "app/AboutBox.h"
#include "app/Application.h"
#include "app/DiffDialog.h"
#include "app/DiffPage.h"
#include "app/HistoryPage.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "app/qt_bytes.h"
#include "platform/paths.h"

namespace {

// The part of the screen that `area` covers, as the X server holds it.
bool shootArea(QWidget* window, const QRect& area, const QString& file) {
    QTest::qWait(300);  // let the X server finish drawing
    return window->screen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .save(file);
}

bool shoot(QWidget* window, const QString& file) {
    window->raise();
    if (!QTest::qWaitForWindowExposed(window)) return false;
    return shootArea(window, window->frameGeometry(), file);
}

void clickHeader(kwelt::TForm1& form, int section) {
    QHeaderView* header = form.ResultGrid->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
}

// During a run the event loop does not turn, so the progress window is
// grabbed from the X server as its gauge passes 40%: what the display holds
// then is what the user saw.
class ProgressGrabber : public QObject {
public:
    ProgressGrabber(QWidget* window, QString file) : window_(window), file_(std::move(file)) {}
    std::atomic<bool> grabbed{false};
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !grabbed &&
            static_cast<kwelt::CGauge*>(watched)->PercentDone() >= 40) {
            const QRect frame = window_->frameGeometry();
            grabbed = window_->screen()
                          ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                          .save(file_);
        }
        return false;
    }

private:
    QWidget* window_;
    QString file_;
};

// Runs the event loop until the window's job has ended and shows its result.
void finishJob(kwelt::TForm1& form) {
    while (form.jobRunning()) QTest::qWait(5);
    QCoreApplication::processEvents();
}

// Holds the job's thread until `released` holds (ten seconds at most), so
// that a run over a small tree is still going when it is pictured or stopped.
void holdUntil(const std::function<bool()>& released) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!released() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

int main(int argc, char** argv) {
    kwelt::KweltApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kwelt-screenshots OUT_DIR\n");
        return 2;
    }
    const QString out = kwelt::fileNameText(argv[1]) + QLatin1Char('/');
    kwelt::Form1 = new kwelt::TForm1;
    kwelt::Form2 = new kwelt::TForm2;
    kwelt::AboutBox = new kwelt::TAboutBox;
    kwelt::TForm1& form = *kwelt::Form1;
    form.show();

    // Some targets, so that the pages show what they hold: the browsed
    // folder's "src" and "tests" (a source tree's usual two), and every file
    // listed.
    for (const char* name : {"src", "tests"}) {
        const std::string wanted =
            kwelt::platform::subfolderPath(form.DirectoryList->directory(), name);
        for (int i = form.DirectoryList->openIndex() + 1; i < form.DirectoryList->count(); ++i)
            if (form.DirectoryList->itemPath(i) == wanted) {
                form.DirectoryList->setCurrentRow(i);
                form.AddDirectoryButtonClick();
            }
    }
    form.ExtFilter->setCurrentIndex(1);
    form.FileList->selectAll();
    form.AddFileButtonClick();
    form.FileList->clearSelection();

    bool ok = true;
    const char* pages[] = {"main-folders.png", "main-files.png", "main-results.png"};
    for (int page = 0; page < 3; ++page) {
        form.CheckControl->setCurrentIndex(page);
        ok = shoot(&form, out + QString::fromLatin1(pages[page])) && ok;
    }

    kwelt::Form2->show();
    kwelt::Form2->AnalyzeGauge->SetProgress(37);
    ok = shoot(kwelt::Form2, out + QStringLiteral("progress-37.png")) && ok;
    kwelt::Form2->hide();

    kwelt::AboutBox->show();
    ok = shoot(kwelt::AboutBox, out + QStringLiteral("about.png")) && ok;
    kwelt::AboutBox->hide();

    // A folder run over the browsed tree, subfolders included.
    form.SubDirCheck->setChecked(true);
    ProgressGrabber grabber(kwelt::Form2, out + QStringLiteral("progress-during-run.png"));
    kwelt::Form2->AnalyzeGauge->installEventFilter(&grabber);
    form.jobRunner()->pause = [&grabber](std::size_t i, std::size_t n) {
        if (n != 0 && i * 10 >= n * 4) holdUntil([&grabber] { return grabber.grabbed.load(); });
    };
    form.Button1Click();
    finishJob(form);
    form.jobRunner()->pause = nullptr;
    kwelt::Form2->AnalyzeGauge->removeEventFilter(&grabber);
    if (!grabber.grabbed) std::fprintf(stderr, "the run was too short to see its progress\n");
    const char* runPages[] = {"run-folders.png", "run-files.png", "run-results.png"};
    for (int page = 0; page < 3; ++page) {
        form.CheckControl->setCurrentIndex(page);
        ok = shoot(&form, out + QString::fromLatin1(runPages[page])) && ok;
    }

    // Sorted by a click on "全行数", twice: the longest files first, "合計" last.
    form.CheckControl->setCurrentIndex(2);
    clickHeader(form, 2);
    clickHeader(form, 2);
    ok = shoot(&form, out + QStringLiteral("results-sorted.png")) && ok;

    // The context menu of the result grid, on its third row.
    {
        kwelt::ResultView* grid = form.ResultGrid;
        const QPoint at = grid->visualRect(form.ResultCells->index(2, 1)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid->viewport(), &event);
        QTest::qWait(200);
        ok = shootArea(&form, form.frameGeometry().united(grid->ContextMenu->frameGeometry()),
                       out + QStringLiteral("context-menu.png")) &&
             ok;
        grid->ContextMenu->hide();
    }

    // A run stopped with "中止" halfway, counting one file after the other so
    // that the stop lands in the middle: the rows counted so far, their
    // "合計" row, and the status bar saying where it stopped.
    {
        struct StopAtHalf : QObject {
            bool pressed = false;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint && !pressed &&
                    kwelt::Form2->AnalyzeGauge->PercentDone() >= 50) {
                    pressed = true;
                    QMetaObject::invokeMethod(
                        qApp, [] { QTest::mouseClick(kwelt::Form2->StopButton, Qt::LeftButton); },
                        Qt::QueuedConnection);
                }
                return false;
            }
        } stopper;
        form.runJobs = 1;
        kwelt::Form2->AnalyzeGauge->installEventFilter(&stopper);
        // A folder run counts while it still reads the folders and is mostly
        // done by the time the gauge moves on a tree this small: the file
        // targets show the stop instead.
        form.jobRunner()->pause = [](std::size_t i, std::size_t n) {
            if (n != 0 && i * 2 >= n) holdUntil([] { return kwelt::Form2->stopFlag().load(); });
        };
        form.Button2Click();
        finishJob(form);
        form.jobRunner()->pause = nullptr;
        kwelt::Form2->AnalyzeGauge->removeEventFilter(&stopper);
        form.runJobs = 0;
        form.CheckControl->setCurrentIndex(2);
        ok = shoot(&form, out + QStringLiteral("run-stopped.png")) && ok;
    }

    // The 差分結果 page: two versions of a small tree compared, with a file
    // changed, one added, one deleted and one left as it was.
    {
        QTemporaryDir versions;
        const auto write = [&](const QString& relative, const QByteArray& bytes) {
            const QString path = versions.filePath(relative);
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        const QByteArray shapes =
            "// shapes\n#include <math.h>\n\ndouble area(double r) {\n"
            "    return M_PI * r * r;\n}\n";
        ok = write("old/lib/shapes.c", shapes) && write("new/lib/shapes.c", shapes) && ok;
        ok = write("old/hello.c",
                   "#include <stdio.h>\n\nint main(void) {\n"
                   "    puts(\"hello\");\n    return 0;\n}\n") &&
             ok;
        ok = write("new/hello.c",
                   "#include <stdio.h>\n\n/* greets */\nint main(void) {\n"
                   "    puts(\"hello, world\");\n    return 0;\n}\n") &&
             ok;
        ok =
            write("old/old.h", "#define OLD 1\n") && write("new/lib/added.h", "int added;\n") && ok;
        auto* page = form.findChild<kwelt::DiffPage*>(QStringLiteral("DiffSheet"));
        QStringList answers{versions.filePath("old"), versions.filePath("new")};
        page->askSides = [&](kwelt::DiffSides& sides) {
            sides = {QString(), answers.at(0), answers.at(1)};
            return true;
        };
        form.SubDirCheck->setChecked(true);
        const int filter = form.ExtFilter->currentIndex();
        form.ExtFilter->setCurrentIndex(0);  // "*.c;*.cpp;*.h"
        form.findChild<QAction*>(QStringLiteral("DiffAnalyze"))->trigger();
        finishJob(form);
        form.ExtFilter->setCurrentIndex(filter);
        ok = shoot(&form, out + QStringLiteral("diff-results.png")) && ok;

        // A step report between two revisions of this repository: the page
        // filtered to the changed files under the summary, then by folder,
        // and the workbook saved (rendered by tools/screenshots.sh).
        QProcess revParse;
        revParse.setWorkingDirectory(QDir::homePath());
        revParse.start(QStringLiteral("git"),
                       {QStringLiteral("rev-parse"), QStringLiteral("--verify"),
                        QStringLiteral("-q"), QStringLiteral("HEAD~20")});
        if (revParse.waitForFinished() && revParse.exitCode() == 0) {
            page->askSides = [&](kwelt::DiffSides& sides) {
                sides = {QDir::homePath(), QStringLiteral("HEAD~20"), QStringLiteral("HEAD")};
                return true;
            };
            form.ExtFilter->setCurrentIndex(2);  // every C and C++ name
            form.findChild<QAction*>(QStringLiteral("DiffAnalyze"))->trigger();
            finishJob(form);
            form.ExtFilter->setCurrentIndex(filter);
            ok = shoot(&form, out + QStringLiteral("diff-revisions.png")) && ok;
            auto* view = page->findChild<QComboBox*>(QStringLiteral("DiffView"));
            view->setCurrentIndex(1);
            ok = shoot(&form, out + QStringLiteral("diff-folders.png")) && ok;
            view->setCurrentIndex(0);
            page->chooseSaveFile = [&](const QStringList& filters, QString* chosen) {
                *chosen = filters.last();  // the workbook
                return out + QStringLiteral("diff-report.xlsx");
            };
            try {
                page->saveTable();
                finishJob(form);  // the save is a job
            } catch (const std::exception& e) {
                std::fprintf(stderr, "the workbook was not saved: %s\n", e.what());
                ok = false;
            }
        } else {
            std::fprintf(stderr, "no HEAD~20 in %s: no revision diff shown\n",
                         qPrintable(QDir::homePath()));
        }

        // The 推移 page over this repository's history: by month, and by
        // commit (a history of days has one month).
        auto* history = form.findChild<kwelt::HistoryPage*>(QStringLiteral("HistoryPage"));
        history->repository()->setText(QDir::homePath());
        history->readRepository();
        if (!QTest::qWaitFor([history] { return !history->readingRevisions(); }, 10000))
            std::fprintf(stderr, "the revision list was not read in 10 s\n");
        form.ExtFilter->setCurrentIndex(2);  // every C and C++ name
        const struct {
            const char* period;
            const char* file;
        } periods[] = {{"月", "history-month.png"}, {"コミット", "history-commits.png"}};
        for (const auto& p : periods) {
            history->period()->setCurrentIndex(
                history->period()->findText(QString::fromUtf8(p.period)));
            try {
                history->run();
                finishJob(form);
                ok = history->model()->result() != nullptr &&
                     shoot(&form, out + QString::fromLatin1(p.file)) && ok;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "no history of %s: %s\n", qPrintable(QDir::homePath()),
                             e.what());
                ok = false;
            }
        }
        // The chart as "グラフを保存" writes it, in both formats.
        for (const char* file : {"history-chart.png", "history-chart.svg"}) {
            history->chooseChartFile = [&](const QStringList&, QString*) {
                return out + QString::fromLatin1(file);
            };
            try {
                history->saveChart();
                finishJob(form);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "the chart was not saved: %s\n", e.what());
                ok = false;
            }
        }
        form.ExtFilter->setCurrentIndex(filter);
        form.CheckControl->setCurrentIndex(2);
    }

    // The question before a diff, on this repository: its tags, branches and
    // recent commits offered on both sides, the working tree on the new one.
    {
        kwelt::DiffDialog dialog(&form);
        dialog.repository()->setText(QDir::homePath());
        dialog.readRepository();
        if (!QTest::qWaitFor([&dialog] { return !dialog.readingRevisions(); }, 10000))
            std::fprintf(stderr, "the revision lists were not read in 10 s\n");
        dialog.newSide()->setCurrentIndex(0);
        dialog.show();
        dialog.oldSide()->showPopup();
        QTest::qWait(300);
        QWidget* popup = dialog.oldSide()->view()->window();
        ok = shootArea(&dialog, dialog.frameGeometry().united(popup->frameGeometry()),
                       out + QStringLiteral("diff-dialog.png")) &&
             ok;
        dialog.oldSide()->hidePopup();
    }

    // The same question for the monthly report: "前月" gives both sides as
    // the ends of the two months before this one, with the window's masks.
    {
        kwelt::DiffDialog dialog(&form);
        kwelt::Sources choice;
        choice.masks = form.ExtFilter->mask();
        dialog.setChoice(choice);
        dialog.repository()->setText(QDir::homePath());
        dialog.period()->setCurrentIndex(1);
        dialog.applyPeriod();
        dialog.readRepository();
        if (!QTest::qWaitFor([&dialog] { return !dialog.readingRevisions(); }, 10000))
            std::fprintf(stderr, "the revision lists were not read in 10 s\n");
        dialog.show();
        QTest::qWait(100);
        ok = shoot(&dialog, out + QStringLiteral("diff-dialog-dates.png")) && ok;
    }

    // The save dialog, with Qt's Japanese texts.
    QTimer::singleShot(500, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            ok = shoot(dialog, out + QStringLiteral("save-dialog.png")) && ok;
            dialog->reject();
        } else {
            std::fprintf(stderr, "the save dialog did not open\n");
            ok = false;
        }
    });
    form.ResultSaveClick();

    delete kwelt::AboutBox;
    delete kwelt::Form2;
    delete kwelt::Form1;
    return ok ? 0 : 1;
}
