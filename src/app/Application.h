// The application object of the window: the one place where errors raised by
// event handlers are shown, the title taken from the executable's name, and
// the shutdown paths that must still let the main window save its settings.
#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kwelt {

// An error raised by the window's own code; what() is UTF-8 text.
class GuiError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The title the desktop shows for the program: the executable's file name
// without its folder, cut before its first dot, the first character kept and
// every later one lower-cased ("/opt/KWELT.bin" gives "Kwelt").
QString titleFromExecutable(const QString& path);

// The error box text: a full stop is added when the message is not empty and
// its last byte sorts after "." (letters, digits, the last byte of any
// multi-byte character), so "foo" becomes "foo." and "foo." stays.
std::string withFullStop(std::string_view message);

// An error box's text when something outside the window gave a reason: the
// window's own sentence in Japanese, saying what could not be done, first
// and whole ("。"), then the reason on a line of its own, in the words of
// whoever gave it (git's, the core's, the system's, translated where
// systemReason knows them). The sentence alone when there is no reason.
std::string failureText(std::string_view sentence, std::string_view reason);

// The message a thrown object shows: what() for a std::exception, the empty
// text for anything else.
std::string exceptionMessage(std::exception_ptr error);

class KweltApplication : public QApplication {
    Q_OBJECT
public:
    KweltApplication(int& argc, char** argv);
    ~KweltApplication() override;

    // Every event passes here; whatever a handler throws is caught and shown
    // in the error box, and the event loop goes on.
    bool notify(QObject* receiver, QEvent* event) override;

    // The application title ("kwelt" for the installed program).
    QString title() const { return title_; }

    // Installs Qt's own Japanese texts; false when they are not installed.
    bool loadQtJapanese();

    // Shows the standard error box for `error`: the title as caption, an
    // error icon, OK, and the message with the full-stop rule.
    void showException(std::exception_ptr error);

    // Called instead of the box when set (tests use it to see what would be
    // shown without a modal loop).
    using ErrorSink = std::function<void(const QString& caption, const QString& text)>;
    void setErrorSink(ErrorSink sink) { sink_ = std::move(sink); }

    // SIGTERM, SIGHUP and SIGINT (the end of a desktop session, a terminal
    // closing) close `window` through the event loop, as its close box
    // would, so its close handler still runs.
    void closeOnTerminationSignals(QWidget* window);

private:
    QString title_;
    ErrorSink sink_;
};

// The running application as a KweltApplication; null when the running
// application is of another class.
KweltApplication* kweltApp();

// Shows what `error` carries through the application's error box. Every
// handler that can throw ends up here, whether the exception reached notify()
// or was caught at the handler.
void reportException(std::exception_ptr error);

// Runs `handler`, reporting whatever it throws. Used for handlers connected to
// signals, so that no exception unwinds through the toolkit's own frames.
template <typename F>
void guarded(F&& handler) {
    try {
        handler();
    } catch (...) {
        reportException(std::current_exception());
    }
}

// The fonts the windows ask for: "ＭＳ Ｐゴシック" with IPAPGothic standing
// in for it, so that Japanese text renders on a Linux desktop.
void registerFontSubstitutes();

// What every window of the program shares: its object name and title, the
// program's icon, and the font "ＭＳ Ｐゴシック" at 12 pixels.
void setUpWindow(QWidget* window, const QString& objectName, const QString& title);

// The save question of the pages: a non-native dialog over `filters`, a
// name typed without a suffix getting the one `suffixOf` gives for the
// filter chosen. The name, or empty for a cancel; the filter into *filter.
QString askSaveName(QWidget* parent, const QString& caption, const QStringList& filters,
                    QString* filter, const std::function<QString(const QString&)>& suffixOf);
// The suffix of the table format a save dialog filter stands for.
QString saveChoiceSuffix(const QString& filter);

}  // namespace kwelt
