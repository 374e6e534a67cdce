// The one place errors from event handlers are shown: the error box's caption,
// icon, button and text, and the program going on afterwards.
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "gui_test_support.h"

using namespace kwelt;
using namespace kwelt::test;

namespace {

// A widget whose click handler fails, the first time with a message of ours
// and afterwards with an object that is no error at all.
class FailingWidget : public QWidget {
public:
    int clicks = 0;

protected:
    // The count goes up before the throw, so it tells how many presses arrived even though each
    // one fails. Nothing here catches the exception; it leaves through Qt's event delivery.
    void mousePressEvent(QMouseEvent*) override {
        ++clicks;
        if (clicks == 1) throw GuiError("ファイルが壊れています");
        throw 42;
    }
};

}  // namespace

class ErrorBoxTest : public QObject {
    Q_OBJECT

private slots:
    // The expected values follow the last byte: one that sorts after '.' (0x2E) gets a stop, while
    // '.' itself and the lower bytes leave the text alone.
    void fullStop_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("letter gets one") << QByteArray("abc") << QByteArray("abc.");
        QTest::newRow("digit gets one") << QByteArray("line 12") << QByteArray("line 12.");
        QTest::newRow("full stop stays single") << QByteArray("done.") << QByteArray("done.");
        // The last UTF-8 byte here is 0x93, above 0x2E only when read as unsigned; a signed
        // comparison would leave the stop out.
        QTest::newRow("Japanese character gets one")
            << QByteArray("開けません") << QByteArray("開けません.");
        // '/' is 0x2F, one above the stop, so this is the closest a last byte can come and still
        // get one.
        QTest::newRow("slash sorts after the stop") << QByteArray("a/") << QByteArray("a/.");
        QTest::newRow("closing parenthesis sorts before it")
            << QByteArray("(x)") << QByteArray("(x)");
        QTest::newRow("exclamation mark sorts before it") << QByteArray("no!") << QByteArray("no!");
        QTest::newRow("comma sorts before it") << QByteArray("a,") << QByteArray("a,");
        QTest::newRow("empty stays empty") << QByteArray() << QByteArray();
    }

    void fullStop() {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, shown);
        QCOMPARE(QByteArray::fromStdString(withFullStop(message.toStdString())), shown);
    }

    void title_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("installed program") << "/usr/bin/kwelt"
                                           << "kwelt";
        QTest::newRow("cut before the first dot") << "/opt/kw/kwelt.bin.old"
                                                  << "kwelt";
        // The cut at the dot leaves "KWELT-Strandel"; K keeps its case and the S after the hyphen
        // does not, as the hyphen starts no new word.
        QTest::newRow("first letter kept, the rest lower") << "/tmp/KWELT-Strandel.EXE"
                                                           << "Kwelt-strandel";
        QTest::newRow("dot first gives nothing") << "/x/.hidden"
                                                 << "";
    }

    void title() {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(titleFromExecutable(path), title);
    }

    // The expected title is the name of this test's own executable, so renaming the test program
    // means changing it here too.
    void applicationTitleFromOurExecutable() {
        QCOMPARE(kweltApp()->title(), QStringLiteral("tst_errorbox"));
    }

    void handlerErrorIsShownAndTheProgramGoesOn() {
        // In place before the first click, so that both failures are recorded in it.
        ErrorRecorder boxes;
        FailingWidget widget;
        widget.resize(50, 50);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QTest::mouseClick(&widget, Qt::LeftButton);
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("ファイルが壊れています.")});
        QCOMPARE(boxes.captions, QStringList{kweltApp()->title()});
        // Something thrown that is no error shows with an empty message.
        QTest::mouseClick(&widget, Qt::LeftButton);
        // The second press arrived, so the first exception did not end the delivery of events.
        QCOMPARE(widget.clicks, 2);
        QCOMPARE(boxes.texts.size(), 2);
        QCOMPARE(boxes.texts[1], QString());
    }

    void theBoxItself() {
        QString caption, text;
        int icon = -1;
        QList<QAbstractButton*> buttons;
        bool seen = false;
        // The box is modal: look at it and press OK from inside its loop.
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            seen = true;
            caption = box->windowTitle();
            text = box->text();
            icon = box->icon();
            // After the box is closed just the size of this list is read; the buttons belong to
            // the box, so the pointers must not be followed then.
            buttons = box->buttons();
            // Ends the box's loop and lets reportException return, so whatever the checks need is
            // taken from the box before this.
            box->button(QMessageBox::Ok)->click();
        });
        // Started before the report, which does not return while the box is open. A tick that
        // finds no modal widget yet does nothing and leaves the work to the next one.
        poll.start(10);
        reportException(std::make_exception_ptr(GuiError("フォルダ \"/x\" に移動できません")));
        poll.stop();
        QVERIFY(seen);
        QCOMPARE(caption, kweltApp()->title());
        QCOMPARE(text, QStringLiteral("フォルダ \"/x\" に移動できません."));
        QCOMPARE(icon, int(QMessageBox::Critical));
        QCOMPARE(buttons.size(), 1);
    }
};

KWELT_GUI_TEST_MAIN(ErrorBoxTest)
#include "tst_errorbox.moc"
