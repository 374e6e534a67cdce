// The progress window Form2 and its gauge.
#pragma once

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <atomic>
#include <cstddef>

namespace kwelt {

// A horizontal progress gauge: a one-pixel black frame around a white area, a
// bar from the left edge of (inner width x percent / 100) pixels, and the
// percentage ("37%") centred, drawn in inverted colours so that it reads over
// both the bar and the empty part.
class CGauge : public QWidget {
    Q_OBJECT
public:
    explicit CGauge(QWidget* parent = nullptr);

    int MinValue() const { return min_; }
    int MaxValue() const { return max_; }
    int Progress() const { return progress_; }
    // Clamped to MinValue..MaxValue. Repaints at once, without waiting for the
    // event loop, when the shown percentage changes; nothing happens when the
    // value is already held.
    void SetProgress(int value);
    void SetMinValue(int value);
    void SetMaxValue(int value);
    // (Progress - MinValue) x 100 / (MaxValue - MinValue), rounded down; 0
    // when the range is empty.
    int PercentDone() const;

    QColor ForeColor() const { return fore_; }
    void SetForeColor(const QColor& color);
    QColor BackColor() const { return back_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void changeValues(int min, int max, int progress);

    int min_ = 0;
    int max_ = 100;
    int progress_ = 0;
    QColor fore_ = Qt::black;
    QColor back_ = Qt::white;
};

// The progress window: caption "解析中", the gauge (282 x 31) on top and below
// it the files done of the files in total and the button "中止", which stops
// the run (Esc does the same); no close button; placed at the centre of the
// whole desktop. While it is shown, the other windows take no input.
//
// The blocking is the window's own rather than Qt's modality: a window that
// Qt holds blocked by a modal one never gets the desktop's close request, and
// the main window's close must reach it during a run (it stops the run, waits
// for it and saves the settings).
class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

    CGauge* AnalyzeGauge;
    QLabel* FileCount;
    QPushButton* StopButton;

    // A new run: the stop is taken back, the gauge goes to 0, the count is
    // empty and the button can be pressed.
    void startRun();
    // While the folder targets are expanded, the number of files is not known yet.
    void showCollecting();
    // "done / total" files.
    void showFiles(std::size_t done, std::size_t total);
    // "done / total" commits (a history's walk).
    void showCommits(std::size_t done, std::size_t total);
    // Set by the button and Esc; the run reads it between files and folders.
    const std::atomic<bool>& stopFlag() const { return stop_; }
    std::atomic<bool>& stopFlag() { return stop_; }
    void StopButtonClick();

    // Shows the window above `owner`; until it is hidden no other window
    // takes a click, key, wheel, shortcut, context menu or drop, while every
    // window still paints and takes the desktop's close request.
    void showOver(QWidget* owner);
    void setVisible(bool visible) override;

protected:
    // Only the run hides the window: a close request from the desktop (a
    // window manager's key, say) is taken as "中止", and the window stays
    // until the run has ended.
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool ownsInput(const QObject* target) const;

    bool placed_ = false;
    bool blocking_ = false;
    QPointer<QWidget> owner_;
    std::atomic<bool> stop_{false};
};

extern TForm2* Form2;

}  // namespace kwelt
