/*
 * Draws a percentage gauge and runs the progress window around it, which keeps input away from the
 * program's other windows while it is visible. startRun resets the state for a run, the show
 * methods rewrite the label, and the gauge is fed through its own setters. A stop request from the
 * button, Esc or the desktop's close ends up in StopButtonClick, which raises an atomic flag for
 * the run to poll and leaves the window open. Showing and hiding pass through setVisible, which
 * installs and removes the application-wide event filter that does the blocking.
 */
#include "app/Unit2.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/Application.h"

namespace kwelt {

TForm2* Form2 = nullptr;

// paintEvent covers the whole widget with its image, so Qt need not erase the background first.
CGauge::CGauge(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

int CGauge::PercentDone() const {
    if (max_ == min_) return 0;
    // Widened to 64 bits because the range of two ints can exceed an int, and so can the product:
    // 30,000,000 done times 100 is already 3,000,000,000.
    const std::int64_t done = static_cast<std::int64_t>(progress_) - min_;
    const std::int64_t range = static_cast<std::int64_t>(max_) - min_;
    return static_cast<int>(done * 100 / range);
}

// The three setters meet here, so that min_ <= progress_ <= max_ holds after each of them. The
// maximum is corrected first because std::clamp needs ordered bounds.
void CGauge::changeValues(int min, int max, int progress) {
    if (max < min) max = min;
    progress = std::clamp(progress, min, max);
    if (min == min_ && max == max_ && progress == progress_) return;
    // Taken before the fields change. In a range of 0 to 1000, going from 371 to 379 stays at 37%
    // and paints nothing; 380 repaints.
    const int before = PercentDone();
    min_ = min;
    max_ = max;
    progress_ = progress;
    if (PercentDone() != before) repaint();
}

void CGauge::SetProgress(int value) { changeValues(min_, max_, value); }
// A minimum above the maximum pulls the maximum along: 150 on a range of 0 to 100 gives 150 to
// 150, with progress 150 and 0% shown. SetMaxValue mirrors this downwards.
void CGauge::SetMinValue(int value) { changeValues(value, std::max(value, max_), progress_); }
void CGauge::SetMaxValue(int value) { changeValues(std::min(value, min_), value, progress_); }

void CGauge::SetForeColor(const QColor& color) {
    fore_ = color;
    update();
}

void CGauge::paintEvent(QPaintEvent*) {
    // Drawn into an image first: the inverted text needs a raster operation,
    // which only a raster surface does.
    QImage image(size(), QImage::Format_RGB32);
    // The outermost pixel of this black stays visible as the frame, since the next fill is inset
    // by one on each side.
    image.fill(Qt::black);
    QPainter p(&image);
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    p.fillRect(inner, back_);
    const int percent = PercentDone();
    // Rounded down: an inner width of 280 at 37% gives a bar of 103 pixels.
    const int bar = static_cast<int>(static_cast<std::int64_t>(inner.width()) * percent / 100);
    if (bar > 0) p.fillRect(QRect(inner.left(), inner.top(), bar, inner.height()), fore_);

    const QString text = QString::number(percent) + QLatin1Char('%');
    const QFontMetrics metrics(font());
    QPainterPath path;
    const qreal x = (width() - metrics.horizontalAdvance(text)) / 2.0;
    // addText places text by its baseline, hence the added ascent: height 31 with a font height of
    // 15 and an ascent of 12 gives 20.
    const qreal y = (height() - metrics.height()) / 2.0 + metrics.ascent();
    path.addText(QPointF(std::floor(x), std::floor(y)), font(), text);
    // Partly covered edge pixels would not invert cleanly under XOR.
    p.setRenderHint(QPainter::Antialiasing, false);
    // White XOR white is black, white XOR blue is yellow: the text inverts
    // what lies under it.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.fillPath(path, Qt::white);
    p.end();

    QPainter(this).drawImage(0, 0, image);
}

TForm2::TForm2(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setUpWindow(this, QStringLiteral("Form2"), QStringLiteral("解析中"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    setAutoFillBackground(true);

    AnalyzeGauge = new CGauge(this);
    AnalyzeGauge->setObjectName(QStringLiteral("AnalyzeGauge"));
    AnalyzeGauge->SetForeColor(Qt::blue);
    AnalyzeGauge->setFixedSize(282, 31);
    FileCount = new QLabel(this);
    FileCount->setObjectName(QStringLiteral("FileCount"));
    StopButton = new QPushButton(QStringLiteral("中止"), this);
    StopButton->setObjectName(QStringLiteral("StopButton"));
    StopButton->setFixedSize(75, 23);
    StopButton->setAutoDefault(false);
    connect(StopButton, &QPushButton::clicked, this, &TForm2::StopButtonClick);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(AnalyzeGauge);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(6, 4, 4, 4);
    row->addWidget(FileCount, 1);
    row->addWidget(StopButton);
    layout->addLayout(row);
    // Gauge height, the row's top margin, button height and the row's bottom margin: 62 pixels.
    setFixedSize(282, 31 + 4 + 23 + 4);
}

// Must come before the run starts polling, as it clears the previous stop. The gauge's range is
// left alone, so the 0 is clamped to its minimum.
void TForm2::startRun() {
    stop_ = false;
    StopButton->setEnabled(true);
    FileCount->clear();
    AnalyzeGauge->SetProgress(0);
}

void TForm2::showCollecting() { FileCount->setText(QStringLiteral("ファイルを集めています")); }

void TForm2::showFiles(std::size_t done, std::size_t total) {
    if (stop_) return;  // says that it is stopping until the run ends
    FileCount->setText(QStringLiteral("%1 / %2 ファイル").arg(done).arg(total));
}

void TForm2::showCommits(std::size_t done, std::size_t total) {
    if (stop_) return;
    FileCount->setText(QStringLiteral("%1 / %2 コミット").arg(done).arg(total));
}

void TForm2::StopButtonClick() {
    stop_ = true;
    // The disabled button also marks the stop as already requested; keyPressEvent and closeEvent
    // test it.
    StopButton->setEnabled(false);  // pressed once is enough
    FileCount->setText(QStringLiteral("中止しています"));
}

void TForm2::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (StopButton->isEnabled()) StopButton->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm2::showOver(QWidget* owner) {
    owner_ = owner;
    if (owner != nullptr) {
        // Kept above its owner by the desktop, as a dialog of it.
        winId();  // both made native windows, so that they have handles
        owner->winId();
        windowHandle()->setTransientParent(owner->windowHandle());
    }
    // Calls setVisible(true), which places the window and starts the blocking; the transient
    // parent is set by then.
    show();
    raise();
    activateWindow();
}

void TForm2::setVisible(bool visible) {
    if (visible && !placed_) {
        // The centre of all monitors together; the user cannot move the
        // window, so it stays there.
        QRect desktop;
        // United rectangles: two 1920 x 1080 screens side by side have their centre at (1919,
        // 539), which puts this 282 x 62 window at (1778, 508).
        for (const QScreen* screen : QGuiApplication::screens()) desktop |= screen->geometry();
        move(desktop.center() - QPoint(width() / 2, height() / 2));
        placed_ = true;
    }
    // Repeated shows or hides leave the filter as it is, so installing and removing stay paired.
    if (visible != blocking_) {
        blocking_ = visible;
        if (visible)
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
    }
    QWidget::setVisible(visible);
}

bool TForm2::ownsInput(const QObject* target) const {
    // Child widgets such as the stop button count as this window's own, since window() gives their
    // top-level widget.
    if (const auto* widget = qobject_cast<const QWidget*>(target)) return widget->window() == this;
    if (const auto* window = qobject_cast<const QWindow*>(target)) return window == windowHandle();
    return true;  // not a window's: an application-wide event
}

// Returning true swallows the event, false delivers it. Types not listed, painting and close
// requests among them, pass through.
bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Taken here, so that no window's shortcut fires; the key itself
            // still reaches this window (Esc).
            event->accept();
            return true;
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::InputMethod:
            if (ownsInput(watched)) return false;
            // Leaves the event marked as not taken, so that a drag over a blocked window is
            // refused.
            event->ignore();
            return true;
        case QEvent::WindowActivate:
            // The owner brought to the front by a click: the keys go back here,
            // where Esc stops the run.
            if (owner_ != nullptr && watched == owner_.data())
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        // The call is queued until the owner's activation has been handled; the
                        // run may have ended and hidden this window by then.
                        if (isVisible()) {
                            raise();
                            activateWindow();
                        }
                    },
                    Qt::QueuedConnection);
            return false;
        default: return false;
    }
}

void TForm2::closeEvent(QCloseEvent* event) {
    // A hidden window or a stop already requested needs no second one. Ignoring the event below
    // keeps the window from closing.
    if (isVisible() && StopButton->isEnabled()) StopButtonClick();
    event->ignore();
}

}  // namespace kwelt
