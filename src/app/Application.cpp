/*
 * Sets up the application object and holds the error reporting, window set-up and save dialog that
 * windows share. An exception caught in notify() or handed to reportException() ends in
 * showException(), which turns it into text and gives it to the sink if one is set, otherwise to a
 * modal box. Termination signals arrive as a readable descriptor, so the window is closed from the
 * event loop and not from a signal handler. The constructor registers the font substitute and
 * loads Qt's Japanese texts before a window can be built.
 */
#include "app/Application.h"

#include "analysis/output_formats.h"
#include "app/Artwork.h"
#include "app/Version.h"
#include "app/qt_bytes.h"
#include "platform/termination.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QSocketNotifier>
#include <QTranslator>
#include <QWidget>

namespace kwelt {

// A name that starts with a dot, or an empty path, gives an empty title; the constructor then
// tries argv[0]. A single character is left as it is.
QString titleFromExecutable(const QString& path) {
    QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) name.truncate(dot);
    if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
    return name;
}

std::string withFullStop(std::string_view message) {
    std::string text(message);
    // The cast matters where char is signed: the last byte of a Japanese character would be
    // negative, compare below '.', and get no stop. "foo)" and "foo!" stay unchanged, as both
    // signs sort before '.'.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    return text;
}

std::string failureText(std::string_view sentence, std::string_view reason) {
    std::string text(sentence);
    // The "。" is added below only when a reason follows, so callers pass the sentence without one.
    if (reason.empty()) return text;
    text += "。\n";
    text += reason;
    return text;
}

std::string exceptionMessage(std::exception_ptr error) {
    try {
        // Rethrowing is how the type behind an exception_ptr is found; a null pointer skips this
        // and gives the empty text.
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return {};
}

KweltApplication::KweltApplication(int& argc, char** argv)
    : QApplication(argc, argv), title_(titleFromExecutable(applicationFilePath())) {
    if (title_.isEmpty() && argc > 0) title_ = titleFromExecutable(fileNameText(argv[0]));
    setApplicationVersion(displayText(kFileVersion));
    // The desktop entry's name: a Wayland desktop finds the entry, its name
    // and icon by it.
    setDesktopFileName(QStringLiteral(KWELT_APP_ID));
    setWindowIcon(appIcon());
    registerFontSubstitutes();
    loadQtJapanese();
}

bool KweltApplication::loadQtJapanese() {
    // The window speaks Japanese whatever the desktop's language, so Qt's own
    // texts (the save dialog, the overwrite question, standard buttons) are
    // Japanese too. Without the translation files they stay in English.
    auto* translator = new QTranslator(this);
    // Tries the most specific file name first, qtbase_ja_JP, then falls back to qtbase_ja. A
    // translator that fails to load or install is deleted at once, as it would otherwise stay a
    // child of the application until exit.
    if (translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        installTranslator(translator))
        return true;
    delete translator;
    return false;
}

KweltApplication::~KweltApplication() = default;

bool KweltApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showException(std::current_exception());
        // Tells Qt that the event was not handled.
        return false;
    }
}

void KweltApplication::showException(std::exception_ptr error) {
    const QString text = displayText(withFullStop(exceptionMessage(error)));
    if (sink_) {
        sink_(title_, text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, title_, text, QMessageBox::Ok, activeWindow());
    // Without this Qt guesses the format, and a message holding something like "<b>" could be
    // shown as markup.
    box.setTextFormat(Qt::PlainText);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
}

void KweltApplication::closeOnTerminationSignals(QWidget* window) {
    const int fd = platform::watchTerminationRequests();
    if (fd < 0) return;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    QPointer<QWidget> target(window);
    connect(notifier, &QSocketNotifier::activated, this, [fd, target] {
        // The descriptor has to be emptied first, or the notifier would fire again for the same
        // bytes. close() runs the window's close handler before it returns, so that work comes
        // before quit(). The QPointer turns null if the window is destroyed earlier.
        platform::drainTerminationRequests(fd);
        if (target && target->isVisible()) target->close();
        // A modal box still open would otherwise keep the program running.
        QCoreApplication::quit();
    });
}

KweltApplication* kweltApp() {
    return qobject_cast<KweltApplication*>(QCoreApplication::instance());
}

void reportException(std::exception_ptr error) {
    if (KweltApplication* app = kweltApp()) {
        app->showException(error);
        return;
    }
    // Without our application object (a tool that borrows a window) the box
    // still shows, under the executable's name.
    const QString text = displayText(withFullStop(exceptionMessage(error)));
    QMessageBox box(QMessageBox::Critical,
                    titleFromExecutable(QCoreApplication::applicationFilePath()), text,
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

namespace {
// Shared by the substitution table and setUpWindow: the substitute applies only if both spell the
// family alike, full-width letters included.
QString windowFontFamily() { return QStringLiteral("ＭＳ Ｐゴシック"); }
}  // namespace

void registerFontSubstitutes() {
    QFont::insertSubstitution(windowFontFamily(), QStringLiteral("IPAPGothic"));
}

void setUpWindow(QWidget* window, const QString& objectName, const QString& title) {
    window->setObjectName(objectName);
    window->setWindowTitle(title);
    window->setWindowIcon(appIcon());
    QFont font(windowFontFamily());
    // A size in pixels does not grow with the screen's DPI setting as points would, so text keeps
    // fitting fixed layouts such as the About box's 12-pixel-high labels.
    font.setPixelSize(12);
    window->setFont(font);
}

QString askSaveName(QWidget* parent, const QString& caption, const QStringList& filters,
                    QString* filter, const std::function<QString(const QString&)>& suffixOf) {
    QFileDialog dialog(parent, caption);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    // A name typed without a suffix gets the chosen format's.
    auto useSuffix = [&dialog, &suffixOf](const QString& chosen) {
        dialog.setDefaultSuffix(suffixOf(chosen));
    };
    // The entry chosen last, when the caller kept one.
    if (!filter->isEmpty() && filters.contains(*filter)) {
        dialog.selectNameFilter(*filter);
        useSuffix(*filter);
    } else {
        // filterSelected is connected only afterwards and reports the user's choices, so the first
        // suffix is set by hand here. An empty list passes an empty string to suffixOf.
        useSuffix(filters.value(0));
    }
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, useSuffix);
    // On a cancel *filter keeps its old value, so the caller's remembered entry survives.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    *filter = dialog.selectedNameFilter();
    return dialog.selectedFiles().front();
}

QString saveChoiceSuffix(const QString& filter) {
    return displayText(saveChoiceFor(utf8Bytes(filter)).format->suffix);
}

}  // namespace kwelt
