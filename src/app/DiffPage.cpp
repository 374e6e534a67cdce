/*
 * Runs a comparison of two folders or revisions and shows the outcome as a grid with a summary and
 * a status note, from which it can be saved. A menu command leads through compareVersions(), which
 * puts the question, to compare(), which settles the two sides and hands the work to a job. The
 * job leaves its DiffResult in a shared outcome; showResult() takes the texts from it and then
 * moves it into the model. The model owns result and tables together, so the grid and the save
 * read the same data. Sizing and hiding of columns follow the model, so they run after it has
 * changed.
 */
#include "app/DiffPage.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QVBoxLayout>

#include <atomic>
#include <optional>
#include <vector>

#include "analysis/dated_versions.h"
#include "analysis/output_formats.h"
#include "app/Application.h"
#include "app/SaveJob.h"
#include "app/SystemReason.h"
#include "app/qt_bytes.h"
#include "platform/file_input.h"
#include "platform/output_file.h"
#include "platform/work_tree.h"

namespace kwelt {

// The tables refer to the comparison, so they live and move together. The
// folders are grouped when フォルダ別 is first shown, not with every result.
struct DiffTableModel::Shown {
    // The table keeps a reference to `result`, so `result` has to be declared, and thus
    // constructed, before it. The struct is built in place on the heap for the same reason:
    // copying or moving it would leave the table referring to the old object.
    explicit Shown(DiffResult r) : result(std::move(r)), table(result) {}
    // Grouped on the first call and kept for as long as this result is shown; the next comparison
    // makes a new Shown, which starts without it.
    const DiffFolderTable& folders() {
        if (!folderTable) folderTable.emplace(result, std::nullopt);
        return *folderTable;
    }
    DiffResult result;
    DiffTable table;
    std::optional<DiffFolderTable> folderTable;
};

DiffTableModel::DiffTableModel(QObject* parent) : GridModel(parent) {}
// Defined here, where Shown is a complete type; unique_ptr could not delete it from the header,
// which only declares it.
DiffTableModel::~DiffTableModel() = default;

int DiffTableModel::colCount() const { return byFolder_ ? kDiffFolderColumns : kDiffColumns; }

// Counted from the right, since both views end in the same count columns. The file view has three
// columns before them, so this gives 3; the folder view gives 3 plus however many columns it has
// more than the file view.
int DiffTableModel::firstCountColumn() const { return colCount() - (kDiffColumns - 3); }

// Both tables count their header row themselves. In the folder view this call may be the one that
// groups the folders, as the grid asks for its rows after a reset.
int DiffTableModel::gridRowCount() const {
    if (!shown_) return 2;
    return static_cast<int>(byFolder_ ? shown_->folders().rowCount() : shown_->table.rowCount());
}

// Row 0 is the header. Before the first comparison the headers come from the free functions and
// the other cells are empty, so the grid has its titles with no result at hand.
std::string DiffTableModel::cellText(int col, int row) const {
    if (col < 0 || col >= colCount() || row < 0) return {};
    if (byFolder_) {
        if (shown_) return shown_->folders().cellText(static_cast<std::size_t>(row), col);
        return row == 0 ? diffFolderHeader(col) : std::string();
    }
    if (row == 0) return diffColumnHeader(col);
    if (!shown_) return {};
    return shown_->table.cellText(static_cast<std::size_t>(row), col);
}

// No value means the cell is not a number to count with: the header row, a column out of range, or
// "No." in the file view. The folder table decides about its own columns.
std::optional<std::int64_t> DiffTableModel::cellCount(int col, int row) const {
    if (!shown_ || col < 0 || col >= colCount() || row <= 0) return std::nullopt;
    if (byFolder_)
        return shown_->folders().cellNumber(static_cast<std::size_t>(row),
                                            static_cast<std::size_t>(col));
    if (col == kDiffNoColumn) return std::nullopt;
    return shown_->table.cellNumber(static_cast<std::size_t>(row), col);
}

// A full reset, since the two views differ in columns as well as in rows. Setting the view already
// shown returns early and leaves the grid undisturbed.
void DiffTableModel::setByFolder(bool byFolder) {
    if (byFolder == byFolder_) return;
    beginResetModel();
    byFolder_ = byFolder;
    endResetModel();
}

void DiffTableModel::setResult(DiffResult result) {
    beginResetModel();
    shown_ = std::make_unique<Shown>(std::move(result));
    // A new table knows nothing of the filter chosen before it, so the model's flag is applied
    // within the same reset and the grid does not see the unfiltered rows first.
    shown_->table.setChangedOnly(changedOnly_);
    endResetModel();
}

void DiffTableModel::setChangedOnly(bool changedOnly) {
    // Stored even with no result yet, so that a filter set beforehand holds for the first
    // comparison.
    changedOnly_ = changedOnly;
    if (!shown_) return;
    beginResetModel();
    shown_->table.setChangedOnly(changedOnly);
    endResetModel();
}

// Sorting keeps the number of rows and changes their order, hence the layout signals and not a
// reset. Clicks in the folder view are ignored, because its columns are not those the file table
// sorts by.
void DiffTableModel::sortByHeader(int column) {
    if (!shown_ || byFolder_) return;
    emit layoutAboutToBeChanged();
    shown_->table.sortByHeader(column);
    emit layoutChanged();
}

const DiffTable* DiffTableModel::table() const { return shown_ ? &shown_->table : nullptr; }

DiffPage::DiffPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DiffSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    auto* bar = new QHBoxLayout;
    saveButton_ = new QPushButton(QStringLiteral("差分結果を保存(&V)..."), this);
    saveButton_->setObjectName(QStringLiteral("DiffSave"));
    saveButton_->setEnabled(false);
    bar->addWidget(saveButton_);
    // Most files of a release are the same; the changed ones come first.
    filter_ = new QComboBox(this);
    filter_->setObjectName(QStringLiteral("DiffStatusFilter"));
    filter_->setAccessibleName(QStringLiteral("表示するファイル"));
    filter_->addItem(QStringLiteral("変更のみ（追加・変更・移動・削除）"));
    filter_->addItem(QStringLiteral("すべてのファイル"));
    filter_->setToolTip(QStringLiteral("表示するファイル（保存されるのも表示中の行です）"));
    bar->addWidget(filter_);
    // Connected after the items are added: adding the first item moves the current index to 0 and
    // would call the lambda while model_ is not yet created. The starting index 0 agrees with the
    // model's changedOnly_ of true.
    connect(filter_, &QComboBox::currentIndexChanged, this,
            [this](int index) { model_->setChangedOnly(index == 0); });
    view_ = new QComboBox(this);
    view_->setObjectName(QStringLiteral("DiffView"));
    view_->setAccessibleName(QStringLiteral("集計の単位"));
    view_->addItem(QStringLiteral("ファイル別"));
    view_->addItem(QStringLiteral("フォルダ別"));
    view_->setToolTip(
        QStringLiteral("ファイルごと、またはフォルダごと（その下のファイルを含む）の集計"));
    bar->addWidget(view_);
    // Connected after its items for the same reason as the filter. Columns are fitted last, since
    // the switch changes which columns exist and where the counts begin.
    connect(view_, &QComboBox::currentIndexChanged, this, [this](int index) {
        model_->setByFolder(index == 1);
        filter_->setEnabled(index == 0);
        fitColumns();
    });
    classSplit_ = new QCheckBox(QStringLiteral("種類別の内訳(&K)"), this);
    classSplit_->setObjectName(QStringLiteral("DiffClassSplit"));
    classSplit_->setToolTip(
        QStringLiteral("追加・変更・削除・同一それぞれの実効・コメント・マクロ・空行を表示"));
    bar->addWidget(classSplit_);
    connect(classSplit_, &QCheckBox::toggled, this, &DiffPage::showClassSplit);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("DiffStatus"));
    status_->setVisible(false);
    bar->addWidget(status_);
    bar->addStretch(1);
    column->addLayout(bar);
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("DiffSummary"));
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summary_->setVisible(false);
    column->addWidget(summary_);
    model_ = new DiffTableModel(this);
    // Starting widths for "No.", the file name and the third column; resize() fills the remaining
    // count columns with 80 each.
    std::vector<int> widths = {32, 200, 40};
    widths.resize(kDiffColumns, 80);
    grid_ = new StringGrid(model_, widths, this);
    grid_->setObjectName(QStringLiteral("DiffGrid"));
    grid_->setAccessibleName(QStringLiteral("差分結果"));
    grid_->setColumnSizing(true);
    // Sortable like the result table: a click on a header sorts by it.
    grid_->horizontalHeader()->setSectionsClickable(true);
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, model_,
            &DiffTableModel::sortByHeader);
    column->addWidget(grid_, 1);
    // The check box starts off and sends no toggled signal for that, so the matching column state
    // is set by hand, once the model and the grid exist.
    showClassSplit(false);
    connect(saveButton_, &QPushButton::clicked, this, [this] { guarded([this] { saveTable(); }); });

    askSides = [this](DiffSides& sides) {
        DiffDialog dialog(this);
        // askSides has no parameter for the window's folder choice; it arrives through asked_,
        // which compareVersions() fills before the call. repositoryShown() below reads its targets
        // from there too.
        dialog.setChoice(asked_);
        const std::unique_ptr<QSettings> settings = windowSettings();
        dialog.restore(*settings, repositoryShown());
        if (dialog.exec() != QDialog::Accepted) return false;
        // Kept before the run: a run that fails leaves the question as it was.
        dialog.remember(*settings);
        sides = dialog.sides();
        return true;
    };
    chooseSaveFile = [this](const QStringList& filters, QString* filter) {
        return askSaveName(this, QStringLiteral("差分結果を保存"), filters, filter,
                           saveChoiceSuffix);
    };
}

