#include "app/HistoryPage.h"

#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDir>
#include <QFileDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QSvgGenerator>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <atomic>
#include <limits>
#include <vector>

#include "analysis/dated_versions.h"
#include "analysis/history_table.h"
#include "analysis/output_formats.h"
#include "app/Application.h"
#include "app/DiffDialog.h"
#include "app/DiffPage.h"
#include "app/RevisionReader.h"
#include "app/SaveJob.h"
#include "app/SystemReason.h"
#include "app/qt_bytes.h"
#include "platform/cache_folder.h"
#include "platform/file_input.h"
#include "platform/git_refs.h"
#include "platform/git_tree.h"
#include "platform/output_file.h"
#include "platform/work_tree.h"

namespace kwelt {

namespace {

// The SVG names each text's family alone ("ＭＳ Ｐゴシック"), and a viewer that
// lacks it drops the Japanese texts: each family is followed by the ones Qt
// substitutes for it here and a generic family.
QByteArray withFallbackFamilies(const QByteArray& svg) {
    static const QRegularExpression family(QStringLiteral("font-family=\"([^\"]*)\""));
    const QString text = QString::fromUtf8(svg);
    QString out;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = family.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QStringList families{m.captured(1)};
        families += QFont::substitutes(m.captured(1));
        QStringList quoted;
        for (const QString& f : families) quoted << QLatin1Char('\'') + f + QLatin1Char('\'');
        quoted << QStringLiteral("sans-serif");
        out += text.mid(from, m.capturedStart() - from);
        out +=
            QStringLiteral("font-family=\"") + quoted.join(QStringLiteral(", ")) + QLatin1Char('"');
        from = m.capturedEnd();
    }
    out += text.mid(from);
    return out.toUtf8();
}

// The chart's formats, as the save dialog offers them.
const QString kPngFilter = QStringLiteral("PNG画像 (*.png)");
const QString kSvgFilter = QStringLiteral("SVG画像 (*.svg)");

// The periods in the order the list shows them.
struct PeriodEntry {
    const char* text;
    HistoryPeriod period;
};
constexpr PeriodEntry kPeriods[] = {
    {"コミット", HistoryPeriod::commit}, {"日", HistoryPeriod::day},   {"週", HistoryPeriod::week},
    {"月", HistoryPeriod::month},        {"タグ", HistoryPeriod::tag},
};

// The time axis's labels.
const QString kMonthFormat = QStringLiteral("yyyy/MM");
constexpr qint64 kDay = 24 * 60 * 60;

// The range list's first entry: HEAD's whole first-parent chain.
const QString kWholeHistory = QStringLiteral("すべて");

}  // namespace

// The shape refers to the result, so both live and move together.
struct HistoryTableModel::Shown {
    explicit Shown(HistoryResult r) : result(std::move(r)), shape(result) {}
    HistoryResult result;
    HistoryShape shape;
};

HistoryTableModel::HistoryTableModel(QObject* parent) : GridModel(parent) {}
HistoryTableModel::~HistoryTableModel() = default;

int HistoryTableModel::colCount() const { return kHistoryColumns; }

int HistoryTableModel::gridRowCount() const {
    return shown_ ? static_cast<int>(shown_->shape.rowCount()) : 2;
}

std::string HistoryTableModel::cellText(int col, int row) const {
    if (col < 0 || col >= kHistoryColumns || row < 0) return {};
    if (row == 0) return historyColumnHeader(col);
    if (!shown_) return {};
    return shown_->shape.cellText(static_cast<std::size_t>(row), static_cast<std::size_t>(col));
}

std::optional<std::int64_t> HistoryTableModel::cellCount(int col, int row) const {
    if (!shown_ || col < 0 || col >= kHistoryColumns || row <= 0) return std::nullopt;
    return shown_->shape.cellNumber(static_cast<std::size_t>(row), static_cast<std::size_t>(col));
}

