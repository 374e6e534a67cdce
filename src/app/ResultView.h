// The result grid: the result table shown so that nothing is cut off, sorted
// by a click on a header, copied to the clipboard, and each file opened in
// the desktop's default program.
#pragma once

#include <QAction>
#include <QMenu>

#include <vector>

#include "app/ResultTable.h"
#include "app/StringGrid.h"

namespace kwelt {

// `path` as it fits in `width` pixels: whole when it fits; otherwise its
// folder part shortened in the middle and the file name kept whole
// ("/home/u/…/src/main.c"); only a name too long by itself is cut too.
QString elidePath(const QString& path, const QFontMetrics& metrics, int width);

class ResultView : public StringGrid {
    Q_OBJECT
public:
    // `columnWidths` are the least widths of the columns.
    ResultView(ResultTableModel* model, const std::vector<int>& columnWidths,
               QWidget* parent = nullptr);

    ResultTableModel* cells() const { return cells_; }

    // The context menu and its commands.
    QMenu* ContextMenu;
    QAction* CopyCommand;        // "コピー(&C)", Ctrl+C
    QAction* OpenCommand;        // "開く(&O)", Enter or a double click
    QAction* OpenFolderCommand;  // "フォルダを開く(&F)": the folder holding the file

    // The selected rows (the current one when none is selected), header first,
    // as tab-separated text on the clipboard.
    void copySelection();
    // Opens the current row's file, or the folder holding it, with the
    // desktop's default program; rows without a file do nothing. Throws
    // GuiError when the desktop cannot open it.
    void openCurrentFile();
    void openCurrentFolder();

    // Fits the columns to the table shown: "No." and the counts to their
    // widest text (never below their least width), the path to the rest.
    void fitColumns();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    int numberWidth(int column) const;
    void fitPathColumn();
    std::vector<int> selectedGridRows() const;

    ResultTableModel* cells_;
    std::vector<int> leastWidths_;
    bool fitting_ = false;
    // Until the user sizes the path column by hand, it takes the width left.
    bool pathTakesRest_ = true;
};

}  // namespace kwelt
