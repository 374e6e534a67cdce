// The "推移" page: step counts through a repository's history (history.h),
// as kwelt-count --history gives them. A line chart of the five classes at
// the end of each period above the history table (the same texts the
// command line writes), the table saved through the format table and the
// chart as PNG or SVG. The main window adds the page with addHistoryPage();
// everything else lives here.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/history.h"
#include "analysis/sources.h"
#include "app/Job.h"
#include "app/StringGrid.h"
#include "platform/git_refs.h"

class QChart;
class QChartView;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace kwelt {

class RevisionReader;

class HistoryTableModel : public GridModel {
    Q_OBJECT
public:
    explicit HistoryTableModel(QObject* parent = nullptr);
    ~HistoryTableModel() override;

    int colCount() const override;
    // The header and one blank row while empty; rows + 2 ("合計" last) after
    // a run that gave rows.
    int gridRowCount() const override;
    std::string cellText(int col, int row) const override;
    // The counts at each commit and the changes.
    std::optional<std::int64_t> cellCount(int col, int row) const override;

    // Shows `result`; a result without rows (a stopped run) empties the grid.
    void setResult(HistoryResult result);
    // The history shown, or null while the grid is empty.
    const HistoryResult* result() const;

private:
    struct Shown;
    std::unique_ptr<Shown> shown_;
};

class HistoryPage : public QWidget {
    Q_OBJECT
public:
    // `choice` gives the window's folder targets (the first one is the
    // repository folder offered by default) and its folder choice (masks,
    // subfolders, exclusions) when asked.
    explicit HistoryPage(std::function<Sources()> choice, QWidget* parent = nullptr);

    // Reads the history the controls describe as a job behind the progress
    // window with its "中止", through `startJob`; once it ends the chart and
    // the table show it, or the page says that it was stopped and keeps the
    // history shown before. A folder that is missing or in no repository, an unknown
    // revision or a range without commits throw GuiError (at once, or when
    // the job ends).
    void run();
    // Fills the range list from the repository folder: "すべて" (HEAD's
    // whole first-parent chain) at once, then its tags and branches, read
    // off the window's thread (readingRevisions() until they are in).
    void readRepository();
    bool readingRevisions() const;
    // Whether the last run was stopped before its end.
    bool stopped() const { return stopped_; }

    // Asks for a file name and a format (the result table's save choices)
    // and writes the table; throws GuiError when it cannot be written.
    void saveTable();
    // Asks for a file name and writes the chart as PNG or SVG (by the filter
    // chosen, or the name's suffix); throws GuiError when it cannot be
    // written.
    void saveChart();

    HistoryTableModel* model() const { return model_; }
    QChart* chart() const { return chart_; }
    QLineEdit* repository() const { return repository_; }
    QComboBox* range() const { return range_; }
    QComboBox* period() const { return period_; }
    // The first and the last day of the commits shown ("2025/10/01", or with
    // a time "2025/10/01 12:00"; "-" between the date's parts too), local
    // time, as kwelt-count --history --since/--until take them; empty: no
    // limit.
    QLineEdit* since() const { return since_; }
    QLineEdit* until() const { return until_; }
    QPushButton* runButton() const { return run_; }
    QLabel* status() const { return status_; }
    // "0 から": the count axis starts at 0 instead of fitting the lines shown.
    QCheckBox* fromZero() const { return fromZero_; }

    // Seams for the tests: the folder question of "..." (the folder out,
    // empty for a cancel) and the save questions (the dialog's filters in;
    // the file name out, empty for a cancel, the filter chosen into *filter;
    // by default non-native QFileDialogs).
    std::function<QString()> chooseFolder;
    std::function<QString(const QStringList& filters, QString* filter)> chooseSaveFile;
    std::function<QString(const QStringList& filters, QString* filter)> chooseChartFile;
    // Versions of files read at once; 0: one per core.
    unsigned jobs = 0;
    // Starts long work off the window's thread (the main window's startJob).
    JobStarter startJob;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString lastSaveFilter_;  // the table save's type, offered first next time
    void showResult(HistoryResult result, const QString& title);
    void showRevisions(bool ok, const std::vector<platform::RevisionChoice>& choices);
    void keepTypedRange();
    void drawChart(const HistoryResult& result);
    void fitCountAxis();
    std::string rangeText() const;
    QString chartTitle(const std::string& folder) const;

    std::function<Sources()> choice_;
    QLineEdit* repository_;
    QComboBox* range_;
    QComboBox* period_;
    QLineEdit* since_;
    QLineEdit* until_;
    QCheckBox* cache_ = nullptr;
    QCheckBox* fromZero_ = nullptr;
    RevisionReader* reader_ = nullptr;
    QString typedRange_;  // kept while the range list is read
    QPushButton* run_;
    QPushButton* saveButton_;
    QPushButton* saveChartButton_;
    QLabel* status_;
    QChart* chart_;
    QChartView* chartView_;
    HistoryTableModel* model_;
    StringGrid* grid_;
    QString shownTitle_;  // what the history shown is of, named as the run was asked
    bool stopped_ = false;
    bool repositoryTouched_ = false;
};

// Adds the "推移" page as the last page of `pages`; it reads the window's
// folder targets and folder choice from `choice` when it needs them and runs
// through `startJob`.
HistoryPage* addHistoryPage(QTabWidget* pages, std::function<Sources()> choice,
                            JobStarter startJob);

}  // namespace kwelt
