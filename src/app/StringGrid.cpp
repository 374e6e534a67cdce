/*
 * Shows a table of byte strings in a Qt table view whose header is the table's own row 0. The
 * models translate between grid rows, which count the header, and Qt's model rows, which do not:
 * grid row r is model row r - 1. StringGridModel stores the cells and signals each change, and a
 * change in row 0 reaches StringGrid, which widens the column for its new header text. Keys go out
 * through keyDown before the view acts on them, so a handler may change the table first.
 */
#include "app/StringGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QPalette>
#include <QStyle>

#include <algorithm>

#include "app/Application.h"
#include "app/qt_bytes.h"

namespace kwelt {

namespace {
constexpr int kRowHeight = 16;
}

// The locale is fixed, so the grouping does not follow the desktop's settings: 1234567 shows as
// "1,234,567".
QString groupedNumber(std::int64_t value) {
    return QLocale(QLocale::Japanese, QLocale::Japan).toString(static_cast<qlonglong>(value));
}

// ---- GridModel ------------------------------------------------------------------

std::optional<std::int64_t> GridModel::cellCount(int, int) const { return std::nullopt; }

// The table is flat, so an index that names a cell has no children and gives 0. The header is left
// out: 3 grid rows are 2 model rows.
int GridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : gridRowCount() - 1;
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : colCount();
}

// Answers for one data cell; the + 1 steps over the header row. A cell with a count is shown
// grouped, any other as its decoded text.
QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole) {
        if (const std::optional<std::int64_t> count = cellCount(index.column(), index.row() + 1))
            return groupedNumber(*count);
        return displayText(cellText(index.column(), index.row() + 1));
    }
    // Numbers read from the right, so that their places line up.
    if (role == Qt::TextAlignmentRole) {
        // The count is asked for first, so a grouped cell is aligned by what it holds and its
        // plain text need not be examined.
        if (cellCount(index.column(), index.row() + 1))
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        const std::string text = cellText(index.column(), index.row() + 1);
        // Plain digits with at most one leading minus make a number: "12" and "-12" go to the
        // right, while "", "-" and "1.5" stay on the left. The empty test comes first because
        // text[0] is read after it.
        const bool number = !text.empty() &&
                            std::all_of(text.begin() + (text[0] == '-' ? 1 : 0), text.end(),
                                        [](char c) { return c >= '0' && c <= '9'; }) &&
                            text != "-";
        return QVariant::fromValue(number ? Qt::AlignRight | Qt::AlignVCenter
                                          : Qt::AlignLeft | Qt::AlignVCenter);
    }
    // The first column is fixed: drawn like the header.
    if (role == Qt::BackgroundRole && index.column() == 0)
        return QApplication::palette().brush(QPalette::Button);
    return {};
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return displayText(cellText(section, 0));
    // Headers stay on the left even above a column of numbers that is aligned right.
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ---- StringGridModel ------------------------------------------------------------

StringGridModel::StringGridModel(int colCount, int rowCount, QObject* parent)
    : GridModel(parent),
      cols_(colCount),
      rows_(rowCount < 2 ? 2 : rowCount),
      cells_(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_)) {}

// Cells are stored row by row, so adding or cutting rows at the end leaves the remaining cells in
// their places. New rows start out empty, and rows cut off lose their text.
void StringGridModel::setGridRowCount(int rows) {
    if (rows < 2) rows = 2;
    if (rows == rows_) return;
    if (rows > rows_) {
        // Qt wants the range in model rows and before the count changes. Going from 2 grid rows to
        // 4 inserts model rows 1 to 2.
        beginInsertRows(QModelIndex(), rows_ - 1, rows - 2);
        rows_ = rows;
        cells_.resize(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_));
        endInsertRows();
    } else {
        // The mirror case: going from 4 grid rows to 2 removes model rows 1 to 2, the last ones.
        beginRemoveRows(QModelIndex(), rows - 1, rows_ - 2);
        rows_ = rows;
        cells_.resize(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_));
        endRemoveRows();
    }
}

// Outside the table the answer is one shared empty string, static so that the reference stays
// valid. A reference to a real cell holds only until the row count changes.
const std::string& StringGridModel::cell(int col, int row) const {
    static const std::string empty;
    if (col < 0 || col >= cols_ || row < 0 || row >= rows_) return empty;
    return cells_[at(col, row)];
}

