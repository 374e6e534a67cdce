/*
 * Shows the result table with sortable columns fitted to their content, and copies its rows or
 * opens the files behind them. A header click sorts through the model; a model reset takes the
 * sort arrow away and fits the columns anew. The path column takes the width the others leave
 * until the user sizes it by hand, and fitting_ tells the view's own resizes from the user's.
 * Copying works on the selected rows but opening on the current one, so a double click and the
 * context menu set the current row first.
 */
#include "app/ResultView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

#include "analysis/tsv.h"
#include "app/Application.h"
#include "app/FileDrop.h"
#include "app/qt_bytes.h"

namespace kwelt {

namespace {

constexpr int kPathColumn = static_cast<int>(Column::fileName);
// The path column never gets narrower than this, however wide the others.
constexpr int kLeastPathWidth = 120;

// The folder that holds `path`: everything before its last separator ("/"
// for a file right below the root).
std::string containingFolder(const std::string& path) {
    // "src/a.cpp" gives "src", "/usr//a.cpp" gives "/usr", "/a.cpp" gives "/", and a bare "a.cpp"
    // gives ".".
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    std::size_t end = slash;
    while (end > 0 && path[end - 1] == '/') --end;
    return end == 0 ? std::string("/") : path.substr(0, end);
}

// Paths shortened so that the file name stays whole.
class PathDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() != kPathColumn) return;
        const QWidget* widget = option->widget;
        const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        // Shortened to the cell's width less the margin on both sides, so that the text already
        // fits when the style draws it.
        option->text =
            elidePath(option->text, option->fontMetrics, option->rect.width() - 2 * margin);
    }
};

void openWithDesktop(const std::string& path, const char* what) {
    if (!QDesktopServices::openUrl(localFileUrl(path)))
        throw GuiError(std::string(what) + " \"" + utf8Bytes(displayText(path)) +
                       "\" を開けません");
}

}  // namespace

QString elidePath(const QString& path, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(path) <= width) return path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash > 0) {
        // The name keeps its leading slash, so folder + name joins without another one. Only the
        // folder part is shortened, to the room the name leaves.
        const QString name = path.mid(slash);
        const int room = width - metrics.horizontalAdvance(name);
        const QString folder =
            room > 0 ? metrics.elidedText(path.left(slash), Qt::ElideMiddle, room) : QString();
        if (!folder.isEmpty()) return folder + name;
    }
    // Reached when there is no folder part or no room for one beside the name; the name itself may
    // be cut then.
    return metrics.elidedText(path, Qt::ElideMiddle, width);
}

ResultView::ResultView(ResultTableModel* model, const std::vector<int>& columnWidths,
                       QWidget* parent)
    : StringGrid(model, columnWidths, parent), cells_(model), leastWidths_(columnWidths) {
    // Columns the caller gave no width for get at least 32, and fitColumns() can index every
    // column.
    leastWidths_.resize(kResultColumns, 32);
    setColumnSizing(true);
    // A long path shortens in the middle, so its file name stays in sight.
    setTextElideMode(Qt::ElideMiddle);
    setItemDelegate(new PathDelegate(this));

    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Section -1 means that no column shows the arrow, which stands for run order.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    connect(header, &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order) {
                if (column >= 0) cells_->sort(column, order);
            });
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int) {
        // resizeSection() emits this signal too. Without the test, the view's own fitting would
        // count as sizing by hand and end the path column's automatic width.
        if (fitting_) return;
        if (column == kPathColumn)
            pathTakesRest_ = false;  // sized by hand: it keeps that width
        else
            fitPathColumn();
    });
    // A new table (a run or a clearing) starts in run order with fitted columns.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        QHeaderView* h = horizontalHeader();
        const QSignalBlocker quiet(h);
        h->setSortIndicator(-1, Qt::AscendingOrder);
        // A path width set by hand lasts only until the next table.
        pathTakesRest_ = true;
        fitColumns();
    });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        guarded([&] {
            // openCurrentFile() goes by the current index, so the row clicked must become it
            // first.
            setCurrentIndex(index);
            openCurrentFile();
        });
    });

    ContextMenu = new QMenu(this);
    ContextMenu->setObjectName(QStringLiteral("ResultMenu"));
    CopyCommand = ContextMenu->addAction(QStringLiteral("コピー(&C)"));
    CopyCommand->setObjectName(QStringLiteral("CopyCommand"));
    CopyCommand->setShortcut(QKeySequence::Copy);
    CopyCommand->setShortcutContext(Qt::WidgetShortcut);  // shown; the key is handled below
    OpenCommand = ContextMenu->addAction(QStringLiteral("開く(&O)"));
    OpenCommand->setObjectName(QStringLiteral("OpenCommand"));
    OpenFolderCommand = ContextMenu->addAction(QStringLiteral("フォルダを開く(&F)"));
    OpenFolderCommand->setObjectName(QStringLiteral("OpenFolderCommand"));
    connect(CopyCommand, &QAction::triggered, this,
            [this] { guarded([this] { copySelection(); }); });
    connect(OpenCommand, &QAction::triggered, this,
            [this] { guarded([this] { openCurrentFile(); }); });
    connect(OpenFolderCommand, &QAction::triggered, this,
            [this] { guarded([this] { openCurrentFolder(); }); });

    fitColumns();
}

// ---- columns --------------------------------------------------------------------