// The window's folder is tried before the targets, and the first one inside a work tree wins. The
// answer is that folder itself, not the root of its repository; the prefix and any error found on
// the way are dropped.
QString DiffPage::repositoryShown() const {
    std::vector<std::string> folders;
    if (shownFolder) folders.push_back(shownFolder());
    for (const Source& target : asked_.items) folders.push_back(target.text);
    // Found by ".git" upwards, so that asking loads no git library.
    for (const std::string& folder : folders) {
        std::string prefix, error;
        if (!folder.empty() && platform::isFolder(folder.c_str()) &&
            platform::workTreePrefix(folder, prefix, error))
            return fileNameText(folder);
    }
    return {};
}

void DiffPage::compareVersions(const Sources& choice) {
    DiffSides sides;
    asked_ = choice;
    const bool answered = askSides(sides);
    // Cleared before the comparison starts, so that asked_ holds targets only while the question
    // is open; the comparison works from `choice`.
    asked_ = Sources{};
    if (answered) compare(sides, choice);
}

void DiffPage::compare(const DiffSides& sides, const Sources& given) {
    const Sources& choice = sides.choice ? *sides.choice : given;
    // Without a repository both sides have to be existing, different folders, which is checked
    // before any job starts. With one, the sides are revision texts and are left to the resolving
    // step below; the same commit on both sides is then not refused but mentioned by
    // emptinessNote().
    if (sides.repository.isEmpty()) {
        const std::string oldRoot = fileNameBytes(sides.oldSide);
        const std::string newRoot = fileNameBytes(sides.newSide);
        for (const std::string* root : {&oldRoot, &newRoot})
            if (!platform::isFolder(root->c_str()))
                throw GuiError("フォルダ \"" + utf8Bytes(displayText(*root)) +
                               "\" がありません（リビジョンを比べるときはリポジトリを指定します）");
        if (platform::sameObject(oldRoot.c_str(), newRoot.c_str()))
            throw GuiError("旧フォルダと新フォルダが同じです: \"" +
                           utf8Bytes(displayText(oldRoot)) + "\"");
    }
    // What the boxes below name: the two versions as they were given.
    const std::string versions =
        "旧 \"" + utf8Bytes(sides.oldSide) + "\" と新 \"" + utf8Bytes(sides.newSide) + "\"";
    // Filled by the call below, before the job starts, so a side that cannot be resolved is thrown
    // straight to the caller of compare().
    Sources oldSide, newSide;
    std::string error;
    // A side "2025/10/31 時点" is the commit of that moment on HEAD's chain.
    if (!datedDiffSidesOf({fileNameBytes(sides.oldSide), {}}, {fileNameBytes(sides.newSide), {}},
                          fileNameBytes(sides.repository), {}, choice, oldSide, newSide, error))
        throw GuiError(failureText(versions + " を比べられません", error));
    struct Outcome {
        DiffResult result;
        bool listed = true;
        std::string error;
    };
    // Shared by the two closures: the job writes it, and the closing step reads it after the job.
    // It lives as long as either closure does.
    auto outcome = std::make_shared<Outcome>();
    // The settings are copied and the sides moved in, with no `this` captured, so the worker does
    // not touch the page while the window's thread may be using it.
    auto work = [outcome, jobs = jobs, whole = wholeFileSize, oldSide = std::move(oldSide),
                 newSide = std::move(newSide)](JobControl& control) {
        DiffOptions options;
        // Assigns only the base part of the options, the pool settings; the diff's own fields keep
        // their defaults until the lines below set them.
        static_cast<PoolOptions&>(options) = control.poolOptions(jobs);
        options.renames = true;
        options.wholeFileSize = whole;
        ExpandHooks hooks;
        hooks.stop = control.stop;
        outcome->listed =
            diffSources(oldSide, newSide, options, hooks, outcome->result, outcome->error);
    };
    auto done = [this, outcome, versions](std::exception_ptr) {
        if (!outcome->listed)
            throw GuiError(failureText(versions + " のファイルの一覧を作れません", outcome->error));
        showResult(std::move(outcome->result));
    };
    startOrRun(startJob, true, std::move(work), std::move(done));
}

