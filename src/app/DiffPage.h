// The "差分結果" page: what changed between an old and a new folder, shown
// as the core's diff table (the same texts kwelt-count --diff writes), with
// a "合計" row and a CSV export of its own. The main window adds the page and
// its menu command with addDiffPage(); everything else lives here.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "analysis/diff.h"
#include "analysis/diff_report.h"
#include "analysis/diff_table.h"
#include "analysis/sources.h"
#include "app/DiffDialog.h"
#include "app/Job.h"
#include "app/StringGrid.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;

namespace kwelt {

class DiffTableModel : public GridModel {
    Q_OBJECT
public:
    explicit DiffTableModel(QObject* parent = nullptr);
    ~DiffTableModel() override;

    int colCount() const override;
    // The header and one blank row while empty; n + 2 after a comparison.
    int gridRowCount() const override;
    std::string cellText(int col, int row) const override;
    // The counts of files and lines ("No." is an ordinal).
    std::optional<std::int64_t> cellCount(int col, int row) const override;

    void setResult(DiffResult result);
    // Only the files that changed (the default of the page), or all of them.
    void setChangedOnly(bool changedOnly);
    // A click on header `column`: the core's rule (DiffTable::sortByHeader);
    // nothing before the first comparison.
    void sortByHeader(int column);
    // One row per folder (its files and those below it) instead of a row
    // per file; sorting and the status filter are the file rows'.
    void setByFolder(bool byFolder);
    bool byFolder() const { return byFolder_; }
    // The first column of the four kinds' counts.
    int firstCountColumn() const;
    // The table shown, or null before the first comparison.
    const DiffTable* table() const;

private:
    struct Shown;
    std::unique_ptr<Shown> shown_;
    bool changedOnly_ = true;
    bool byFolder_ = false;
};

class DiffPage : public QWidget {
    Q_OBJECT
public:
    explicit DiffPage(QWidget* parent = nullptr);

    // Asks for the old and the new version (askSides: folders, or revisions
    // of a repository) and compares them, selecting files as a folder
    // analysis with `choice` (the filter box's mask, subfolders, exclusions,
    // tracked files) would: as a job behind the progress window with its
    // "中止", through `startJob`. Once it ends the result is shown and the
    // page brought forward; a stopped comparison shows the rows compared
    // until then and says so. Nothing happens when the question is
    // cancelled; sides that make no two versions throw GuiError. The
    // question's own folder choice (DiffSides::choice), when it gives one,
    // stands for `choice`; a side "2025/10/31 時点" is the last commit of
    // HEAD's first-parent chain up to the end of that day (dated_versions.h).
    void compareVersions(const Sources& choice);
    void compare(const DiffSides& sides, const Sources& choice);
    // Whether the last comparison was stopped before its end.
    bool stopped() const { return stopped_; }
    // Asks for a file name and a format (CSV in UTF-8 or an Excel workbook,
    // as the result table's save offers them) and writes the table; throws
    // GuiError when it cannot be written.
    void saveTable();

    DiffTableModel* model() const { return model_; }
    // What was compared and how many files and lines changed how.
    QLabel* summary() const { return summary_; }
    QPushButton* saveButton() const { return saveButton_; }

    // Seams for the tests: the versions' question (false for a cancel; by
    // default the DiffDialog, put back as it was answered last, in this run
    // or an earlier one, through windowSettings()) and the save question (the dialog's filters
    // in; the file name out, empty for a cancel, and the filter chosen into
    // *filter, the first one if left empty; by default a non-native
    // QFileDialog).
    std::function<bool(DiffSides& sides)> askSides;
    // Files compared at once; 0: one per core.
    unsigned jobs = 0;
    // Files above this size are compared whole (DiffOptions::wholeFileSize).
    std::uint64_t wholeFileSize = DiffOptions{}.wholeFileSize;
    // Starts long work off the window's thread (the main window's startJob).
    JobStarter startJob;
    std::function<QString(const QStringList& filters, QString* filter)> chooseSaveFile;
    // The folder the window shows; the question's repository comes from it
    // (or else from the first folder target) while none is remembered.
    std::function<std::string()> shownFolder;
    // The folder shown, or else the first folder target, that lies in a git
    // work tree; empty when neither does.
    QString repositoryShown() const;

private:
    Sources asked_;           // the window's choice while the question is open
    QString lastSaveFilter_;  // the table save's type, offered first next time
    void showResult(DiffResult result);
    void showClassSplit(bool shown);
    void fitColumns();

    DiffTableModel* model_;
    StringGrid* grid_;
    QPushButton* saveButton_;
    QLabel* status_;
    QLabel* summary_;
    QComboBox* filter_;
    QComboBox* view_;
    QCheckBox* classSplit_;
    bool stopped_ = false;
};

// Why a comparison or a history found no file, as the window says it (what
// kwelt-count says on standard error): "ファイルがありません（サブフォルダも
// 対象がオフ：下のフォルダに 123 ファイル）".
QString nothingListedText(const NothingListed& why);

// Adds the "差分結果" page as the last page of `pages` and the command
// "差分を解析(&F)..." at the end of `menu`; the command takes the folder
// choice (masks, subfolders, exclusions, tracked files; its items, the folder
// targets, may give the question its repository) from `choice` when it runs,
// and runs through `startJob`.
DiffPage* addDiffPage(QTabWidget* pages, QMenu* menu, std::function<Sources()> choice,
                      JobStarter startJob);

}  // namespace kwelt