void HistoryTableModel::setResult(HistoryResult result) {
    beginResetModel();
    if (result.rows.empty())
        shown_.reset();
    else
        shown_ = std::make_unique<Shown>(std::move(result));
    endResetModel();
}

const HistoryResult* HistoryTableModel::result() const {
    return shown_ ? &shown_->result : nullptr;
}

HistoryPage::HistoryPage(std::function<Sources()> choice, QWidget* parent)
    : QWidget(parent), choice_(std::move(choice)) {
    setObjectName(QStringLiteral("HistoryPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);

    auto* bar = new QHBoxLayout;
    // Each field is named by its label (its buddy) and by an accessible name.
    auto label = [this, bar](const QString& text, QWidget* field, const QString& name) {
        auto* shown = new QLabel(text, this);
        shown->setBuddy(field);
        field->setAccessibleName(name);
        bar->addWidget(shown);
    };
    repository_ = new QLineEdit(this);
    repository_->setObjectName(QStringLiteral("HistoryRepository"));
    label(QStringLiteral("リポジトリ:"), repository_, QStringLiteral("リポジトリのフォルダ"));
    repository_->setPlaceholderText(QStringLiteral("git リポジトリのフォルダ"));
    repository_->setToolTip(
        QStringLiteral("リポジトリのフォルダ（その中のフォルダならそのフォルダだけの推移）"));
    bar->addWidget(repository_, 3);
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setObjectName(QStringLiteral("HistoryBrowse"));
    browse->setFixedWidth(32);
    browse->setToolTip(QStringLiteral("リポジトリのフォルダを選択"));
    browse->setAccessibleName(browse->toolTip());
    bar->addWidget(browse);
    range_ = new QComboBox(this);
    label(QStringLiteral("範囲:"), range_, QStringLiteral("範囲"));
    range_->setObjectName(QStringLiteral("HistoryRange"));
    range_->setEditable(true);
    range_->setInsertPolicy(QComboBox::NoInsert);
    range_->setMinimumContentsLength(16);
    range_->setToolTip(
        QStringLiteral("すべて（HEAD までの履歴）、タグ、ブランチ、または v1.0..v2.0 の形の範囲"));
    bar->addWidget(range_, 2);
    reader_ =
        new RevisionReader([this](bool ok, const std::vector<platform::RevisionChoice>& choices,
                                  const std::string&) { showRevisions(ok, choices); },
                           this);
    period_ = new QComboBox(this);
    label(QStringLiteral("期間:"), period_, QStringLiteral("期間"));
    period_->setObjectName(QStringLiteral("HistoryPeriod"));
    for (const PeriodEntry& p : kPeriods)
        period_->addItem(QString::fromUtf8(p.text), static_cast<int>(p.period));
    period_->setCurrentIndex(period_->findData(static_cast<int>(HistoryPeriod::month)));
    bar->addWidget(period_);
    // The dates have a row of their own: the first is the repository's.
    auto* dates = new QHBoxLayout;
    auto dateField = [this, dates](const char* name, const QString& label, const QString& tip) {
        auto* shown = new QLabel(label, this);
        dates->addWidget(shown);
        auto* field = new QLineEdit(this);
        shown->setBuddy(field);
        // "開始:" named without its colon.
        field->setAccessibleName(QString(label).remove(QLatin1Char(':')) + QStringLiteral("日"));
        field->setObjectName(QString::fromLatin1(name));
        field->setPlaceholderText(QStringLiteral("2025/10/01"));
        field->setToolTip(tip);
        field->setFixedWidth(
            field->fontMetrics().horizontalAdvance(QStringLiteral("2025/10/01 12:00")) + 16);
        dates->addWidget(field);
        return field;
    };
    since_ = dateField("HistorySince", QStringLiteral("開始:"),
                       QStringLiteral("この日（時刻）からのコミットだけ（空なら最初から）"));
    until_ = dateField("HistoryUntil", QStringLiteral("終了:"),
                       QStringLiteral("この日の終わり（時刻ならその分）までのコミットだけ"
                                      "（空なら最後まで）"));
    // On by default: a second look at the same history is then a matter of
    // seconds instead of minutes; what is kept is counts, never file contents.
    cache_ = new QCheckBox(QStringLiteral("キャッシュ(&C)"), this);
    cache_->setObjectName(QStringLiteral("HistoryCache"));
    cache_->setChecked(true);
    cache_->setToolTip(
        QStringLiteral("各版の行数を ~/.cache/kwelt に残し、次回からはそこから読みます"));
    // Off by default: a history of a large tree grows by a few percent, which
    // an axis from 0 draws as flat lines.
    fromZero_ = new QCheckBox(QStringLiteral("0 から(&Z)"), this);
    fromZero_->setObjectName(QStringLiteral("HistoryFromZero"));
    fromZero_->setToolTip(
        QStringLiteral("グラフの行数の軸を 0 から始めます（オフのときは表示中の線に合わせます）"));
    run_ = new QPushButton(QStringLiteral("表示(&H)"), this);
    run_->setObjectName(QStringLiteral("HistoryRun"));
    bar->addWidget(run_);
    column->addLayout(bar);

    dates->addStretch(1);
    column->addLayout(dates);

    auto* saves = new QHBoxLayout;
    saves->addWidget(cache_);
    saves->addWidget(fromZero_);
    saveButton_ = new QPushButton(QStringLiteral("表を保存..."), this);
    saveButton_->setObjectName(QStringLiteral("HistorySave"));
    saveButton_->setEnabled(false);
    saves->addWidget(saveButton_);
    saveChartButton_ = new QPushButton(QStringLiteral("グラフを保存..."), this);
    saveChartButton_->setObjectName(QStringLiteral("HistorySaveChart"));
    saveChartButton_->setEnabled(false);
    saves->addWidget(saveChartButton_);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("HistoryStatus"));
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long note wraps instead of widening the window.
    status_->setWordWrap(true);
    saves->addWidget(status_, 1);
    column->addLayout(saves);

    chart_ = new QChart;
    chart_->legend()->setAlignment(Qt::AlignBottom);
    chart_->setMargins(QMargins(4, 4, 4, 4));
    chartView_ = new QChartView(chart_, this);
    chartView_->setObjectName(QStringLiteral("HistoryChart"));
    chartView_->setAccessibleName(QStringLiteral("推移のグラフ"));
    chartView_->setToolTip(
        QStringLiteral("凡例の項目をクリックするとその線を隠し（もう一度で表示）、行数の軸を残りの"
                       "線に合わせます"));
    chartView_->setRenderHint(QPainter::Antialiasing);
    chartView_->setMinimumHeight(160);
    model_ = new HistoryTableModel(this);
    std::vector<int> widths = {80, 120, 130};
    widths.resize(kHistoryColumns, 72);
    grid_ = new StringGrid(model_, widths, this);
    grid_->setObjectName(QStringLiteral("HistoryGrid"));
    grid_->setAccessibleName(QStringLiteral("推移の表"));
    grid_->setColumnSizing(true);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(chartView_);
    split->addWidget(grid_);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    column->addWidget(split, 1);
    drawChart(HistoryResult{});

    connect(repository_, &QLineEdit::textEdited, this, [this] { repositoryTouched_ = true; });
    connect(repository_, &QLineEdit::editingFinished, this,
            [this] { guarded([this] { readRepository(); }); });
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString folder = chooseFolder();
        if (folder.isEmpty()) return;
        repositoryTouched_ = true;
        repository_->setText(folder);
        guarded([this] { readRepository(); });
    });
    connect(run_, &QPushButton::clicked, this, [this] { guarded([this] { run(); }); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { guarded([this] { saveTable(); }); });
    connect(saveChartButton_, &QPushButton::clicked, this,
            [this] { guarded([this] { saveChart(); }); });
    connect(fromZero_, &QCheckBox::toggled, this, [this] { fitCountAxis(); });

    chooseFolder = [this] {
        return QFileDialog::getExistingDirectory(
            this, QStringLiteral("リポジトリのフォルダを選択"), repository_->text(),
            QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    };
    chooseSaveFile = [this](const QStringList& filters, QString* filter) {
        return askSaveName(this, QStringLiteral("推移を保存"), filters, filter, saveChoiceSuffix);
    };
    chooseChartFile = [this](const QStringList& filters, QString* filter) {
        return askSaveName(
            this, QStringLiteral("グラフを保存"), filters, filter, [](const QString& chosen) {
                return chosen == kSvgFilter ? QStringLiteral("svg") : QStringLiteral("png");
            });
    };
    readRepository();
}

void HistoryPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Until the user names a folder, the first folder target stands for the
    // repository when it lies in one; found by ".git" upwards, so that
    // showing the page loads no git library.
    if (repositoryTouched_ || !repository_->text().isEmpty() || !choice_) return;
    const Sources targets = choice_();
    if (targets.items.empty()) return;
    const std::string& folder = targets.items.front().text;
    std::string prefix, error;
    if (!platform::isFolder(folder.c_str()) || !platform::workTreePrefix(folder, prefix, error))
        return;
    repository_->setText(fileNameText(folder));
    guarded([this] { readRepository(); });
}