// Each group of counts is five columns wide, its total first. With the counts starting at 3,
// columns 3, 8, 13 and 18 have a remainder of 0 and stay, while 4 to 7 are hidden; columns before
// the first count are shown in either state.
void DiffPage::showClassSplit(bool shown) {
    // The four groups' total lines first; their split by class on demand.
    const int first = model_->firstCountColumn();
    for (int c = 0; c < model_->colCount(); ++c)
        grid_->setColumnHidden(c, c >= first && !shown && (c - first) % 5 != 0);
}

void DiffPage::fitColumns() {
    // "No." and the relative paths (or the folders) whole, so that rows can
    // be told apart; never narrower than the columns start; headers read.
    // A hidden column is not measured, and the two views hide different
    // columns (the folder view's counts start further right): every column
    // is shown while it is sized, so that one the class split or the other
    // view shows later is not left at a width that cuts its header.
    const int first = model_->firstCountColumn();
    for (int c = 0; c < model_->colCount(); ++c) {
        grid_->setColumnHidden(c, false);
        // The least widths: 32 for "No.", 80 for the name and each count, 40 for what stands
        // between them.
        const int least = c == kDiffNoColumn ? 32 : c == kDiffNameColumn || c >= first ? 80 : 40;
        grid_->resizeColumnToContents(c);
        if (grid_->columnWidth(c) < least) grid_->setColumnWidth(c, least);
    }
    // Hides again what was shown for measuring, as the check box has it now.
    showClassSplit(classSplit_->isChecked());
}

