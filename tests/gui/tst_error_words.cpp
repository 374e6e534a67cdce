// The error boxes speak Japanese first: the window's own sentence, whole,
// saying what could not be done with what, and only then, on a line of its
// own, the reason in the words of whoever gave it (git, the core, the system).
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>

#include "app/DiffPage.h"
#include "app/HistoryPage.h"
#include "app/Unit1.h"
#include "gui_test_support.h"

using namespace kwelt;
using namespace kwelt::test;

class ErrorWordsTest : public QObject {
    Q_OBJECT
    Fixture fx_;
    std::string startDir_;
    std::string top_;

    bool git(const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(qs(top_));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("GIT_AUTHOR_DATE"), QStringLiteral("2024-01-05T12:00:00"));
        env.insert(QStringLiteral("GIT_COMMITTER_DATE"), QStringLiteral("2024-01-05T12:00:00"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("git"),
                QStringList{QStringLiteral("-c"), QStringLiteral("user.name=t"),
                            QStringLiteral("-c"), QStringLiteral("user.email=t@t"),
                            QStringLiteral("-c"), QStringLiteral("init.defaultBranch=main")} +
                    args);
        return p.waitForFinished() && p.exitCode() == 0;
    }

    // The box's two parts: the sentence line and the reason after it.
    static std::pair<QString, QString> parts(const QString& text) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'));
        if (end < 0) return {text, QString()};
        return {text.left(end), text.mid(end + 1)};
    }

private slots:
    void initTestCase() {
        startDir_ = platform::currentDirectory();
        QVERIFY(::chdir(fx_.root().c_str()) == 0);
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(fx_.path("cache")));
        top_ = fx_.mkdir("repo");
        fx_.write("repo/a.c", "int a;\n");
        QVERIFY(git({QStringLiteral("init"), QStringLiteral("-q")}));
        QVERIFY(git({QStringLiteral("add"), QStringLiteral("-A")}));
        QVERIFY(git({QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("one")}));
        fx_.mkdir("old");
        fx_.mkdir("new");
        fx_.write("old/a.c", "a;\n");
        fx_.write("new/a.c", "b;\n");
    }
    void cleanupTestCase() { QVERIFY(::chdir(startDir_.c_str()) == 0); }
    void init() { QVERIFY(::chdir(fx_.root().c_str()) == 0); }

    void failureText_data() {
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("text");
        QTest::newRow("reason on a line of its own")
            << QStringLiteral("推移を作れません") << QStringLiteral("no commit in 'x'")
            << QStringLiteral("推移を作れません。\nno commit in 'x'");
        QTest::newRow("a Japanese reason the same way")
            << QStringLiteral("フォルダ \"/x\" に移動できません")
            << QStringLiteral("アクセスが拒否されました")
            << QStringLiteral("フォルダ \"/x\" に移動できません。\nアクセスが拒否されました");
        QTest::newRow("no reason: the sentence alone")
            << QStringLiteral("リポジトリのフォルダを指定してください") << QString()
            << QStringLiteral("リポジトリのフォルダを指定してください");
    }

    void failureText() {
        QFETCH(QString, sentence);
        QFETCH(QString, reason);
        QFETCH(QString, text);
        QCOMPARE(qs(kwelt::failureText(sentence.toStdString(), reason.toStdString())), text);
    }

    // A revision git does not know: the box says in Japanese which two
    // versions could not be compared; git's words come after.
    void diffOfAnUnknownRevision() {
        ErrorRecorder boxes;
        TForm1 form;
        auto* p = form.findChild<DiffPage*>(QStringLiteral("DiffSheet"));
        p->compare({qs(top_), QStringLiteral("nosuch"), QStringLiteral(".")}, Sources{});
        QVERIFY(finishJob(form));
        QCOMPARE(boxes.texts.size(), 1);
        const auto [sentence, reason] = parts(boxes.texts.front());
        QVERIFY2(sentence.startsWith(QStringLiteral("旧 \"nosuch\" と新 \".\" ")) &&
                     sentence.endsWith(QStringLiteral("。")),
                 qPrintable(boxes.texts.front()));
        QVERIFY2(reason.contains(QStringLiteral("nosuch")), qPrintable(boxes.texts.front()));
    }

    // The same for a history of an unknown range.
    void historyOfAnUnknownRange() {
        ErrorRecorder boxes;
        TForm1 form;
        auto* p = form.findChild<HistoryPage*>(QStringLiteral("HistoryPage"));
        p->repository()->setText(qs(top_));
        p->readRepository();
        QTRY_VERIFY(!p->readingRevisions());
        p->range()->setEditText(QStringLiteral("nosuch"));
        p->runButton()->click();
        QVERIFY(finishJob(form));
        QCOMPARE(boxes.texts.size(), 1);
        const auto [sentence, reason] = parts(boxes.texts.front());
        QCOMPARE(sentence,
                 QStringLiteral("リポジトリ \"%1\" の範囲 \"nosuch\" の推移を作れません。")
                     .arg(qs(top_)));
        QVERIFY2(reason.contains(QStringLiteral("nosuch")), qPrintable(boxes.texts.front()));
    }

    // A save the system refuses names the file once and gives the system's
    // reason in the window's words, on the diff page as on the result page.
    void diffSaveRefused() {
        ErrorRecorder boxes;
        TForm1 form;
        auto* p = form.findChild<DiffPage*>(QStringLiteral("DiffSheet"));
        p->compare({QString(), qs(fx_.path("old")), qs(fx_.path("new"))}, Sources{});
        QVERIFY(finishJob(form));
        QCOMPARE(boxes.texts, QStringList());
        const QString target = qs(fx_.path("missing/diff.csv"));
        p->chooseSaveFile = [&](const QStringList&, QString*) { return target; };
        p->saveButton()->click();
        QVERIFY(finishJob(form));
        QCOMPARE(boxes.texts, QStringList{"ファイル \"" + target +
                                          "\" に保存できません。\n"
                                          "ファイルまたはフォルダが見つかりません."});
    }
};

KWELT_GUI_TEST_MAIN(ErrorWordsTest)
#include "tst_error_words.moc"