void HistoryPage::readRepository() {
    if (!reader_->busy()) typedRange_ = range_->currentText();
    range_->clear();
    range_->addItem(kWholeHistory, byteArray("HEAD"));
    keepTypedRange();
    const std::string folder = fileNameBytes(repository_->text().trimmed());
    // Tags and branches; a folder in no repository offers "すべて" alone and
    // says why when the history is asked for.
    if (!folder.empty() && platform::isFolder(folder.c_str()))
        reader_->read(folder, 0);
    else
        reader_->cancel();
}

bool HistoryPage::readingRevisions() const { return reader_->busy(); }

void HistoryPage::keepTypedRange() {
    const int kept = typedRange_.isEmpty() ? 0 : range_->findText(typedRange_);
    if (kept >= 0)
        range_->setCurrentIndex(kept);
    else
        range_->setEditText(typedRange_);
}

void HistoryPage::showRevisions(bool ok, const std::vector<platform::RevisionChoice>& choices) {
    if (!ok) return;
    // The text shown now stands, whether typed before the read or since.
    typedRange_ = range_->currentText();
    for (const platform::RevisionChoice& c : choices)
        range_->addItem(
            QStringLiteral("%1（%2）").arg(displayText(c.name), revisionKindText(c.kind)),
            byteArray(c.name));
    keepTypedRange();
}

