// Shared pieces of the window tests: the test main with our application
// object, a HOME of its own, fixture folders, and a record of error boxes.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "app/Application.h"
#include "app/BrowseControls.h"

namespace kwelt::test {

inline QString qs(std::string_view bytes) { return displayText(bytes); }

// A temporary folder; paths are byte strings as the window keeps them.
class Fixture {
public:
    Fixture() { root_ = QFile::encodeName(dir_.path()).toStdString(); }
    const std::string& root() const { return root_; }
    std::string path(std::string_view relative) const { return root_ + "/" + std::string(relative); }
    std::string mkdir(std::string_view relative) const {
        const std::string p = path(relative);
        QDir().mkpath(QFile::decodeName(QByteArray::fromStdString(p)));
        return p;
    }
    // Through stdio, so that a name that is not UTF-8 keeps its bytes.
    std::string write(std::string_view relative, const QByteArray& bytes) const {
        const std::string p = path(relative);
        if (std::FILE* f = std::fopen(p.c_str(), "wb")) {
            std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), f);
            std::fclose(f);
        }
        return p;
    }
    QByteArray read(std::string_view relative) const {
        QFile f(QFile::decodeName(QByteArray::fromStdString(path(relative))));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool exists(std::string_view relative) const {
        return QFile::exists(QFile::decodeName(QByteArray::fromStdString(path(relative))));
    }

private:
    QTemporaryDir dir_;
    std::string root_;
};

// Works in `dir` for the life of the guard, then goes back.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& dir) : before_(currentDirectory()) {
        if (::chdir(dir.c_str()) != 0) QFAIL("cannot enter the fixture folder");
    }
    ~WorkingDirectory() { [[maybe_unused]] int rc = ::chdir(before_.c_str()); }

private:
    std::string before_;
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
#define KWELT_GUI_TEST_MAIN(TestClass)                                         \
    int main(int argc, char** argv) {                                          \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                    \
            qputenv("QT_QPA_PLATFORM", "offscreen");                           \
        kwelt::KweltApplication app(argc, argv);                               \
        TestClass test;                                                        \
        return QTest::qExec(&test, argc, argv);                                \
    }
