#include "app/Application.h"

#include "app/Artwork.h"
#include "app/Version.h"
#include "app/qt_bytes.h"

#include <QFileInfo>
#include <QFont>
#include <QMessageBox>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace kwelt {

QString titleFromExecutable(const QString& path) {
    QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) name.truncate(dot);
    if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
    return name;
}

std::string withFullStop(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    return text;
}

std::string exceptionMessage(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return {};
}

namespace {

// Write end of the pipe the signal handler wakes the event loop through;
// written from the handler, so it is a plain descriptor.
int signalPipeWrite = -1;

extern "C" void onTerminationSignal(int) {
    const char byte = 1;
    // Nothing can be done about a full pipe: one byte already waiting is enough.
    [[maybe_unused]] ssize_t written = ::write(signalPipeWrite, &byte, 1);
}

}  // namespace

KweltApplication::KweltApplication(int& argc, char** argv)
    : QApplication(argc, argv), title_(titleFromExecutable(applicationFilePath())) {
    if (title_.isEmpty() && argc > 0) title_ = titleFromExecutable(fileNameText(argv[0]));
    setApplicationVersion(displayText(kFileVersion));
    setDesktopFileName(QStringLiteral("org.example.kwelt"));
    setWindowIcon(appIcon());
    registerFontSubstitutes();
}

KweltApplication::~KweltApplication() = default;

bool KweltApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showException(std::current_exception());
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
    box.setTextFormat(Qt::PlainText);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
}

void KweltApplication::closeOnTerminationSignals(QWidget* window) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) return;
    signalPipeWrite = fds[0];
    auto* notifier = new QSocketNotifier(fds[1], QSocketNotifier::Read, this);
    QPointer<QWidget> target(window);
    connect(notifier, &QSocketNotifier::activated, this, [fd = fds[1], target] {
        char buffer[16];
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
        if (target && target->isVisible()) target->close();
        // A modal box still open would otherwise keep the program running.
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(sig, &action, nullptr);
}

KweltApplication* kweltApp() { return qobject_cast<KweltApplication*>(QCoreApplication::instance()); }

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
    font.setPixelSize(12);
    window->setFont(font);
}

}  // namespace kwelt