std::string HistoryPage::rangeText() const {
    // A chosen entry stands for its revision; anything else is as typed.
    const QString shown = range_->currentText().trimmed();
    const int chosen = range_->findText(shown);
    if (chosen >= 0) return bytesOf(range_->itemData(chosen));
    return shown.isEmpty() ? std::string("HEAD") : utf8Bytes(shown);
}

void HistoryPage::run() {
    const std::string folder = fileNameBytes(repository_->text().trimmed());
    if (folder.empty()) throw GuiError("リポジトリのフォルダを指定してください");
    if (!platform::isFolder(folder.c_str()))
        throw GuiError("フォルダ \"" + utf8Bytes(displayText(folder)) + "\" がありません");
    std::string error;
    if (!platform::GitRepository::available(error))
        throw GuiError(
            failureText("git のリポジトリを読むライブラリ (libgit2) を使えません", error));
    // The folder choice applies as to a count; a folder below the work
    // tree's top limits the history to it, as a folder target of
    // kwelt-count --history does. A bare repository has no folders.
    Sources sources = choice_ ? choice_() : Sources{};
    sources.items.clear();
    std::string prefix;
    if (platform::workTreePrefix(folder, prefix, error) && !prefix.empty())
        sources.items.push_back(Source::of(Source::Kind::folder, folder));
    const std::string range = rangeText();
    // Read as kwelt-count reads --since and --until; a day the clocks skip
    // into is taken as git takes it.
    auto dateOf = [](QLineEdit* field, bool endOfDay,
                     const char* what) -> std::optional<std::int64_t> {
        const QString text = field->text().trimmed();
        if (text.isEmpty()) return std::nullopt;
        const std::optional<std::int64_t> date = parseDateField(utf8Bytes(text), endOfDay);
        if (!date)
            throw GuiError(std::string(what) + " \"" + utf8Bytes(text) +
                           "\" を読めません（2025/10/01、2025/10/01 12:00 の形で書きます）");
        return date;
    };
    const std::optional<std::int64_t> since = dateOf(since_, false, "開始日");
    const std::optional<std::int64_t> until = dateOf(until_, true, "終了日");
    if (since && until && *since > *until) throw GuiError("開始日が終了日より後です");
    const auto by = static_cast<HistoryPeriod>(period_->currentData().toInt());
    QString title = chartTitle(folder);
    const bool cached = cache_->isChecked();
    struct Outcome {
        HistoryResult result;
        bool ran = false;
        std::string error;
        std::string cacheError;  // the cache could not be used or kept
    };
    auto outcome = std::make_shared<Outcome>();
    auto work = [outcome, jobs = jobs, folder, range, by, cached, since, until,
                 sources = std::move(sources)](JobControl& control) {
        HistoryOptions options;
        static_cast<PoolOptions&>(options) = control.poolOptions(jobs);
        options.by = by;
        options.since = since;
        options.until = until;
        options.renames = true;
        // Without a cache the run is only slower.
        if (cached && !platform::userCacheFolder("kwelt", options.cacheFolder, outcome->cacheError))
            options.cacheFolder.clear();
        // The walk counts commits; the later stages versions of files.
        options.status = [&control](HistoryStage stage, const std::string&) {
            control.unit = stage == HistoryStage::walk ? JobUnit::commits : JobUnit::files;
        };
        outcome->ran = runHistory(folder, range, sources, options, outcome->result, outcome->error);
        if (outcome->ran && !outcome->result.figures.cacheError.empty())
            outcome->cacheError = outcome->result.figures.cacheError;
    };
    const std::string asked = "リポジトリ \"" + utf8Bytes(displayText(folder)) + "\" の範囲 \"" +
                              utf8Bytes(displayText(range)) + "\" の推移を作れません";
    auto done = [this, outcome, title = std::move(title), asked](std::exception_ptr) {
        if (!outcome->ran) throw GuiError(failureText(asked, outcome->error));
        const std::optional<NothingListed> nothing = outcome->result.nothing;
        showResult(std::move(outcome->result), title);
        // As kwelt-count says it: a history of nothing is no history of no change.
        if (nothing) status_->setText(nothingListedText(*nothing) + status_->text());
        // In Japanese first, as the error boxes say it; the core's reason
        // after it in its own words.
        if (!outcome->cacheError.empty())
            status_->setText(status_->text() + QStringLiteral("　") +
                             displayText(failureText(
                                 "キャッシュを使えませんでした（推移はキャッシュなしで作りました）",
                                 outcome->cacheError)));
    };
    startOrRun(startJob, false, std::move(work), std::move(done));
}

