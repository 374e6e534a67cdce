// The About box: its controls, the link, how it closes and where it opens.
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include "app/AboutBox.h"
#include "app/Unit1.h"
#include "gui_test_support.h"

using namespace kwelt;
using namespace kwelt::test;

// Stands in for the desktop's browser. QDesktopServices finds the handler method by name through
// the meta-object, so this needs Q_OBJECT and a slot that takes one QUrl.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

class AboutBoxTest : public QObject {
    Q_OBJECT

private slots:
    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("geometry");  // -1: sized to the text
        // The empty text makes controls() skip its text comparison for this row.
        QTest::newRow("picture") << "ProgramIcon"
                                 << "" << QRect(8, 8, 200, 80);
        QTest::newRow("product name") << "ProductName"
                                      << "Kwelt-Strandel" << QRect(8, 96, -1, 12);
        QTest::newRow("copyright") << "Copyright"
                                   << "Copyright (C) 2026 Kwelt-Strandel" << QRect(8, 120, 210, 12);
        QTest::newRow("web address") << "Comments"
                                     << "https://kwelt.example.org/" << QRect(8, 136, 212, 12);
    }

    // Runs once per row of controls_data(), each time on a fresh box. The row's name is looked up
    // as an object name, and the label must sit directly on Panel1 because x and y are relative to
    // the parent.
    void controls() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QRect, geometry);
        TAboutBox box;
        auto* label = box.findChild<QLabel*>(name);
        QVERIFY(label != nullptr);
        QCOMPARE(label->parentWidget(), box.Panel1);
        if (!text.isEmpty()) QCOMPARE(label->text(), text);
        QCOMPARE(label->x(), geometry.x());
        QCOMPARE(label->y(), geometry.y());
        // QRect(8, 96, -1, 12) reports a width of -1, so the product name's width is not compared;
        // the font metrics check below still requires its text to fit.
        if (geometry.width() >= 0) QCOMPARE(label->width(), geometry.width());
        QCOMPARE(label->height(), geometry.height());
        QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(label->text()));
    }

    void boxAndButton() {
        TAboutBox box;
        QCOMPARE(box.windowTitle(), QStringLiteral("バージョン情報"));
        QCOMPARE(box.size(), QSize(226, 189));
        QVERIFY(!(box.windowFlags() & Qt::WindowMinMaxButtonsHint));
        QCOMPARE(box.Panel1->geometry(), QRect(0, 0, 225, 161));
        // The button covers columns -1 to 224, ending with the panel's last column, and 164 + 25
        // reaches the box's height of 189.
        QCOMPARE(box.OKButton->geometry(), QRect(-1, 164, 226, 25));
        QCOMPARE(box.OKButton->text(), QStringLiteral("OK"));
        QVERIFY(box.OKButton->isDefault());
        // "Version 1.10" right-aligned, its right edge where the box puts it.
        QCOMPARE(box.Version->text(), QStringLiteral("Version 1.10"));
        QCOMPARE(box.Version->y(), 104);
        // QRect::right() is left + width - 1, so a label at 154 that is 63 wide ends at 216.
        QCOMPARE(box.Version->geometry().right(), 154 + 63 - 1);
        QVERIFY(box.Version->alignment() & Qt::AlignRight);
        QVERIFY(box.Comments->alignment() & Qt::AlignHCenter);
        QVERIFY(box.Comments->font().underline());
        QCOMPARE(box.Comments->palette().color(QPalette::WindowText), QColor(Qt::blue));
        QVERIFY(box.findChildren<QPushButton*>().size() == 1);  // no cancel button
    }

    void closes_data() {
        QTest::addColumn<int>("key");  // 0: click OK
        QTest::newRow("OK clicked") << 0;
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    }

    void closes() {
        QFETCH(int, key);
        TAboutBox box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // The keys go to the box itself, not to the button, so this exercises the dialog's own key
        // handling.
        if (key == 0)
            QTest::mouseClick(box.OKButton, Qt::LeftButton);
        else
            QTest::keyClick(&box, Qt::Key(key));
        QVERIFY(!box.isVisible());
        // Hiding the box alone would not give this result; it has to be accepted.
        QCOMPARE(box.result(), int(QDialog::Accepted));
    }

    void escapeDoesNotClose() {
        TAboutBox box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTest::keyClick(&box, Qt::Key_Escape);
        QVERIFY(box.isVisible());
    }

    void shownModallyFromTheMenu() {
        ErrorRecorder boxes;
        TForm1 form;
        TAboutBox about;
        AboutBox = &about;
        bool wasModal = false;
        // Armed before the trigger, which blocks: the timer fires inside the box's own event loop.
        // The finding is stored and checked later, because a failing QVERIFY here would leave the
        // lambda before the key press that closes the box.
        QTimer::singleShot(0, this, [&] {
            wasModal = QApplication::activeModalWidget() == &about;
            QTest::keyClick(&about, Qt::Key_Return);
        });
        form.VersionInfo->trigger();  // returns once the box is closed
        // Cleared before the checks, since a failing one returns at once and destroys the local
        // box.
        AboutBox = nullptr;
        QVERIFY(wasModal);
        QVERIFY(!about.isVisible());
    }

    void linkOpensTheWebAddress() {
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        TAboutBox box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTest::mouseClick(box.Comments, Qt::LeftButton);
        // Unregistered before the comparison, which leaves the test when it fails.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        // Comparing whole lists also requires that one click opens the address exactly once.
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl(QStringLiteral("https://kwelt.example.org/"))});
        QVERIFY(box.isVisible());
    }

    void centredFirstThenWhereLeft() {
        TAboutBox box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QPoint centre = QGuiApplication::primaryScreen()->geometry().center();
        // Allows a few pixels for rounding: 2 off on both axes passes, 3 and 2 does not.
        QVERIFY((box.frameGeometry().center() - centre).manhattanLength() <= 4);
        // Moved away from the centre so that centring again on the second show would be noticed.
        box.move(40, 50);
        box.hide();
        box.show();
        QCOMPARE(box.pos(), QPoint(40, 50));
    }
};

// The application object is built before the test object, as widgets need one.
KWELT_GUI_TEST_MAIN(AboutBoxTest)
#include "tst_about.moc"
