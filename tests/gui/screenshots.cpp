// Takes the screenshots of the windows from the X server, as a user sees them:
// the main window on each information page, the progress window at 37% and
// the About box. Usage: kwelt-screenshots OUT_DIR (run under Xvfb, with the
// folder to browse as HOME and an empty working directory).
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <cstdio>

#include "app/AboutBox.h"
#include "app/Application.h"
#include "app/Unit1.h"
#include "app/Unit2.h"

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

}  // namespace

int main(int argc, char** argv) {
    kwelt::KweltApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kwelt-screenshots OUT_DIR\n");
        return 2;
    }
    const QString out = QFile::decodeName(argv[1]) + QLatin1Char('/');
    kwelt::Form1 = new kwelt::TForm1;
    kwelt::Form2 = new kwelt::TForm2;
    kwelt::AboutBox = new kwelt::TAboutBox;
    kwelt::TForm1& form = *kwelt::Form1;
    form.show();

    // Some targets, so that the pages show what they hold: the first two
    // subfolders of the browsed folder, and every file listed.
    const int open = form.DirectoryList->openIndex();
    for (int i = open + 1; i < form.DirectoryList->count() && i <= open + 2; ++i) {
        form.DirectoryList->setCurrentRow(i);
        form.AddDirectoryButtonClick();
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

    delete kwelt::AboutBox;
    delete kwelt::Form2;
    delete kwelt::Form1;
    return ok ? 0 : 1;
}