QString HistoryPage::chartTitle(const std::string& folder) const {
    // The work tree's name, and the folder below its top when the history is
    // of one ("curl/lib"), whatever the folder was typed as ("." or "../x").
    QString name = QDir::cleanPath(QDir::current().absoluteFilePath(fileNameText(folder)));
    std::string prefix, error;
    if (platform::workTreePrefix(folder, prefix, error) && !prefix.empty()) {
        const qsizetype below = displayText(prefix).count(QLatin1Char('/')) + 1;
        name = name.section(QLatin1Char('/'), -1 - below);
    } else {
        name = name.section(QLatin1Char('/'), -1);
    }
    if (name.isEmpty()) name = QStringLiteral("/");
    // The whole history by the name the list gives it; anything else as git takes it.
    const QString range = range_->findText(range_->currentText().trimmed()) == 0
                              ? kWholeHistory
                              : displayText(rangeText());
    return QStringLiteral("%1　%2　%3ごと").arg(name, range, period_->currentText());
}

void HistoryPage::showResult(HistoryResult result, const QString& title) {
    stopped_ = result.stopped;
    if (stopped_) {
        // A history stopped on its way has no rows; the one shown before is
        // still right for what it was asked, so it stays.
        status_->setText(model_->result() != nullptr
                             ? QStringLiteral("中止しました（前回の結果を表示しています）")
                             : QStringLiteral("中止しました"));
        return;
    }
    QString note =
        QStringLiteral("%1 行（%2 コミット）").arg(result.rows.size()).arg(result.figures.commits);
    // As kwelt-count says it: what the figures rest on.
    if (!result.shallowEnd.empty())
        note += QStringLiteral("　浅いクローンのため %1 のコミット %2 から数えました")
                    .arg(displayText(localDateText(result.shallowEndTime)),
                         displayText(result.shallowEnd.substr(0, 10)));
    if (!result.submodules.empty()) {
        QStringList names;
        for (const std::string& path : result.submodules) names << displayText(path);
        note += QStringLiteral("　サブモジュールを除外: %1").arg(names.join(QStringLiteral("、")));
    }
    if (result.merges) note += QStringLiteral("　マージは最初の親をたどりました");
    if (result.renamesLimited)
        note += QStringLiteral("　一部の期間では内容が同じファイルだけを移動としました");
    if (!result.replacementsNotFollowed.empty())
        note += QStringLiteral("　置き換え（git replace、grafts）はたどっていません");
    if (!result.unreadable.empty())
        note += QStringLiteral("　読めないファイル %1 件を空として数えました")
                    .arg(result.unreadable.size());
    if (result.figures.commitsFromCache > 0)
        note += QStringLiteral("　キャッシュから %1 コミット").arg(result.figures.commitsFromCache);
    status_->setText(note);
    shownTitle_ = title;
    if (!result.rows.empty()) {
        // The dates of the first and the last row, as the table gives them.
        // The day alone: the text before the time.
        const QString first =
            displayText(localDateText(result.rows.front().time)).section(QLatin1Char(' '), 0, 0);
        const QString last =
            displayText(localDateText(result.rows.back().time)).section(QLatin1Char(' '), 0, 0);
        shownTitle_ += first == last ? QStringLiteral("（%1）").arg(first)
                                     : QStringLiteral("（%1〜%2）").arg(first, last);
    }
    drawChart(result);
    model_->setResult(std::move(result));
    const bool shown = model_->result() != nullptr;
    saveButton_->setEnabled(shown);
    saveChartButton_->setEnabled(shown);
    if (shown) {
        for (int c = 0; c < kHistoryColumns; ++c) {
            grid_->resizeColumnToContents(c);
            if (grid_->columnWidth(c) < 48) grid_->setColumnWidth(c, 48);
        }
    }
    // Brings the page forward in the tab widget that holds it.
    for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            tabs->setCurrentWidget(this);
            break;
        }
}

