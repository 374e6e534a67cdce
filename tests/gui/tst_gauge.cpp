// The progress window and its gauge: percentages, the painted bar and text,
// repainting only when the shown percentage changes, and the window itself.
#include <QGuiApplication>
#include <QScreen>

#include "app/Unit2.h"
#include "gui_test_support.h"

using namespace kwelt;

namespace {

class PaintCounter : public QObject {
public:
    int paints = 0;
    // Returning false passes the event on, so the gauge still paints while it is being counted.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// The alpha byte is ff because pixel() gives opaque values for a Format_RGB32 image. Yellow is
// blue with its colour bits inverted, as black is of white, which is what the text check relies
// on.
constexpr QRgb kBlack = 0xff000000;
constexpr QRgb kWhite = 0xffffffff;
constexpr QRgb kBlue = 0xff0000ff;
constexpr QRgb kYellow = 0xffffff00;

}  // namespace

class GaugeTest : public QObject {
    Q_OBJECT

private slots:
    // The percentage is (progress - min) x 100 / (max - min), rounded down, with the progress
    // first held inside the range: 2 of 0 to 3 gives 200 / 3 = 66.
    void percent_data() {
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("progress");
        QTest::addColumn<int>("percent");
        QTest::newRow("defaults: the progress itself") << 0 << 100 << 37 << 37;
        QTest::newRow("below the range clamps to 0%") << 0 << 100 << -5 << 0;
        QTest::newRow("above the range clamps to 100%") << 0 << 100 << 250 << 100;
        QTest::newRow("rounded down") << 0 << 3 << 2 << 66;
        QTest::newRow("from a lowest value") << 10 << 20 << 15 << 50;
        // Here max - min is 0, so the plain formula would divide by zero.
        QTest::newRow("empty range shows 0%") << 10 << 10 << 10 << 0;
        // 1999999999 x 100 does not fit in 32 bits, so the product needs a wider type; rounding
        // down then keeps the result at 99.
        QTest::newRow("wide range, no overflow") << 0 << 2000000000 << 1999999999 << 99;
    }

    void percent() {
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, progress);
        QFETCH(int, percent);
        CGauge gauge;
        gauge.SetMaxValue(max);
        gauge.SetMinValue(min);
        // The progress goes last so that it is clamped against the final range; set while the
        // maximum was still 100, 1999999999 would be cut to 100.
        gauge.SetProgress(progress);
        QCOMPARE(gauge.PercentDone(), percent);
        QVERIFY(gauge.Progress() >= gauge.MinValue() && gauge.Progress() <= gauge.MaxValue());
    }

    void eightFilesRun() {
        // The run sets i x 100 / n before file i: never 100% before the end.
        CGauge gauge;
        QList<int> shown;
        for (int i = 0; i < 8; ++i) {
            // Integer division rounds down: file 1 gives 100 / 8 = 12 and the last, file 7, gives
            // 700 / 8 = 87.
            gauge.SetProgress(i * 100 / 8);
            shown << gauge.PercentDone();
        }
        QCOMPARE(shown, (QList<int>{0, 12, 25, 37, 50, 62, 75, 87}));
    }

    void paintedBar_data() {
        QTest::addColumn<int>("percent");
        QTest::newRow("0%: no bar") << 0;
        QTest::newRow("37%") << 37;
        QTest::newRow("99%") << 99;
        QTest::newRow("100%: full bar") << 100;
    }

    void paintedBar() {
        QFETCH(int, percent);
        TForm2 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        CGauge& gauge = *form.AnalyzeGauge;
        gauge.SetProgress(percent);
        const QImage image = gauge.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The loops below use these sizes as fixed pixel limits, so a scaled grab has to fail here
        // first.
        QCOMPARE(image.size(), QSize(282, 31));
        // The frame.
        for (int x = 0; x < 282; ++x) {
            QCOMPARE(image.pixel(x, 0), kBlack);
            QCOMPARE(image.pixel(x, 30), kBlack);
        }
        for (int y = 0; y < 31; ++y) {
            QCOMPARE(image.pixel(0, y), kBlack);
            QCOMPARE(image.pixel(281, y), kBlack);
        }
        // The bar along a row the text does not reach: inner width 280.
        const int bar = 280 * percent / 100;
        // At 37% the bar is 280 x 37 / 100 = 103 pixels: columns 1 to 103 are blue and 104 to 280
        // white. Row 1 lies just inside the frame.
        for (int x = 1; x <= 280; ++x) QCOMPARE(image.pixel(x, 1), x <= bar ? kBlue : kWhite);
        // The text: inverted, so black on white and yellow on blue, nothing else.
        int black = 0, yellow = 0;
        // The frame is left out, as its black pixels would count as text.
        for (int y = 1; y < 30; ++y)
            for (int x = 1; x <= 280; ++x) {
                const QRgb p = image.pixel(x, y);
                // Smoothed glyph edges would bring in mixed colours and fail here.
                QVERIFY(p == kBlack || p == kWhite || p == kBlue || p == kYellow);
                black += p == kBlack;
                yellow += p == kYellow;
                // The inversion goes by pixel, not by letter: a glyph across the end of the bar is
                // yellow up to it and black beyond.
                if (p == kBlack) QVERIFY(x > bar);
                if (p == kYellow) QVERIFY(x <= bar);
            }
        // Keeps a gauge without text from passing, since the colour checks alone would accept one.
        QVERIFY(black + yellow > 20);
        if (percent == 100) QCOMPARE(black, 0);
        if (percent == 0) QCOMPARE(yellow, 0);
    }

