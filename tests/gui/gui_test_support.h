// Shared pieces of the window tests: the test main with our application
// object, fixture folders, the model tester, and a record of error boxes.
#pragma once

#include <QAbstractItemModelTester>
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QStringList>
#include <QTableView>
#include <QTest>

#include <unistd.h>
#include <cstdio>
#include <string>

#include "app/Application.h"
#include "app/Unit2.h"
#include "app/qt_bytes.h"
#include "platform/file_system.h"
#include "support/files.h"

namespace kwelt::test {

inline QString qs(std::string_view bytes) { return displayText(bytes); }

// git run in the work tree `top` as the tests' committer, on the branch
// "main", dated `date` when given; its trimmed output in *out. True when it
// ran and succeeded.
inline bool gitIn(const std::string& top, const QStringList& args, const char* date = nullptr,
                  QByteArray* out = nullptr) {
    QProcess p;
    p.setWorkingDirectory(qs(top));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (date != nullptr) {
        env.insert(QStringLiteral("GIT_AUTHOR_DATE"), QString::fromLatin1(date));
        env.insert(QStringLiteral("GIT_COMMITTER_DATE"), QString::fromLatin1(date));
    }
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("git"),
            QStringList{QStringLiteral("-c"), QStringLiteral("user.name=t"), QStringLiteral("-c"),
                        QStringLiteral("user.email=t@t"), QStringLiteral("-c"),
                        QStringLiteral("init.defaultBranch=main")} +
                args);
    if (!p.waitForFinished() || p.exitCode() != 0) return false;
    if (out != nullptr) *out = p.readAllStandardOutput().trimmed();
    return true;
}

// The tests' temporary tree (support/files.h) with the window tests' types:
// paths are byte strings as the window keeps them, contents are QByteArray.
class Fixture {
public:
    const std::string& root() const { return tree_.path(); }
    std::string path(std::string_view relative) const { return tree_ / relative; }
    std::string mkdir(std::string_view relative) const { return tree_.folder(relative); }
    std::string write(std::string_view relative, const QByteArray& bytes) const {
        return tree_.file(
            relative, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
    QByteArray read(std::string_view relative) const {
        return QByteArray::fromStdString(tree_.read(relative));
    }
    bool exists(std::string_view relative) const { return tree_.exists(relative); }

private:
    TempTree tree_{"kwelt-gui"};
};

// Works in `dir` for the life of the guard, then goes back.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& dir) : before_(platform::currentDirectory()) {
        if (::chdir(dir.c_str()) != 0) QFAIL("cannot enter the fixture folder");
    }
    ~WorkingDirectory() { [[maybe_unused]] int rc = ::chdir(before_.c_str()); }

private:
    std::string before_;
};

// Puts every model of the program's own under `root` (those behind its
// table views) under Qt's model tester: after each change it checks what
// views rely on (counts, indexes, parents, the signals around inserts,
// removals and resets) and fails the running test when a model breaks it.
// The models inside Qt's list widgets and combo boxes are Qt's own, and are
// torn down with their widgets in a way the tester cannot follow.
inline void testModelsOf(QWidget* root) {
    QSet<QAbstractItemModel*> models;
    for (QTableView* view : root->findChildren<QTableView*>())
        if (view->model() != nullptr) models.insert(view->model());
    for (QAbstractItemModel* model : models)
        new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     model);
}

// Counts and diffs run off the window's thread: waits, turning the event
// loop as the program would, until the job the window started has ended and
// its result is shown. False when it has not ended within a minute.
template <class Form>
bool finishJob(Form& form) {
    QDeadlineTimer deadline(60000);
    while (form.jobRunning() && !deadline.hasExpired()) QTest::qWait(5);
    // The end is delivered through the event loop; one more turn shows it.
    QCoreApplication::processEvents();
    return !form.jobRunning();
}

// A progress window of the test's own as the program's (Form2) while it
// lives: the jobs the window starts show it and take its "中止".
struct OwnProgressWindow {
    OwnProgressWindow() { Form2 = &window; }
    ~OwnProgressWindow() { Form2 = nullptr; }
    TForm2 window;
};

// Records what the error box would show instead of opening it.
class ErrorRecorder {
public:
    ErrorRecorder() {
        kweltApp()->setErrorSink([this](const QString& caption, const QString& text) {
            captions << caption;
            texts << text;
        });
    }
    ~ErrorRecorder() { kweltApp()->setErrorSink({}); }
    QStringList captions;
    QStringList texts;
};

}  // namespace kwelt::test

// The test's main, with our application object so that the error box, the
// title and the font substitutes are the program's own.
#define KWELT_GUI_TEST_MAIN(TestClass)                      \
    int main(int argc, char** argv) {                       \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) \
            qputenv("QT_QPA_PLATFORM", "offscreen");        \
        kwelt::KweltApplication app(argc, argv);            \
        TestClass test;                                     \
        return QTest::qExec(&test, argc, argv);             \
    }