void HistoryPage::drawChart(const HistoryResult& result) {
    chart_->removeAllSeries();
    for (QAbstractAxis* axis : chart_->axes()) {
        chart_->removeAxis(axis);
        delete axis;
    }
    // The chart names what it shows, so a saved picture still says it.
    chart_->setTitle(result.rows.empty() ? QString() : shownTitle_);
    auto* time = new QDateTimeAxis;
    time->setFormat(kMonthFormat);
    time->setTitleText(QStringLiteral("時期"));
    auto* lines = new QValueAxis;
    lines->setTitleText(QStringLiteral("行数"));
    lines->setLabelFormat(QStringLiteral("%d"));
    // Qt cut the counts to "..." on a page of the window's height; whole
    // numbers are what the chart is read by.
    lines->setTruncateLabels(false);
    time->setTruncateLabels(false);
    chart_->addAxis(time, Qt::AlignBottom);
    chart_->addAxis(lines, Qt::AlignLeft);
    if (result.rows.empty()) {
        const QDateTime now = QDateTime::currentDateTime();
        time->setRange(now.addMonths(-1), now);
        lines->setRange(0, 100);
        return;
    }
    for (int k = 0; k < 5; ++k) {
        const int column = kHistoryFirstCountColumn + k;
        auto* series = new QLineSeries;
        series->setName(displayText(historyColumnHeader(column)));
        for (const HistoryRow& row : result.rows)
            series->append(static_cast<double>(row.time) * 1000.0,
                           static_cast<double>(historyCountOf(row, column)));
        // A few points are drawn as dots, so that a single period shows.
        series->setPointsVisible(result.rows.size() <= 40);
        chart_->addSeries(series);
        series->attachAxis(time);
        series->attachAxis(lines);
    }
    // A click on a class in the legend hides its line (its entry stays,
    // faded) or shows it again, and the count axis fits the lines left: the
    // total alone shows its growth, which the blank lines' scale flattens.
    for (QLegendMarker* marker : chart_->legend()->markers()) {
        connect(marker, &QLegendMarker::clicked, this, [this, marker] {
            QAbstractSeries* series = marker->series();
            series->setVisible(!series->isVisible());
            marker->setVisible(true);
            QColor label = marker->labelBrush().color();
            label.setAlphaF(series->isVisible() ? 1.0f : 0.4f);
            marker->setLabelBrush(label);
            fitCountAxis();
        });
    }
    QDateTime first = QDateTime::fromSecsSinceEpoch(result.rows.front().time);
    QDateTime last = QDateTime::fromSecsSinceEpoch(result.rows.back().time);
    if (first == last) {
        first = first.addDays(-15);
        last = last.addDays(15);
    }
    time->setRange(first, last);
    // Months label a history of months; a shorter one needs its days, and
    // one of a day or two its hours, or every label would read the same.
    const qint64 span = first.secsTo(last);
    time->setFormat(span > 60 * kDay  ? kMonthFormat
                    : span > 2 * kDay ? QStringLiteral("yyyy/MM/dd")
                                      : QStringLiteral("MM/dd HH:mm"));
    // Few enough labels to be read whole on a page of the window's width.
    time->setTickCount(std::clamp(static_cast<int>(result.rows.size()), 2, 6));
    fitCountAxis();
}

