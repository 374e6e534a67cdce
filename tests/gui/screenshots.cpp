// Takes the screenshots of the windows from the X server, as a user sees them:
// the main window on each information page, the progress window at 37%, the
// About box, and after a folder run over the browsed tree the three pages
// again and the progress window as the display showed it during the run.
// Usage: kwelt-screenshots OUT_DIR (run under Xvfb, with the folder to browse
// as HOME and an empty working directory).
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <cstdio>


#include "app/AboutBox.h"
#include "app/Application.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "app/qt_bytes.h"
#include "platform/paths.h"

namespace {

bool shoot(QWidget* window, const QString& file) {
    window->raise();
    if (!QTest::qWaitForWindowExposed(window)) return false;
    QTest::qWait(300);  // let the X server finish drawing
    const QRect frame = window->frameGeometry();
    const QPixmap shot =
        window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    return shot.save(file);
}

// During a run the event loop does not turn, so the progress window is
// grabbed from the X server as its gauge passes 40%: what the display holds
// then is what the user saw.
class ProgressGrabber : public QObject {
public:
    ProgressGrabber(QWidget* window, QString file) : window_(window), file_(std::move(file)) {}
    bool grabbed = false;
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
    form.Button1Click();
    kwelt::Form2->AnalyzeGauge->removeEventFilter(&grabber);
    if (!grabber.grabbed) std::fprintf(stderr, "the run was too short to see its progress\n");
    const char* runPages[] = {"run-folders.png", "run-files.png", "run-results.png"};
    for (int page = 0; page < 3; ++page) {
        form.CheckControl->setCurrentIndex(page);
        ok = shoot(&form, out + QString::fromLatin1(runPages[page])) && ok;
    }

    delete kwelt::AboutBox;
    delete kwelt::Form2;
    delete kwelt::Form1;
    return ok ? 0 : 1;
}