namespace {

// A growth with its sign, as the totals line reads it: "+22,333", "-5", "0".
QString growthText(std::int64_t value) {
    return (value > 0 ? QStringLiteral("+") : QString()) + groupedNumber(value);
}

// The choices the versions were listed with, on one line, in the words the
// report's own block gives them (report_facts.h).
QString choicesText(const ReportFacts& facts) {
    QStringList parts;
    for (const auto& [label, value] : choiceTexts(facts))
        parts << displayText(label) + QStringLiteral(": ") + displayText(value);
    return parts.join(QStringLiteral("　"));
}

QString summaryText(const DiffResult& r) {
    const auto files = statusCounts(r);
    auto count = [&](DiffStatus s) {
        return groupedNumber(static_cast<std::int64_t>(files[static_cast<std::size_t>(s)]));
    };
    // Both names go into one arg() call, which replaces the markers in a single pass; with two
    // calls, a "%2" inside the old version's name would be taken for a marker.
    const QString versions =
        QStringLiteral("旧: %1　→　新: %2")
            .arg(displayText(versionText(r.oldVersion)), displayText(versionText(r.newVersion)));
    // What a step report is read for first: how far the code grew.
    const QString totals =
        QStringLiteral("旧 合計 %1 行　→　新 合計 %2 行（増減 %3）")
            .arg(groupedNumber(r.oldTotals.totalLines), groupedNumber(r.newTotals.totalLines),
                 growthText((r.newTotals - r.oldTotals).totalLines));
    const QString byStatus =
        QStringLiteral("ファイル: 追加 %1　変更 %2　移動 %3　移動・変更 %4　削除 %5　同一 %6")
            .arg(count(DiffStatus::added), count(DiffStatus::changed), count(DiffStatus::moved),
                 count(DiffStatus::movedChanged), count(DiffStatus::deleted),
                 count(DiffStatus::unchanged));
    auto lines = [](const LineCounts& c) {
        return QStringLiteral("%1（実効 %2）")
            .arg(groupedNumber(c.totalLines), groupedNumber(c.effectiveLines));
    };
    const QString byLines = QStringLiteral("行: 追加 %1　変更 %2　削除 %3　同一 %4")
                                .arg(lines(r.sums.added), lines(r.sums.changed),
                                     lines(r.sums.deleted), lines(r.sums.same));
    // Each scope line brings its own line break, so a comparison with neither a folder limit nor
    // submodules leaves no blank line between the versions and the totals.
    QString scope;
    if (!r.folder.empty())
        scope += QStringLiteral("対象フォルダ: %1（両方のリビジョンをこのフォルダに限定）\n")
                     .arg(displayText(r.folder));
    if (!r.submodules.empty()) {
        QStringList names;
        for (const std::string& path : r.submodules) names << displayText(path);
        scope +=
            QStringLiteral("除外したサブモジュール: %1\n").arg(names.join(QStringLiteral("、")));
    }
    QString text = versions + QLatin1Char('\n') + scope + totals + QLatin1Char('\n') + byStatus +
                   QLatin1Char('\n') + byLines;
    // A comparison of two lists has no choices to state.
    if (r.facts) text += QLatin1Char('\n') + choicesText(*r.facts);
    return text;
}

// What makes an empty or a pointless comparison, as kwelt-count says it on
// standard error: no file found (and why), one commit on both sides, a
// reflog date before the log's start. Empty when there is nothing to say.
QString emptinessNote(const DiffResult& r) {
    QString note;
    for (const DiffVersion* version : {&r.oldVersion, &r.newVersion})
        if (!version->logNote.empty())
            note += QStringLiteral("（%1 は reflog の最も古い記録です。git の警告: %2）")
                        .arg(displayText(version->name), displayText(version->logNote));
    // Plain folders have no commit, so two empty texts must not count as the same one.
    if (!r.oldVersion.commit.empty() && r.oldVersion.commit == r.newVersion.commit)
        note += QStringLiteral("（両方ともコミット %1 です。差分はありえません）")
                    .arg(displayText(r.oldVersion.commit));
    // The reason why nothing was found goes before the notes gathered above.
    if (r.nothing) note = nothingListedText(*r.nothing) + note;
    return note;
}

}  // namespace

