// The main window Form1: the browsing panel on the left, the toolbar and the
// three information pages on the right, the menu; the remembered folder and
// subfolder option in the start directory's "Kwelt.inf".
#pragma once

#include <QBoxLayout>
#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "analysis/sources.h"
#include "app/BrowseControls.h"
#include "app/Job.h"
#include "app/ResultTable.h"
#include "app/ResultView.h"
#include "app/StringGrid.h"
#include "settings/CMelkInf.h"

namespace kwelt {

// A list box that reports keys before its own handling of them.
class ListBox : public QListWidget {
    Q_OBJECT
public:
    // Items of `itemHeight` pixels.
    ListBox(int itemHeight, QWidget* parent = nullptr);
signals:
    void keyDown(int key, Qt::KeyboardModifiers modifiers);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A status bar of fixed-width text panels.
class StatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);
    void addPanel(int width);
    QString panelText(int index) const;
    void setPanelText(int index, const QString& text);
    int panelCount() const { return static_cast<int>(panels_.size()); }
    QLabel* panel(int index) const { return panels_.at(static_cast<std::size_t>(index)); }

private:
    std::vector<QLabel*> panels_;
};

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The browsing panel.
    QFrame* Panel4;
    QSplitter* Splitter2;
    QFrame* Panel1;
    QSplitter* Splitter1;
    QFrame* Panel2;
    DriveComboBox* DriveBox;
    QGroupBox* GroupBox2;
    DirectoryListBox* DirectoryList;
    QFrame* Panel3;
    QPushButton* AddDirectoryButton;
    QGroupBox* GroupBox3;
    QFrame* Panel5;
    QPushButton* AddFileButton;
    QFrame* Panel7;
    QFrame* Panel6;
    FilterComboBox* ExtFilter;
    FileListBox* FileList;
    QSplitter* Splitter3;
    // The work area.
    QFrame* Panel8;
    QSplitter* Splitter4;
    QToolBar* ToolBar1;
    QPushButton* Button1;
    QFrame* ToolButton1;
    QPushButton* Button2;
    QFrame* ToolButton2;
    QCheckBox* SubDirCheck;
    // Below the filter box: what folder targets (and the diff) leave out.
    QWidget* ExcludePanel;
    QLabel* ExcludeLabel;
    QLineEdit* ExcludeEdit;
    QCheckBox* TrackedOnlyCheck;
    QGroupBox* GroupBox1;
    QTabWidget* CheckControl;
    QWidget* DirectorySheet;
    StringGrid* CheckDirectoryList;
    StringGridModel* CheckDirectoryCells;
    QWidget* FileSheet;
    ListBox* CheckFileList;
    QWidget* ResultSheet;
    StatusBar* ResultStatusBar;
    ResultView* ResultGrid;
    ResultTableModel* ResultCells;
    // The menu.
    QMenuBar* MainMenu1;
    QMenu* F1;
    QAction* ListClear;
    QAction* ResultClear;
    QAction* N2;
    QAction* ResultSave;
    QAction* N5;
    QAction* CloseButton;
    QAction* VersionInfo;
    // Ctrl+L: a small box to type the folder the browsing panel moves to.
    QAction* GoToFolder;
    // The CSV save dialog; made when it is first needed, then kept.
    QFileDialog* SaveDialog1 = nullptr;
    // Shows the prepared save dialog and tells whether the user chose a file
    // (then selectedFiles() names it). The window runs the dialog modally; a
    // test puts its own answer here instead of driving a modal loop.
    std::function<bool(QFileDialog& dialog)> askSaveDialog;

    // Files counted at once in a run; 0: one per core.
    unsigned runJobs = 0;

    std::int32_t folderCount = 0;
    CMelkInf inf;
    std::string settingsPath;  // fixed at creation: the start directory's Kwelt.inf

    // Table headers, the settings path, and the remembered settings applied.
    // A folder that cannot be entered ends it with an error.
    void FormCreate();
    // Writes both settings and saves the file; results are not looked at.
    void FormClose();
    void CloseButtonClick();
    void VersionInfoClick();

    void AddDirectoryButtonClick();
    void AddFileButtonClick();
    void FileListMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint at);
    void CheckDirectoryListKeyDown(int key, Qt::KeyboardModifiers shift);
    void CheckFileListKeyDown(int key, Qt::KeyboardModifiers shift);
    void ListClearClick();
    void RenumberFolderRows();
    // Folders dropped on the folder target table become targets with the
    // filter box's mask; files dropped on the file target list are added.
    // Either way as the arrow buttons add them: duplicates are skipped.
    void CheckDirectoryListDragDrop(const std::vector<std::string>& paths);
    void CheckFileListDragDrop(const std::vector<std::string>& paths);
    // Asks for a folder and moves the browsing panel there; a folder that
    // cannot be entered is an error, and then nothing changes.
    void GoToFolderClick();
    void Button1Click();
    void Button2Click();
    void ResultClearClick();
    void ResultSaveClick();

    // The folder targets with the subfolder, exclusion and tracked-files
    // choices, as the folder run and the diff take them.
    Sources folderSources() const;
    std::vector<std::string> exclusionGlobs() const;
    // A count or a diff is running on its thread (the progress window is up).
    bool jobRunning() const;
    JobRunner* jobRunner() const { return jobs_; }
    // Runs `work` off the window's thread behind the progress window with its
    // "中止"; `done` follows on the window's thread (its throws become the
    // error box). False when a job is running already.
    bool startJob(bool collecting, std::function<void(JobControl&)> work,
                  std::function<void(std::exception_ptr)> done);

    // The desktop session is ending: save as a close would. Once the window
    // has closed, the settings are already saved and this does nothing.
    void SessionEnding();

protected:
    void closeEvent(QCloseEvent* event) override;
    // The window's place and size are its outer bounds, frame included;
    // the frame's size is known only once the desktop has framed the window.
    bool event(QEvent* event) override;

private:
    // The building steps of the constructor, in the order they run.
    void buildBrowsingPanel();
    void buildFolderChooser();  // drive box, folder list and its arrow button
    void buildFileChooser();    // filter box, file list and its arrow button
    void buildFolderChoices(QWidget* parent, QBoxLayout* into);  // below the filter box
    void buildWorkArea();
    void buildToolBar();
    void buildFolderTargetPage();
    void buildFileTargetPage();
    void buildResultPage();
    void buildMenu();
    void chainBrowsingControls();  // and opens the start directory
    void connectHandlers();

    // The run both analysis buttons share; `folders` picks the target list.
    void RunTargets(bool folders);
    // The steps of adding one target, shared by the buttons and drops.
    void AddFolderTarget(const std::string& path);
    void AddFileTarget(const std::string& path);
    QFileDialog* saveDialog();

    bool closed_ = false;
    void showProgressWindow(bool collecting);
    // The progress window's stop, or one of the window's own without it.
    std::atomic<bool>& jobStop();
    std::atomic<bool> ownStop_{false};
    JobRunner* jobs_;
    bool outerSized_ = false;
    // What the last successful export chose, proposed again next time.
    QString lastSaveFile_;
    QString lastSaveFilter_;
};

extern TForm1* Form1;

}  // namespace kwelt