int ResultView::numberWidth(int column) const {
    const ResultTable* table = cells_->table();
    if (table == nullptr) return 0;
    // The widest number of a column is the longest: counts are never
    // negative, so the totals row holds the longest count text, and "No."
    // runs up to the number of files. Sized by the widest digit (and the
    // separators a count is shown with), a number of that many digits always
    // fits, whichever digits it has; no row is walked.
    const std::size_t totals = table->rowCount() - 1;
    // After 3 files rowCount() is 5, so the totals are on grid row 4, which is model row 3. "No."
    // is measured from the file count instead, as the totals row doesn't hold its largest number.
    const QString widest =
        column == static_cast<int>(Column::no)
            ? displayText(numberText(static_cast<std::int64_t>(table->fileCount())))
            : cells_->data(cells_->index(static_cast<int>(totals) - 1, column), Qt::DisplayRole)
                  .toString();
    const QFontMetrics metrics = fontMetrics();
    int widestDigit = 0;
    for (char d = '0'; d <= '9'; ++d)
        widestDigit = std::max(widestDigit, metrics.horizontalAdvance(QLatin1Char(d)));
    int text = 0;
    // "12,345" is measured as five times the widest digit plus the comma's own width.
    for (const QChar c : widest) text += c.isDigit() ? widestDigit : metrics.horizontalAdvance(c);
    const int textMargin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    return text + 2 * textMargin + 2;
}

void ResultView::fitColumns() {
    QHeaderView* header = horizontalHeader();
    // Room for the sort arrow beside the header text.
    const int arrow = style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) +
                      style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    fitting_ = true;
    for (int c = 0; c < kResultColumns; ++c) {
        if (c == kPathColumn) continue;
        // The widest of three needs wins: the width asked for, the header text with its arrow, and
        // the longest number. numberWidth() is 0 for an empty table, so the other two decide then.
        const int width = std::max(
            {leastWidths_[static_cast<std::size_t>(c)], headerWidth(c) + arrow, numberWidth(c)});
        header->resizeSection(c, width);
    }
    fitting_ = false;
    // Last, because it takes what is left once the other columns have their widths.
    fitPathColumn();
}

void ResultView::fitPathColumn() {
    if (!pathTakesRest_) return;
    QHeaderView* header = horizontalHeader();
    int others = 0;
    for (int c = 0; c < header->count(); ++c)
        if (c != kPathColumn) others += header->sectionSize(c);
    // With a viewport of 800 and the others at 500, the path gets 300; with the others at 720,
    // only 80 are left and it gets 120, so the columns together are wider than the view.
    const int rest = viewport()->width() - others;
    fitting_ = true;
    header->resizeSection(kPathColumn, std::max(kLeastPathWidth, rest));
    fitting_ = false;
}

bool ResultView::viewportEvent(QEvent* event) {
    const bool handled = StringGrid::viewportEvent(event);
    // The viewport also changes width when a vertical scroll bar comes or goes, so the fit hangs
    // on its resize and not on the window's.
    if (event->type() == QEvent::Resize) fitPathColumn();
    return handled;
}

// ---- using the rows ----------------------------------------------------------------

std::vector<int> ResultView::selectedGridRows() const {
    std::vector<int> rows;
    if (selectionModel() != nullptr)
        for (const QModelIndex& index : selectionModel()->selectedRows())
            rows.push_back(index.row() + 1);
    // selectedRows() promises no order; sorted, the rows are copied from top to bottom as shown.
    std::sort(rows.begin(), rows.end());
    // Without a selection the current row stands in, so copying still has something to work on.
    if (rows.empty() && currentIndex().isValid()) rows.push_back(currentIndex().row() + 1);
    return rows;
}

void ResultView::copySelection() {
    const ResultTable* table = cells_->table();
    if (table == nullptr) return;
    std::vector<std::size_t> rows;
    for (int row : selectedGridRows()) rows.push_back(static_cast<std::size_t>(row));
    // Nothing to copy leaves the clipboard as it was.
    if (rows.empty()) return;
    QGuiApplication::clipboard()->setText(displayText(tsvText(*table, rows)));
}

void ResultView::openCurrentFile() {
    if (!currentIndex().isValid()) return;
    // The totals row has no path, so opening it does nothing.
    if (const std::optional<std::string> path = cells_->filePath(currentIndex().row() + 1))
        openWithDesktop(*path, "ファイル");
}

void ResultView::openCurrentFolder() {
    if (!currentIndex().isValid()) return;
    if (const std::optional<std::string> path = cells_->filePath(currentIndex().row() + 1))
        openWithDesktop(containingFolder(*path), "フォルダ");
}

void ResultView::keyPressEvent(QKeyEvent* event) {
    // Taken before the base class sees it, as Qt's item views answer the copy key with the current
    // cell's text alone.
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    // Return with a modifier held is left to StringGrid.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        openCurrentFile();
        event->accept();
        return;
    }
    StringGrid::keyPressEvent(event);
}

void ResultView::contextMenuEvent(QContextMenuEvent* event) {
    // The row under the pointer becomes the one the commands work on, unless
    // it is part of a selection already.
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid()) {
        // A right click inside a selection of several rows keeps it whole, so that "コピー" still
        // copies them all.
        if (!selectionModel()->isRowSelected(index.row(), QModelIndex()))
            selectionModel()->select(
                index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // NoUpdate moves the current row without touching the selection just kept or made.
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
    // False on the totals row and in an empty table, where both open commands are greyed out.
    const bool onFile =
        currentIndex().isValid() && cells_->filePath(currentIndex().row() + 1).has_value();
    CopyCommand->setEnabled(cells_->table() != nullptr && !selectedGridRows().empty());
    OpenCommand->setEnabled(onFile);
    OpenFolderCommand->setEnabled(onFile);
    // popup() returns at once; the chosen command arrives later through its triggered signal and
    // reads the current row and the selection at that time.
    ContextMenu->popup(event->globalPos());
    event->accept();
}

}  // namespace kwelt