QString nothingListedText(const NothingListed& why) {
    switch (why.choice) {
        case NothingListed::Choice::subfolders:
            return QStringLiteral(
                       "ファイルがありません（サブフォルダも対象がオフ：下のフォルダに "
                       "%1 ファイル）")
                .arg(why.files);
        case NothingListed::Choice::exclusions:
            return QStringLiteral("ファイルがありません（除外で %1 ファイルが対象外）")
                .arg(why.files);
        case NothingListed::Choice::masks:
            return QStringLiteral("ファイルがありません（%1 ファイルがマスクに合いません）")
                .arg(why.files);
        case NothingListed::Choice::together:
            return QStringLiteral(
                       "ファイルがありません（マスク・サブフォルダ・除外の組み合わせで %1 "
                       "ファイルが対象外）")
                .arg(why.files);
        // Leaves the switch for the general text below, used when no single choice or combination
        // explains the empty list.
        case NothingListed::Choice::none: break;
    }
    return QStringLiteral("ファイルがありません（対象にファイルが一つもありません）");
}

void DiffPage::showResult(DiffResult result) {
    stopped_ = result.stopped;
    // This and the other facts are read before the result is moved into the model further down;
    // after that `result` must not be used.
    const bool renamesLimited = result.renamesLimited;
    const std::size_t rows = result.rows.size();
    std::size_t whole = 0, unreadable = 0;
    for (std::size_t i = 0; i < rows; ++i) {
        const DiffRow& row = result.rows[i];
        whole += row.whole ? 1 : 0;
        // A row counts once, whether the row itself or the read errors, which are keyed by row
        // index, report it, or both.
        unreadable += row.unreadable() || result.readErrors.contains(i) ? 1 : 0;
    }
    const QString emptiness = emptinessNote(result);
    summary_->setText(summaryText(result) +
                      (emptiness.isEmpty() ? QString() : QLatin1Char('\n') + emptiness));
    summary_->setVisible(true);
    model_->setResult(std::move(result));
    // A stopped run gives the number of rows reached here; the emptiness note, if there is one, is
    // then still found in the summary.
    QString note = stopped_ ? QStringLiteral("%1 ファイルまでで中止").arg(rows) : emptiness;
    // As kwelt-count says on standard error.
    if (renamesLimited)
        note += QStringLiteral(
            "（追加・削除されたファイルが多すぎるため、移動は内容が同じものだけを対応付けました）");
    // The limit is shown in whole MiB, rounded down: 8,388,608 bytes shifted by 20 gives 8, and
    // 1,572,864 gives 1.
    if (whole > 0)
        note += QStringLiteral(
                    "（%1 MiB を超えるファイル %2 件は行単位でなく、ファイル全体で比べました）")
                    .arg(wholeFileSize >> 20)
                    .arg(whole);
    if (unreadable > 0)
        note += QStringLiteral("（読めないファイル %1 件を空として数えました）").arg(unreadable);
    status_->setText(note);
    status_->setVisible(!note.isEmpty());
    // Needs the new rows in the model, since the widths are measured from their contents.
    fitColumns();
    saveButton_->setEnabled(true);
    // Brings the page forward in the tab widget that holds it.
    for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            tabs->setCurrentWidget(this);
            break;
        }
}