// Positions outside the table are ignored, so a row must be made with setGridRowCount before it is
// filled.
void StringGridModel::setCell(int col, int row, std::string_view text) {
    if (col < 0 || col >= cols_ || row < 0 || row >= rows_) return;
    cells_[at(col, row)] = text;
    // Row 0 has no model row; its change is told as a header change, which is also what makes the
    // grid measure the column again.
    if (row == 0)
        emit headerDataChanged(Qt::Horizontal, col, col);
    else
        emit dataChanged(index(row - 1, col), index(row - 1, col));
}

StringGrid::StringGrid(QAbstractItemModel* model, const std::vector<int>& columnWidths,
                       QWidget* parent)
    : QTableView(parent) {
    // The model comes first: the header has no sections to size until it knows the model's
    // columns.
    setModel(model);
    setShowGrid(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Tab moves on to the next control, as in every other part of the window.
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(kRowHeight);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* header = horizontalHeader();
    header->setMinimumSectionSize(8);
    header->setDefaultSectionSize(32);
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    header->setFixedHeight(kRowHeight + 2);
    for (std::size_t i = 0; i < columnWidths.size(); ++i)
        header->resizeSection(static_cast<int>(i), columnWidths[i]);
    header->setStretchLastSection(false);
    setColumnSizing(false);
    connect(model, &QAbstractItemModel::headerDataChanged, this,
            [this](Qt::Orientation orientation, int first, int last) {
                if (orientation == Qt::Horizontal) widenForHeaders(first, last);
            });
    // Headers set before the connection above was made sent no signal to this grid, so they are
    // measured once here.
    widenForHeaders(0, model->columnCount() - 1);
}

void StringGrid::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    // Headers that a model holds from the start are measured again in the
    // font the grid finally gets.
    if (event->type() == QEvent::FontChange && model() != nullptr)
        widenForHeaders(0, model()->columnCount() - 1);
}

// With widths 32, 390 and 106 and a first header that needs 40, the first column grows by 8 and
// the second falls to 382, so the sum stays 528.
void StringGrid::widenForHeaders(int first, int last) {
    // The column widths were chosen for a narrower Japanese font than the
    // ones a Linux desktop has; a header is never cut, so its column grows
    // just enough for it, and the widest column gives the room back so that
    // the table keeps its width.
    QHeaderView* header = horizontalHeader();
    auto needed = [this](int c) { return headerWidth(c); };
    int added = 0;
    for (int c = first; c <= last; ++c) {
        if (header->sectionSize(c) < needed(c)) {
            added += needed(c) - header->sectionSize(c);
            header->resizeSection(c, needed(c));
        }
    }
    // On a tie the leftmost of the widest columns gives the room.
    int widest = 0;
    for (int c = 1; c < header->count(); ++c)
        if (header->sectionSize(c) > header->sectionSize(widest)) widest = c;
    // The giver never goes below what its own header needs; when it has less to spare than was
    // added, the table grows by the difference.
    const int give = std::min(added, header->sectionSize(widest) - needed(widest));
    if (give > 0) header->resizeSection(widest, header->sectionSize(widest) - give);
}

// The text's width in the header's own font, plus the style's margin on both sides and 2 pixels to
// spare.
int StringGrid::headerWidth(int column) const {
    const QHeaderView* header = horizontalHeader();
    const int margins = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 2;
    const QString text = model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    return header->fontMetrics().horizontalAdvance(text) + margins;
}

// This concerns only dragging by the user; resizeSection works in both modes, so the grid can
// still fit its columns when sizing is off.
void StringGrid::setColumnSizing(bool allowed) {
    horizontalHeader()->setSectionResizeMode(allowed ? QHeaderView::Interactive
                                                     : QHeaderView::Fixed);
}

int StringGrid::row() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() + 1 : 1;
}

// Takes a grid row, so 1 is the first data row, and makes its first cell the current one.
void StringGrid::setRow(int gridRow) { setCurrentIndex(model()->index(gridRow - 1, 0)); }

void StringGrid::keyPressEvent(QKeyEvent* event) {
    guarded([&] { emit keyDown(event->key(), event->modifiers()); });
    // Qt's own copy takes the cell as shown; a count goes to the clipboard
    // as its plain digits, as the result grid's copy and every save give it,
    // so that a spreadsheet reads it as a number whatever its locale.
    const auto* grid = qobject_cast<const GridModel*>(model());
    if (event->matches(QKeySequence::Copy) && grid != nullptr && currentIndex().isValid()) {
        QGuiApplication::clipboard()->setText(
            displayText(grid->cellText(currentIndex().column(), currentIndex().row() + 1)));
        // Stopping here keeps the base class from putting the grouped text on the clipboard over
        // the plain one.
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

}  // namespace kwelt
