// How the program is started: --version and --help print and end without a
// display; the desktop entry's launcher starts the window in
// $XDG_CONFIG_HOME/kwelt (made when missing), so its settings file lands
// there, while a start by hand keeps it in the folder started from.
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>

#include <csignal>

#include "app/StartOptions.h"
#include "gui_test_support.h"

using namespace kwelt;
using namespace kwelt::test;

namespace {

// Whether process `pid` has a handler for SIGTERM yet (the window is up and
// will save its settings on the signal), from /proc/PID/status.
bool catchesTerm(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

// Starts the window in `startDir` with `args`, waits until it is up, ends it
// as the end of a session would, and gives back its exit code.
int runWindow(const QStringList& args, const std::string& startDir,
              const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(qs(startDir));
    p.start(QStringLiteral(KWELT_EXE), args);
    if (!p.waitForStarted(10000)) return -1;
    for (int waited = 0; !catchesTerm(p.processId()); waited += 20) {
        if (waited > 20000 || p.state() != QProcess::Running) return -4;
        QTest::qWait(20);
    }
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    if (!p.waitForFinished(20000)) {
        p.kill();
        return -2;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3;
}

}  // namespace

class LaunchTest : public QObject {
    Q_OBJECT

private slots:
    void versionAndHelpNeedNoDisplay_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("starts");
        QTest::newRow("--version")
            << "--version" << QString::fromStdString(windowVersionText() + "\n");
        QTest::newRow("--help") << "--help"
                                << "Usage: kwelt [OPTION]\n";
        QTest::newRow("-h") << "-h"
                            << "Usage: kwelt [OPTION]\n";
    }

    void versionAndHelpNeedNoDisplay() {
        QFETCH(QString, option);
        QFETCH(QString, starts);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // A window would need X here, and there is none: it would abort.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KWELT_EXE), {option});
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(out.startsWith(starts), qPrintable(out));
        QCOMPARE(QString::fromUtf8(p.readAllStandardError()), QString());
        QCOMPARE(windowVersionText(), std::string("kwelt 1.10 (1.1.0.7)"));
    }

    void desktopEntryStartsInTheConfigFolder() {
        QSettings entry(QStringLiteral(KWELT_SOURCE_DIR "/src/app/" KWELT_APP_ID ".desktop"),
                        QSettings::IniFormat);
        QCOMPARE(entry.value(QStringLiteral("Desktop Entry/Exec")).toString(),
                 QStringLiteral("kwelt --in-config-folder"));
    }

    // One id of the project's own, in reverse DNS (no placeholder domain),
    // names the window to the desktop, the desktop entry, its icon and the
    // AppStream component, so that a desktop matches the running window to
    // its entry and icon.
    void oneApplicationIdEverywhere() {
        const QString id = QStringLiteral(KWELT_APP_ID);
        static const QRegularExpression reverseDns(
            QStringLiteral("^[a-z][a-z0-9_]*(\\.[a-z][a-z0-9_]*){2,}$"));
        QVERIFY2(reverseDns.match(id).hasMatch(), qPrintable(id));
        const QString domain = id.section(QLatin1Char('.'), 0, 1);
        QVERIFY2(domain != QStringLiteral("org.example") && domain != QStringLiteral("com.example"),
                 qPrintable(id));
        QCOMPARE(QGuiApplication::desktopFileName(), id);
        const QString app = QStringLiteral(KWELT_SOURCE_DIR "/src/app/");
        QSettings entry(app + id + QStringLiteral(".desktop"), QSettings::IniFormat);
        QCOMPARE(entry.value(QStringLiteral("Desktop Entry/Icon")).toString(), id);
        QFile metainfo(app + id + QStringLiteral(".metainfo.xml.in"));
        QVERIFY(metainfo.open(QIODevice::ReadOnly));
        const QByteArray xml = metainfo.readAll();
        QVERIFY(xml.contains("<id>@KWELT_APP_ID@</id>"));
        QVERIFY(
            xml.contains("<launchable type=\"desktop-id\">@KWELT_APP_ID@.desktop</launchable>"));
        // Nothing is left under the old placeholder name.
        QVERIFY(!QFile::exists(app + QStringLiteral("org.example.kwelt.desktop")));
    }

    void settingsFileWhereTheLauncherPutsIt_data() {
        QTest::addColumn<bool>("launcher");
        QTest::addColumn<bool>("xdgSet");
        QTest::newRow("launcher, XDG_CONFIG_HOME set") << true << true;
        QTest::newRow("launcher, default ~/.config") << true << false;
        QTest::newRow("by hand") << false << true;
    }

    void settingsFileWhereTheLauncherPutsIt() {
        QFETCH(bool, launcher);
        QFETCH(bool, xdgSet);
        Fixture fx;
        const std::string home = fx.mkdir("home");
        const std::string start = fx.mkdir("start");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), qs(home));
        if (xdgSet)
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), qs(fx.path("cfg")));  // not there yet
        else
            env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        QStringList args;
        if (launcher) args << QStringLiteral("--in-config-folder");
        QCOMPARE(runWindow(args, start, env), 0);
        const std::string config = xdgSet ? "cfg/kwelt" : "home/.config/kwelt";
        const std::string where = launcher ? config + "/Kwelt.inf" : "start/Kwelt.inf";
        QVERIFY2(fx.exists(where), where.c_str());
        // The first start showed the home folder; the settings remember it.
        QVERIFY(fx.read(where).startsWith("LATEST-DIRECTORY=" + QByteArray::fromStdString(home) +
                                          "\r\n"));
        QCOMPARE(fx.exists("start/Kwelt.inf"), !launcher);
        QCOMPARE(fx.exists(config), launcher);
    }
};

KWELT_GUI_TEST_MAIN(LaunchTest)
#include "tst_launch.moc"