void DiffPage::saveTable() {
    // Borrowed from the model and read by the save job off the window's thread, so the model has
    // to keep this result unchanged until the job is over.
    const DiffTable* table = model_->table();
    if (table == nullptr) return;
    QStringList filters;
    for (const SaveChoice& c : saveChoices()) filters << displayText(c.filter);
    QString filter = lastSaveFilter_;  // the type chosen last
    const QString chosen = chooseSaveFile(filters, &filter);
    if (chosen.isEmpty()) return;
    const std::string path = fileNameBytes(chosen);
    SaveChoice choice = saveChoiceForName(path, utf8Bytes(filter));
    // The view shown is the one saved (the workbook holds both).
    if (model_->byFolder()) choice.options.report.view = View::byFolder;
    // The type to offer next time: the one settled from the file name and the filter, or the
    // dialog's own filter text when that choice names none.
    const QString saved = choice.filter.empty() ? filter : displayText(choice.filter);
    // Written whole or not at all, off the window's thread, as the result
    // table's export.
    startSave(
        startJob, path,
        [table, path, choice](const std::atomic<bool>& stop, std::string& error) {
            return saveOutput(path, *choice.format, *table, choice.options, &error, &stop);
        },
        [path](const std::string& error) { return saveFailureReason(error, path); },
        [this, saved] { lastSaveFilter_ = saved; });
}

DiffPage* addDiffPage(QTabWidget* pages, QMenu* menu, std::function<Sources()> choice,
                      JobStarter startJob) {
    // Made without a parent; addTab() gives it to the tab widget, which deletes it.
    auto* page = new DiffPage;
    page->startJob = std::move(startJob);
    pages->addTab(page, QStringLiteral("差分結果"));
    QAction* command = menu->addAction(QStringLiteral("差分を解析(&F)..."));
    command->setObjectName(QStringLiteral("DiffAnalyze"));
    // The page is the connection's context, so the command does nothing once the page is gone.
    // choice() is called at each trigger and thus gives the window's settings of that moment.
    QObject::connect(command, &QAction::triggered, page, [page, choice = std::move(choice)] {
        guarded([&] { page->compareVersions(choice()); });
    });
    return page;
}

}  // namespace kwelt