void HistoryPage::fitCountAxis() {
    auto* counts = qobject_cast<QValueAxis*>(chart_->axes(Qt::Vertical).value(0));
    if (counts == nullptr || chart_->series().isEmpty()) return;
    double least = std::numeric_limits<double>::max();
    double most = 0;
    bool any = false;
    for (QAbstractSeries* s : chart_->series()) {
        const auto* line = qobject_cast<QLineSeries*>(s);
        if (line == nullptr || !line->isVisible()) continue;
        for (const QPointF& point : line->points()) {
            least = std::min(least, point.y());
            most = std::max(most, point.y());
            any = true;
        }
    }
    // From 0 as the box asks, or from the least count shown to the most: a
    // growth of a few percent is then seen as one.
    if (!any || fromZero_->isChecked()) least = 0;
    if (most <= least) {
        // One value throughout: a band around it, never below 0.
        const double band = std::max(1.0, most * 0.05);
        least = std::max(0.0, least - band);
        most += band;
    }
    counts->setRange(least, most);
    counts->applyNiceNumbers();
}

void HistoryPage::saveTable() {
    const HistoryResult* result = model_->result();
    if (result == nullptr) return;
    QStringList filters;
    for (const SaveChoice& c : saveChoices()) filters << displayText(c.filter);
    QString filter = lastSaveFilter_;  // the type chosen last
    const QString chosen = chooseSaveFile(filters, &filter);
    if (chosen.isEmpty()) return;
    const std::string path = fileNameBytes(chosen);
    const SaveChoice choice = saveChoiceForName(path, utf8Bytes(filter));
    const QString saved = choice.filter.empty() ? filter : displayText(choice.filter);
    // Written whole or not at all, off the window's thread, as the other
    // tables' saves.
    startSave(
        startJob, path,
        [result, path, choice](const std::atomic<bool>& stop, std::string& error) {
            return saveOutput(path, *choice.format, *result, choice.options, &error, &stop);
        },
        [path](const std::string& error) { return saveFailureReason(error, path); },
        [this, saved] { lastSaveFilter_ = saved; });
}

