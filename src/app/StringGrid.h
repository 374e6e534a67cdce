// A grid of text cells with one fixed header row and one fixed first column,
// as the main window's folder target table uses it. Row 0 is the header
// (shown in the view's header, so it stays in place while the rows scroll);
// rows 1.. are the data rows. Cells hold bytes and are decoded only for display.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QTableView>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kwelt {

// A count as the grids show it: with thousands separators ("195,688").
QString groupedNumber(std::int64_t value);

// What every grid of the window shares: grid row 0 is shown as the view's
// header, the first column is drawn like the header, and the cells are bytes
// decoded only for display. A grid says how many rows and columns it has and
// what text a cell holds.
class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    virtual int colCount() const = 0;
    virtual int gridRowCount() const = 0;  // header row included
    virtual std::string cellText(int col, int row) const = 0;
    // The count a cell holds, shown with thousands separators; nothing for
    // texts, empty cells and ordinals ("No."), which show as their text.
    // Only the display groups: cellText, copies and saves keep plain digits.
    virtual std::optional<std::int64_t> cellCount(int col, int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
};

class StringGridModel : public GridModel {
    Q_OBJECT
public:
    StringGridModel(int colCount, int rowCount, QObject* parent = nullptr);

    int colCount() const override { return cols_; }
    int gridRowCount() const override { return rows_; }
    // At least 2 (the header and one row), as a grid with a fixed row keeps.
    void setGridRowCount(int rows);

    const std::string& cell(int col, int row) const;
    std::string cellText(int col, int row) const override { return cell(col, row); }
    void setCell(int col, int row, std::string_view text);

private:
    std::size_t at(int col, int row) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) +
               static_cast<std::size_t>(col);
    }

    int cols_;
    int rows_;
    std::vector<std::string> cells_;
};

class StringGrid : public QTableView {
    Q_OBJECT
public:
    // A grid over `model` (owned by the caller or parented to the view),
    // with the given column widths; whole rows selected, ranges allowed,
    // no editing.
    StringGrid(QAbstractItemModel* model, const std::vector<int>& columnWidths,
               QWidget* parent = nullptr);

    // Whether the user may drag column borders.
    void setColumnSizing(bool allowed);

    // The current grid row (1 for the first data row); 1 when none is current.
    int row() const;
    void setRow(int gridRow);

signals:
    // Before the grid's own handling of a key.
    void keyDown(int key, Qt::KeyboardModifiers modifiers);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The width a column needs to show its header text whole.
    int headerWidth(int column) const;

private:
    void widenForHeaders(int first, int last);
};

}  // namespace kwelt