    void textIsCentred() {
        TForm2 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.AnalyzeGauge->SetProgress(50);
        const QImage image =
            form.AnalyzeGauge->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Both start beyond the opposite edge, so the first text pixel replaces them. With no text
        // they stay 282 and 0, and left < right fails.
        int left = 282, right = 0;
        for (int y = 1; y < 30; ++y)
            for (int x = 1; x <= 280; ++x) {
                const QRgb p = image.pixel(x, y);
                // At 50% the bar ends at column 140, in the middle of the text, so both of its
                // colours have to be counted.
                if (p == kBlack || p == kYellow) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        QVERIFY(left < right);
        // 141 is half of the width of 282; the three pixels allow for uneven space around the
        // glyphs.
        QVERIFY(std::abs((left + right) / 2 - 141) <= 3);
    }

    void repaintsOnlyWhenThePercentageChanges() {
        TForm2 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        CGauge& gauge = *form.AnalyzeGauge;
        // With 1000 as the maximum one percent is ten steps, so the progress can move without
        // changing the shown number. This comes before the counter is installed, so a paint it
        // causes at once is not counted.
        gauge.SetMaxValue(1000);
        PaintCounter counter;
        gauge.installEventFilter(&counter);
        gauge.SetProgress(5);  // still 0%
        QCOMPARE(counter.paints, 0);
        gauge.SetProgress(10);  // 1%: painted at once, no event loop in between
        QCOMPARE(counter.paints, 1);
        gauge.SetProgress(10);
        // 19 x 100 / 1000 is still 1 after rounding down.
        gauge.SetProgress(19);
        QCOMPARE(counter.paints, 1);
        gauge.SetProgress(5000);  // clamped to 100%
        QCOMPARE(counter.paints, 2);
        QCOMPARE(gauge.Progress(), 1000);
    }

    void progressWindow() {
        TForm2 form;
        QCOMPARE(form.windowTitle(), QStringLiteral("解析中"));
        // The gauge as wide as the window and 31 high; below it the file
        // count and the stop button.
        QCOMPARE(form.AnalyzeGauge->size(), QSize(282, 31));
        QCOMPARE(form.width(), 282);
        // Equal limits mean the user cannot resize the window.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QCOMPARE(form.StopButton->text(), QStringLiteral("中止"));
        const Qt::WindowFlags flags = form.windowFlags();
        QVERIFY(!(flags & Qt::WindowCloseButtonHint));
        QVERIFY(!(flags & Qt::WindowMinMaxButtonsHint));
        QVERIFY(!(flags & Qt::WindowSystemMenuHint));
        QVERIFY(!form.isVisible());
        QCOMPARE(form.AnalyzeGauge->objectName(), QStringLiteral("AnalyzeGauge"));
        QCOMPARE(form.AnalyzeGauge->ForeColor(), QColor(Qt::blue));
        QCOMPARE(form.AnalyzeGauge->BackColor(), QColor(Qt::white));
        QCOMPARE(form.AnalyzeGauge->Progress(), 0);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.AnalyzeGauge->geometry(), QRect(0, 0, 282, 31));
        // The gauge covers rows 0 to 30, so 31 is the first free one.
        QVERIFY(form.StopButton->geometry().top() >= 31);
        QVERIFY(form.rect().contains(form.StopButton->geometry()));
        QRect desktop;
        // The union starts from a null rectangle, which adds nothing, and grows to span all
        // screens; the window is centred on that whole area, not on one screen.
        for (const QScreen* screen : QGuiApplication::screens()) desktop |= screen->geometry();
        QVERIFY((form.frameGeometry().center() - desktop.center()).manhattanLength() <= 4);
        // Hidden, it keeps its value; shown again, it stays where it was.
        form.AnalyzeGauge->SetProgress(37);
        const QPoint place = form.pos();
        form.hide();
        QCOMPARE(form.AnalyzeGauge->Progress(), 37);
        form.show();
        QCOMPARE(form.pos(), place);
        // The user cannot close it; the run hides it.
        QVERIFY(!form.close());
        QVERIFY(form.isVisible());
    }
};

KWELT_GUI_TEST_MAIN(GaugeTest)
#include "tst_gauge.moc"