// What a chart save says when the chart gives no picture to write.
constexpr const char* kNoImage = "画像を作れません";

void HistoryPage::saveChart() {
    if (model_->result() == nullptr) return;
    QString filter;
    const QString chosen = chooseChartFile({kPngFilter, kSvgFilter}, &filter);
    if (chosen.isEmpty()) return;
    // A name's suffix says what it holds; without one the filter does.
    const bool svg =
        chosen.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive) ||
        (!chosen.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) && filter == kSvgFilter);
    // The chart as it is shown, at its size on the page. The drawing is the
    // widgets' own and so stays on the window's thread; the PNG's encoding
    // (QImage is safe on any thread) and the writing go to the job.
    QByteArray svgBytes;
    QImage image;
    const QSize size = chartView_->size();
    if (size.isEmpty()) {
        // A page never shown has no chart to picture.
    } else if (svg) {
        QBuffer buffer(&svgBytes);
        buffer.open(QIODevice::WriteOnly);
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        generator.setSize(size);
        generator.setViewBox(QRect(QPoint(0, 0), size));
        generator.setTitle(QStringLiteral("推移"));
        {
            QPainter painter(&generator);
            chartView_->QWidget::render(&painter);
        }
        buffer.close();
        // The font database is asked here, on the window's thread.
        svgBytes = withFallbackFamilies(svgBytes);
    } else {
        image = QImage(size, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        chartView_->QWidget::render(&painter);
    }
    const std::string path = fileNameBytes(chosen);
    // Written whole or not at all: the bytes are made first, then put in place.
    startSave(
        startJob, path,
        [svg, svgBytes, image, path](const std::atomic<bool>& stop, std::string& error) {
            QByteArray bytes = svgBytes;
            if (!svg && !image.isNull()) {
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::WriteOnly);
                image.save(&buffer, "PNG");
            }
            if (bytes.isEmpty()) {
                error = kNoImage;
                return false;
            }
            platform::OutputFile out;
            out.stopWhen(&stop);
            const bool ok = out.open(path) &&
                            out.write(std::string_view(bytes.constData(),
                                                       static_cast<std::size_t>(bytes.size()))) &&
                            out.commit();
            if (!ok) error = out.error();
            return ok;
        },
        [path](const std::string& error) {
            return error == kNoImage ? error : saveFailureReason(error, path);
        },
        nullptr);
}

HistoryPage* addHistoryPage(QTabWidget* pages, std::function<Sources()> choice,
                            JobStarter startJob) {
    auto* page = new HistoryPage(std::move(choice));
    page->startJob = std::move(startJob);
    pages->addTab(page, QStringLiteral("推移"));
    return page;
}

}  // namespace kwelt
