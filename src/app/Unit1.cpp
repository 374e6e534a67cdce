/*
 * Builds the main window and carries out its commands: folders and files are chosen on the left,
 * and listed, counted and shown in pages on the right. The targets gathered in the folder table
 * and the file list are copied by RunTargets on the window's thread and handed to a job, whose
 * outcome fills the result table; a save then reads that table in a job of its own. All jobs pass
 * through startJob, which lets one run at a time and ties it to the progress window and its stop
 * flag. The controls must be built and linked before FormCreate, which applies the settings to
 * them.
 */
#include "app/Unit1.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdlib>

#include "analysis/CollectFiles.h"
#include "analysis/mask_list.h"
#include "analysis/output_formats.h"
#include "analysis/run.h"
#include "analysis/sources.h"
#include "app/AboutBox.h"
#include "app/Application.h"
#include "app/Artwork.h"
#include "app/DiffPage.h"
#include "app/FileDrop.h"
#include "app/HistoryPage.h"
#include "app/PathBox.h"
#include "app/SaveJob.h"
#include "app/SystemReason.h"
#include "app/Unit2.h"
#include "app/qt_bytes.h"
#include "platform/ascii.h"
#include "platform/file_input.h"
#include "platform/file_system.h"
#include "platform/paths.h"

namespace kwelt {

TForm1* Form1 = nullptr;

namespace {

// The two entries every user knows, then one for the other names C and C++
// sources go by.
constexpr std::string_view kAllCppName = "C/C++ すべて";
// The entries are pairs of a name and its masks, parted by "|". The last name is built from
// kAllCppName because the summary of a run sends the user to that entry by name.
const std::string kFilter =
    "C/C++言語ファイル(*.c;*.cpp;*.h)|*.c;*.cpp;*.h|すべてのファイル (*.*)|*.*|" +
    std::string(kAllCppName) + "(" + std::string(kAllCppMasks) + ")|" + std::string(kAllCppMasks);
// Read in FormCreate and written in FormClose; with a changed key, the values in settings files
// already written would no longer be found.
constexpr char kLatestDirectoryKey[] = "LATEST-DIRECTORY";
constexpr char kSubDirectoryKey[] = "SUB-DIRECTORY-SEARCH";
// The size with the window manager's frame included; event() takes the frame off once it is known.
constexpr int kOuterWidth = 894;
constexpr int kOuterHeight = 604;

QFrame* panel(const char* name, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFrameShape(QFrame::NoFrame);
    return frame;
}

// Panes cannot be dragged shut, so a part of the window is never lost from sight by a slip of the
// mouse.
QSplitter* splitter(const char* name, Qt::Orientation orientation, QWidget* parent) {
    auto* s = new QSplitter(orientation, parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setHandleWidth(3);
    s->setChildrenCollapsible(false);
    return s;
}

// The layout installs itself on `owner`, and a widget takes only one, so call this or row() once
// for each widget.
QVBoxLayout* column(QWidget* owner, int margin = 0) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(0);
    return layout;
}

QHBoxLayout* row(QWidget* owner, int margin = 0) {
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(0);
    return layout;
}

QAction* action(const char* name, const char* text, QObject* parent) {
    auto* a = new QAction(displayText(text), parent);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

// A toolbar separator of a set width.
QFrame* toolSeparator(const char* name, int width, int height) {
    // It is made without a parent; the toolbar takes it over in addWidget.
    auto* line = new QFrame;
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedSize(width, height);
    return line;
}

// Gives list rows a set height whatever the font or style would ask for; the width still comes
// from the base class.
class FixedHeightDelegate : public QStyledItemDelegate {
public:
    FixedHeightDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), h_(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), h_};
    }

private:
    int h_;
};

}  // namespace

// ---- small controls ---------------------------------------------------------

ListBox::ListBox(int itemHeight, QWidget* parent) : QListWidget(parent) {
    // A view does not own its delegate, so the list is made its parent to have it deleted along
    // with the list.
    setItemDelegate(new FixedHeightDelegate(itemHeight, this));
    // Every row has the same height, so the view is spared measuring each item.
    setUniformItemSizes(true);
}

// The signal goes out first, so the list may already have lost an item when the base class handles
// the same key.
void ListBox::keyPressEvent(QKeyEvent* event) {
    guarded([&] { emit keyDown(event->key(), event->modifiers()); });
    QListWidget::keyPressEvent(event);
}

StatusBar::StatusBar(QWidget* parent) : QStatusBar(parent) { setSizeGripEnabled(false); }

// Panels are known by the order they were added in: the first is index 0 and named "Panel0". The
// width is a minimum, so a longer text can widen its panel.
void StatusBar::addPanel(int width) {
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("Panel%1").arg(panels_.size()));
    label->setMinimumWidth(width);
    addWidget(label);
    panels_.push_back(label);
}

QString StatusBar::panelText(int index) const { return panel(index)->text(); }
void StatusBar::setPanelText(int index, const QString& text) { panel(index)->setText(text); }

// ---- TForm1 -----------------------------------------------------------------

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent),
      askSaveDialog([](QFileDialog& dialog) { return dialog.exec() == QDialog::Accepted; }) {
    setUpWindow(this, QStringLiteral("Form1"), QStringLiteral("Kwelt-Strandel-"));
    // Made before the pages, since buildMenu hands them callbacks that start jobs through it.
    jobs_ = new JobRunner(this);
    move(120, 101);
    resize(kOuterWidth, kOuterHeight);  // until the frame is known

    // The browsing panel on the left, the work area on the right.
    Splitter3 = splitter("Splitter3", Qt::Horizontal, this);
    setCentralWidget(Splitter3);
    buildBrowsingPanel();
    buildWorkArea();
    Splitter3->addWidget(Panel4);
    Splitter3->addWidget(Panel8);
    // When the window is resized, the work area takes the change and the browsing panel keeps its
    // width.
    Splitter3->setStretchFactor(0, 0);
    Splitter3->setStretchFactor(1, 1);
    // The parts add up to the outer width: 286 on the left, 3 for the handle and 605 on the right.
    Splitter3->setSizes({286, 894 - 286 - 3});

    // Comes after both halves are built: it adds pages to CheckControl and hands out callbacks
    // that read the filter box and the folder list.
    buildMenu();
    chainBrowsingControls();
    connectHandlers();

    // Runs last, because applying the saved folder needs the browsing controls already linked to
    // one another.
    guarded([this] { FormCreate(); });
}

void TForm1::buildBrowsingPanel() {
    Panel4 = panel("Panel4", Splitter3);
    Splitter2 = splitter("Splitter2", Qt::Vertical, Panel4);
    column(Panel4)->addWidget(Splitter2);
    buildFolderChooser();
    buildFileChooser();
    // These calls settle which pane is on top; the stretch factors and sizes below go by that
    // order.
    Splitter2->addWidget(Panel1);
    Splitter2->addWidget(GroupBox3);
    Splitter2->setStretchFactor(0, 0);
    Splitter2->setStretchFactor(1, 1);
    Splitter2->setSizes({208, 360});
}

void TForm1::buildFolderChooser() {
    Panel1 = panel("Panel1", Splitter2);
    Splitter1 = splitter("Splitter1", Qt::Vertical, Panel1);
    // The splitter fills Panel1 through a layout, while DriveBox below is placed by hand and keeps
    // its size when the panel is widened.
    column(Panel1)->addWidget(Splitter1);
    Panel2 = panel("Panel2", Splitter1);
    Panel2->setMinimumSize(183, 24);
    DriveBox = new DriveComboBox(Panel2);
    DriveBox->setObjectName(QStringLiteral("DriveBox"));
    DriveBox->setAccessibleName(QStringLiteral("ドライブ"));
    DriveBox->setGeometry(3, 3, 273, 18);

    GroupBox2 = new QGroupBox(QStringLiteral("フォルダ"), Splitter1);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setMinimumHeight(128);
    QHBoxLayout* folderRow = row(GroupBox2, 2);
    DirectoryList = new DirectoryListBox(GroupBox2);
    DirectoryList->setObjectName(QStringLiteral("DirectoryList"));
    DirectoryList->setAccessibleName(QStringLiteral("フォルダ"));
    folderRow->addWidget(DirectoryList, 1);
    Panel3 = panel("Panel3", GroupBox2);
    // Holds the button below, which ends at 2 + 24 = 26, and leaves one pixel at the right.
    Panel3->setFixedWidth(27);
    folderRow->addWidget(Panel3);
    AddDirectoryButton = new QPushButton(QStringLiteral("→"), Panel3);
    AddDirectoryButton->setObjectName(QStringLiteral("AddDirectoryButton"));
    AddDirectoryButton->setAccessibleName(QStringLiteral("フォルダを対象に追加"));
    AddDirectoryButton->setGeometry(2, 0, 24, 161);
    Splitter1->addWidget(Panel2);
    Splitter1->addWidget(GroupBox2);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({24, 181});
}

void TForm1::buildFileChooser() {
    GroupBox3 = new QGroupBox(QStringLiteral("ファイル"), Splitter2);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    QHBoxLayout* fileRow = row(GroupBox3, 2);
    Panel7 = panel("Panel7", GroupBox3);
    fileRow->addWidget(Panel7, 1);
    Panel5 = panel("Panel5", GroupBox3);
    Panel5->setFixedWidth(28);
    fileRow->addWidget(Panel5);
    QVBoxLayout* fileButtonColumn = column(Panel5);
    // The margins and the button fill the panel exactly: 1 + 25 + 2 = 28.
    fileButtonColumn->setContentsMargins(1, 0, 2, 0);
    AddFileButton = new QPushButton(QStringLiteral("→"), Panel5);
    AddFileButton->setObjectName(QStringLiteral("AddFileButton"));
    AddFileButton->setAccessibleName(QStringLiteral("ファイルを対象に追加"));
    AddFileButton->setFixedWidth(25);
    // The button keeps its width but stretches down the whole height of the file box.
    AddFileButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    AddFileButton->setMinimumHeight(1);
    fileButtonColumn->addWidget(AddFileButton);

    QVBoxLayout* fileColumn = column(Panel7);
    Panel6 = panel("Panel6", Panel7);
    Panel6->setFixedHeight(19);
    fileColumn->addWidget(Panel6);
    ExtFilter = new FilterComboBox(Panel6);
    ExtFilter->setObjectName(QStringLiteral("ExtFilter"));
    ExtFilter->setAccessibleName(QStringLiteral("ファイルの種類"));
    ExtFilter->setGeometry(0, 0, 249, 19);
    // Adds its panel to the column at this point, which puts the exclusions between the filter box
    // and the file list.
    buildFolderChoices(Panel7, fileColumn);
    FileList = new FileListBox(Panel7);
    FileList->setObjectName(QStringLiteral("FileList"));
    FileList->setAccessibleName(QStringLiteral("ファイル"));
    // The same masks as the first entry of kFilter; the filter box is linked to the list only
    // later, in chainBrowsingControls.
    FileList->setMask("*.c;*.cpp;*.h");
    fileColumn->addWidget(FileList, 1);
}

void TForm1::buildFolderChoices(QWidget* parent, QBoxLayout* into) {
    // What a folder target leaves out, beside its mask: globs of names or
    // relative paths (third_party;build;*_test.c), and all but git's files.
    ExcludePanel = panel("ExcludePanel", parent);
    ExcludePanel->setFixedHeight(40);
    auto* lines = column(ExcludePanel);
    auto* excludeRow = new QHBoxLayout;
    excludeRow->setContentsMargins(0, 1, 0, 0);
    excludeRow->setSpacing(3);
    ExcludeLabel = new QLabel(QStringLiteral("除外(&X):"), ExcludePanel);
    ExcludeLabel->setObjectName(QStringLiteral("ExcludeLabel"));
    ExcludeEdit = new QLineEdit(ExcludePanel);
    ExcludeEdit->setObjectName(QStringLiteral("ExcludeEdit"));
    ExcludeEdit->setAccessibleName(QStringLiteral("除外する名前またはパス"));
    ExcludeEdit->setPlaceholderText(QStringLiteral("third_party;build;*_test.c"));
    ExcludeEdit->setToolTip(QStringLiteral(
        "フォルダ解析と差分解析で除外する名前または相対パス（; 区切り、* と ? 可）"));
    ExcludeEdit->setClearButtonEnabled(true);
    // With the edit as buddy, the label's Alt+X moves the focus into it.
    ExcludeLabel->setBuddy(ExcludeEdit);
    excludeRow->addWidget(ExcludeLabel);
    excludeRow->addWidget(ExcludeEdit, 1);
    lines->addLayout(excludeRow);
    TrackedOnlyCheck = new QCheckBox(QStringLiteral("git 管理下のファイルのみ(&G)"), ExcludePanel);
    TrackedOnlyCheck->setObjectName(QStringLiteral("TrackedOnlyCheck"));
    TrackedOnlyCheck->setToolTip(QStringLiteral(
        "フォルダ解析と差分解析で、git リポジトリが管理しているファイルだけを数えます"));
    lines->addWidget(TrackedOnlyCheck);
    into->addWidget(ExcludePanel);
}

void TForm1::buildWorkArea() {
    // Not made by panel(), since this one has a raised border of its own.
    Panel8 = new QFrame(Splitter3);
    Panel8->setObjectName(QStringLiteral("Panel8"));
    Panel8->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel8->setLineWidth(1);
    Splitter4 = splitter("Splitter4", Qt::Vertical, Panel8);
    column(Panel8, 1)->addWidget(Splitter4);
    buildToolBar();

    GroupBox1 = new QGroupBox(QStringLiteral("情報"), Splitter4);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    CheckControl = new QTabWidget(GroupBox1);
    CheckControl->setObjectName(QStringLiteral("CheckControl"));
    column(GroupBox1, 2)->addWidget(CheckControl);
    Splitter4->addWidget(ToolBar1);
    Splitter4->addWidget(GroupBox1);
    // Spare height goes to the pages below; the toolbar keeps its own.
    Splitter4->setStretchFactor(0, 0);
    Splitter4->setStretchFactor(1, 1);

    // The order of these three calls gives the page numbers used elsewhere: 0 for folders, 1 for
    // files, 2 for results. Further pages are added behind them in buildMenu.
    buildFolderTargetPage();
    buildFileTargetPage();
    buildResultPage();
    CheckControl->setCurrentIndex(0);
}

void TForm1::buildToolBar() {
    ToolBar1 = new QToolBar(Splitter4);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setFixedHeight(25);
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    // This button and the other controls here start without a parent; addWidget gives them to the
    // toolbar.
    Button1 = new QPushButton(QStringLiteral("フォルダを解析"));
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedSize(121, 17);
    ToolBar1->addWidget(Button1);
    ToolButton1 = toolSeparator("ToolButton1", 8, 17);
    ToolBar1->addWidget(ToolButton1);
    Button2 = new QPushButton(QStringLiteral("ファイルを解析"));
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setFixedSize(112, 17);
    ToolBar1->addWidget(Button2);
    ToolButton2 = toolSeparator("ToolButton2", 8, 17);
    ToolBar1->addWidget(ToolButton2);
    SubDirCheck = new QCheckBox(QStringLiteral("サブフォルダも対象"));
    SubDirCheck->setObjectName(QStringLiteral("SubDirCheck"));
    SubDirCheck->setFixedSize(128, 17);
    SubDirCheck->setChecked(false);
    ToolBar1->addWidget(SubDirCheck);
}

void TForm1::buildFolderTargetPage() {
    DirectorySheet = new QWidget;
    DirectorySheet->setObjectName(QStringLiteral("DirectorySheet"));
    // Starts with the header and one blank row, the least a grid keeps. The row count therefore
    // cannot tell an empty table from one with a single target; folderCount does.
    CheckDirectoryCells = new StringGridModel(3, 2, this);
    CheckDirectoryList = new StringGrid(CheckDirectoryCells, {32, 390, 106}, DirectorySheet);
    CheckDirectoryList->setObjectName(QStringLiteral("CheckDirectoryList"));
    CheckDirectoryList->setAccessibleName(QStringLiteral("解析するフォルダの一覧"));
    column(DirectorySheet)->addWidget(CheckDirectoryList);
    CheckControl->addTab(DirectorySheet, QStringLiteral("フォルダ一覧"));
}

void TForm1::buildFileTargetPage() {
    FileSheet = new QWidget;
    FileSheet->setObjectName(QStringLiteral("FileSheet"));
    CheckFileList = new ListBox(12, FileSheet);
    CheckFileList->setObjectName(QStringLiteral("CheckFileList"));
    CheckFileList->setAccessibleName(QStringLiteral("解析するファイルの一覧"));
    // CheckFileListKeyDown relies on this: it removes just the first selected item.
    CheckFileList->setSelectionMode(QAbstractItemView::SingleSelection);
    column(FileSheet)->addWidget(CheckFileList);
    CheckControl->addTab(FileSheet, QStringLiteral("ファイル一覧"));
}

void TForm1::buildResultPage() {
    ResultSheet = new QWidget;
    ResultSheet->setObjectName(QStringLiteral("ResultSheet"));
    QVBoxLayout* resultColumn = column(ResultSheet);
    ResultStatusBar = new StatusBar(ResultSheet);
    ResultStatusBar->setObjectName(QStringLiteral("ResultStatusBar"));
    ResultStatusBar->setFixedHeight(19);
    // Panel 0 names the kind of run and panel 1 holds its summary; RunTargets fills both and
    // ResultClearClick empties them.
    ResultStatusBar->addPanel(50);
    ResultStatusBar->addPanel(50);  // files, lines and time of the last run
    resultColumn->addWidget(ResultStatusBar);
    ResultCells = new ResultTableModel(this);
    ResultGrid = new ResultView(ResultCells, {32, 262, 43, 53, 63, 51, 56}, ResultSheet);
    ResultGrid->setObjectName(QStringLiteral("ResultGrid"));
    ResultGrid->setAccessibleName(QStringLiteral("解析結果"));
    resultColumn->addWidget(ResultGrid, 1);
    CheckControl->addTab(ResultSheet, QStringLiteral("解析結果"));
}

void TForm1::buildMenu() {
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    F1 = MainMenu1->addMenu(QStringLiteral("データ(&D)"));
    F1->setObjectName(QStringLiteral("F1"));
    ListClear = action("ListClear", "解析一覧をクリア(&C)", this);
    ResultClear = action("ResultClear", "解析結果をクリア(&R)", this);
    N2 = action("N2", "", this);
    N2->setSeparator(true);
    ResultSave = action("ResultSave", "解析結果を保存(&S)", this);
    // There is nothing to save yet; a finished run enables the command and clearing the results
    // disables it again.
    ResultSave->setEnabled(false);
    N5 = action("N5", "", this);
    N5->setSeparator(true);
    CloseButton = action("CloseButton", "終了(&Q)", this);
    // The diff command comes behind the save, so that 終了 stays the
    // menu's last item.
    F1->addActions({ListClear, ResultClear, N2, ResultSave});
    F1->addSeparator();
    // The pages after the results read the folder choice below the filter
    // box (with the filter box's masks) and run through the window's jobs.
    auto targets = [this] {
        // Folder targets carry the mask they were added with, so folderSources() sets none for the
        // choice as a whole; these pages get the one now in the filter box.
        Sources choice = folderSources();
        choice.masks = ExtFilter->mask();
        return choice;
    };
    auto jobs = [this](bool collecting, std::function<void(JobControl&)> work,
                       std::function<void(std::exception_ptr)> done) {
        // The answer is passed on, so a page can tell from false that another job was running and
        // its own was not started.
        return startJob(collecting, std::move(work), std::move(done));
    };
    // The diff's question takes its repository from the folder shown, or
    // else from the first folder target.
    addDiffPage(CheckControl, F1, targets, jobs)->shownFolder = [this] {
        // A callback rather than a value, so the question sees the folder shown when it is asked,
        // not the one at start-up.
        return DirectoryList->directory();
    };
    F1->addActions({N5, CloseButton});
    addHistoryPage(CheckControl, targets, jobs);
    VersionInfo = action("VersionInfo", "バージョン情報", this);
    MainMenu1->addAction(VersionInfo);
    GoToFolder = action("GoToFolder", "フォルダへ移動", this);
    GoToFolder->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    GoToFolder->setShortcutContext(Qt::WindowShortcut);
    // This action stands in no menu; the shortcut works because the window itself holds the
    // action.
    addAction(GoToFolder);
}

// Links the drive box, folder list, file list and filter box with one another. The links come
// before the filter and the first folder are set, so that both can take effect across the linked
// controls.
void TForm1::chainBrowsingControls() {
    DriveBox->setDirList(DirectoryList);
    DirectoryList->setDriveBox(DriveBox);
    DirectoryList->setFileList(FileList);
    FileList->setDirList(DirectoryList);
    ExtFilter->setFileList(FileList);
    ExtFilter->setFilter(kFilter);
    // The controls begin in the directory the process was started in.
    try {
        const std::string start = platform::currentDirectory();
        // An empty answer means that the working directory is not known; the root folder then
        // stands in for it.
        DirectoryList->setDirectory(start.empty() ? std::string("/") : start);
    } catch (const GuiError&) {
        try {
            // Reached when the start folder cannot be entered. Should "/" fail as well, the error
            // is dropped, since this runs in the constructor and the window should still open.
            DirectoryList->setDirectory("/");
        } catch (const GuiError&) {
        }
    }
}

void TForm1::connectHandlers() {
    // Ties a signal to a handler without arguments; what the signal carries, such as a button's
    // checked state, is dropped. With the window as context, the connection ends when the window
    // does.
    auto wire = [this](auto* sender, auto signal, void (TForm1::*handler)()) {
        connect(sender, signal, this, [this, handler] { guarded([&] { (this->*handler)(); }); });
    };
    wire(AddDirectoryButton, &QPushButton::clicked, &TForm1::AddDirectoryButtonClick);
    wire(AddFileButton, &QPushButton::clicked, &TForm1::AddFileButtonClick);
    // A double click runs the same command as the button, so it adds every selected file.
    wire(FileList, &FileListBox::dblClick, &TForm1::AddFileButtonClick);
    wire(Button1, &QPushButton::clicked, &TForm1::Button1Click);
    wire(Button2, &QPushButton::clicked, &TForm1::Button2Click);
    wire(ListClear, &QAction::triggered, &TForm1::ListClearClick);
    wire(ResultClear, &QAction::triggered, &TForm1::ResultClearClick);
    wire(ResultSave, &QAction::triggered, &TForm1::ResultSaveClick);
    wire(CloseButton, &QAction::triggered, &TForm1::CloseButtonClick);
    wire(VersionInfo, &QAction::triggered, &TForm1::VersionInfoClick);
    wire(GoToFolder, &QAction::triggered, &TForm1::GoToFolderClick);
    connect(new FileDropTarget(CheckDirectoryList), &FileDropTarget::dropped, this,
            [this](const std::vector<std::string>& paths) { CheckDirectoryListDragDrop(paths); });
    connect(new FileDropTarget(CheckFileList), &FileDropTarget::dropped, this,
            [this](const std::vector<std::string>& paths) { CheckFileListDragDrop(paths); });
    connect(FileList, &FileListBox::mouseDown, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint at) {
                guarded([&] { FileListMouseDown(button, shift, at); });
            });
    connect(
        CheckDirectoryList, &StringGrid::keyDown, this,
        [this](int key, Qt::KeyboardModifiers shift) { CheckDirectoryListKeyDown(key, shift); });
    connect(CheckFileList, &ListBox::keyDown, this,
            [this](int key, Qt::KeyboardModifiers shift) { CheckFileListKeyDown(key, shift); });
    // The end of a desktop session may come without a close of the window.
    connect(qApp, &QGuiApplication::commitDataRequest, this,
            [this] { guarded([this] { FormClose(); }); });
    // Covers a quit that did not pass through closeEvent; after a normal close, SessionEnding
    // finds closed_ set and does nothing.
    connect(qApp, &QCoreApplication::aboutToQuit, this,
            [this] { guarded([this] { SessionEnding(); }); });
}

TForm1::~TForm1() = default;

// Sets the folder table's headers, then brings back the folder and the subfolder choice of the
// last session.
void TForm1::FormCreate() {
    static constexpr const char* kFolderHeaders[] = {"No.", "フォルダ名", "フィルタ"};
    // Setting row 0 signals a header change, so the grid widens its columns for these texts.
    for (int c = 0; c < 3; ++c) CheckDirectoryCells->setCell(c, 0, kFolderHeaders[c]);

    // Browsing changes the working directory later; the settings stay with
    // the directory the program was started in. Without a known working
    // directory there is no settings file to read or write.
    const std::string start = platform::currentDirectory();
    settingsPath = start.empty() ? std::string() : platform::joinPath(start, "Kwelt.inf");

    if (inf.Load(settingsPath.c_str())) {
        char folder[CMelkInf::kTextSize];
        // Without a saved folder, the one set in chainBrowsingControls stays.
        if (inf.GetString(folder, kLatestDirectoryKey)) FileList->ApplyFilePath(folder);
        std::int32_t sub = 0;
        // Only a saved value of 1 ticks the box; a missing key or another number clears it.
        SubDirCheck->setChecked(inf.GetInt(&sub, kSubDirectoryKey) && sub == 1);
    } else {
        // Without settings that can be loaded, browsing begins in the home folder.
        const char* home = std::getenv("HOME");
        FileList->ApplyFilePath(home != nullptr ? home : "");
    }
}

// May run twice, at the end of a session and again at the close; the second call writes the state
// as it then is.
void TForm1::FormClose() {
    inf.SetString(kLatestDirectoryKey, DirectoryList->directory().c_str());
    inf.SetInt(kSubDirectoryKey, SubDirCheck->isChecked() ? 1 : 0);
    inf.Save(settingsPath.c_str());
}

void TForm1::closeEvent(QCloseEvent* event) {
    // A job going on is stopped and waited for (it ends at its next file),
    // so nothing runs on once the window has gone.
    jobs_->abandon(jobStop());
    if (Form2 != nullptr) Form2->hide();
    guarded([this] { FormClose(); });
    // Set before quit(), whose aboutToQuit leads to SessionEnding; with the flag set, the settings
    // are not written a second time.
    closed_ = true;
    event->accept();
    // Closing the main window ends the program, even when another of its
    // windows is still up (the progress window of a run cut short).
    QCoreApplication::quit();
}

// Brings the window to its outer size once. The frame is known only after the window manager has
// put it on, so each show, move or resize looks again until the margins are not all zero.
bool TForm1::event(QEvent* e) {
    const bool handled = QMainWindow::event(e);
    if (!outerSized_ && windowHandle() != nullptr &&
        (e->type() == QEvent::Show || e->type() == QEvent::Move || e->type() == QEvent::Resize)) {
        const QMargins frame = windowHandle()->frameMargins();
        if (!frame.isNull()) {
            // Set before resize(), which brings another resize event back to this method.
            outerSized_ = true;
            // With a frame of 1 pixel left, right and bottom and 28 on top, the inside becomes 892
            // by 575.
            resize(kOuterWidth - frame.left() - frame.right(),
                   kOuterHeight - frame.top() - frame.bottom());
        }
    }
    return handled;
}

void TForm1::SessionEnding() {
    if (!closed_) FormClose();
}

// Goes through closeEvent like the window's own close button, so a running job is stopped and the
// settings are saved.
void TForm1::CloseButtonClick() { close(); }

void TForm1::VersionInfoClick() {
    if (AboutBox != nullptr) AboutBox->exec();
}

// ---- analysis targets ---------------------------------------------------------

void TForm1::AddDirectoryButtonClick() {
    const int selected = DirectoryList->itemIndex();
    // No folder is selected in the list, so there is nothing to add.
    if (selected < 0) return;
    AddFolderTarget(DirectoryList->itemPath(selected));
}

// Adds one row for `path`, with the mask now in the filter box. A folder already listed is not
// added again and its row keeps the mask it has.
void TForm1::AddFolderTarget(const std::string& path) {
    CheckControl->setCurrentIndex(0);
    for (int r = 1; r <= folderCount; ++r)
        if (CheckDirectoryCells->cell(1, r) == path) return;
    // Room for the header, the old targets and the new one. With no targets this is 2, so the
    // blank row is filled; with 3 it is 5, and the new target goes into row 4.
    CheckDirectoryCells->setGridRowCount(folderCount + 2);
    CheckDirectoryCells->setCell(0, folderCount + 1, numberText(folderCount + 1));
    CheckDirectoryCells->setCell(1, folderCount + 1, path);
    // The mask is copied into the row, so choosing another filter later does not change targets
    // already listed.
    CheckDirectoryCells->setCell(2, folderCount + 1, ExtFilter->mask());
    // Raised last, because the row numbers above are worked out from the old count.
    ++folderCount;
}

void TForm1::AddFileButtonClick() {
    // Goes through the whole list, as several files may be selected; files already among the
    // targets are passed over by AddFileTarget.
    for (int i = 0; i < FileList->count(); ++i) {
        if (!FileList->item(i)->isSelected()) continue;
        // Plain concatenation: a file in "/" gets "//name".
        AddFileTarget(platform::joinPath(FileList->directory(), FileList->itemName(i)));
    }
}

void TForm1::AddFileTarget(const std::string& path) {
    CheckControl->setCurrentIndex(1);
    for (int j = 0; j < CheckFileList->count(); ++j)
        if (platform::equalIgnoringAsciiCase(bytesOf(CheckFileList->item(j)->data(kPathRole)),
                                             path))
            return;
    auto* item = new QListWidgetItem(displayText(path), CheckFileList);
    // The item keeps the path's bytes beside the text shown. Comparing and counting use these
    // bytes, since decoded text need not turn back into the same file name.
    item->setData(kPathRole, byteArray(path));
}

void TForm1::CheckDirectoryListDragDrop(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        // Files dropped here are no folder targets; a file manager may send
        // a folder with a trailing "/", which a folder text never has.
        if (!platform::isFolder(path.c_str())) continue;
        AddFolderTarget(platform::normalizeFolderPath(path, "/"));
    }
}

void TForm1::CheckFileListDragDrop(const std::vector<std::string>& paths) {
    // The counterpart of the folder table's drop: folders are passed over and everything else is
    // added, whatever the filter box says.
    for (const std::string& path : paths)
        if (!platform::isFolder(path.c_str())) AddFileTarget(path);
}

void TForm1::GoToFolderClick() {
    PathBox box(this);
    // The box opens with the folder now shown, so a path nearby needs only a small edit.
    box.setPath(fileNameText(DirectoryList->directory()));
    if (box.exec() != QDialog::Accepted) return;
    std::string path = fileNameBytes(box.path().trimmed());
    if (path.empty()) return;
    // "~" is the home folder, as in a shell.
    if (path == "~" || path.rfind("~/", 0) == 0) {
        // With HOME set to /home/u, "~/src" becomes "/home/u/src" and "~" alone "/home/u". Without
        // HOME the path is tried as typed, and a form like "~name" does not come here at all.
        const char* home = std::getenv("HOME");
        if (home != nullptr && *home != '\0') path = std::string(home) + path.substr(1);
    }
    // Throws, with nothing changed, when the folder cannot be entered.
    FileList->ApplyFilePath(path);
}

void TForm1::FileListMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, QPoint) {
    // A right click is a quick way to select every file before adding them.
    if (button == Qt::RightButton) FileList->selectAll();
}

// Delete takes the current target out by moving the rows below it up by one and then dropping the
// last row.
void TForm1::CheckDirectoryListKeyDown(int key, Qt::KeyboardModifiers) {
    if (key != Qt::Key_Delete) return;
    const int current = CheckDirectoryList->row();
    // row() gives 1 even when nothing is current, so it is the count that keeps a Delete in an
    // empty table from doing anything.
    if (folderCount == 0 || current < 1) return;
    --folderCount;
    const int rows = CheckDirectoryCells->gridRowCount();
    // With 4 targets there are 5 grid rows; deleting row 2 copies rows 3 and 4 into 2 and 3, and
    // the old row 4 is cut off below.
    for (int r = current; r <= rows - 2; ++r)
        for (int c = 0; c < 3; ++c)
            CheckDirectoryCells->setCell(c, r, CheckDirectoryCells->cell(c, r + 1));
    if (folderCount > 0) {
        CheckDirectoryCells->setGridRowCount(rows - 1);
    } else {
        // The last target is gone, but the grid keeps at least one data row, so that row is
        // blanked instead of removed.
        for (int c = 0; c < 3; ++c) CheckDirectoryCells->setCell(c, 1, "");
    }
    // The numbers moved up along with their rows and have to be written again from 1.
    RenumberFolderRows();
}

void TForm1::CheckFileListKeyDown(int key, Qt::KeyboardModifiers) {
    if (key != Qt::Key_Delete) return;
    const QList<QListWidgetItem*> selected = CheckFileList->selectedItems();
    if (CheckFileList->count() == 0 || selected.isEmpty()) return;
    // Deleting a list item also takes it out of its list.
    delete selected.front();
}

void TForm1::ListClearClick() {
    CheckFileList->clear();
    // Cuts the table down to one data row, which is then blanked, since it may still hold the
    // first target.
    CheckDirectoryCells->setGridRowCount(2);
    for (int c = 0; c < 3; ++c) CheckDirectoryCells->setCell(c, 1, "");
    // Must go together with the blanked row: folderSources reads as many rows as this count says.
    folderCount = 0;
}

void TForm1::RenumberFolderRows() {
    for (int r = 1; r <= folderCount; ++r) CheckDirectoryCells->setCell(0, r, numberText(r));
}

// ---- analysis runs and export -------------------------------------------------

namespace {

// Words the status line for three endings: stopped while listing, where no counts exist; stopped
// while counting, with files counted out of files listed; and finished. A time of 1534 ms reads
// "1.53".
QString runSummary(const RunResult& result, std::size_t listed, bool collecting, qint64 ms) {
    const QString seconds = QString::number(static_cast<double>(ms) / 1000.0, 'f', 2);
    if (collecting) return QStringLiteral("ファイルを集める途中で中止　%1 秒").arg(seconds);
    const QString lines = QString::number(result.sums.totalLines);
    if (result.stopped)
        return QStringLiteral("%1 / %2 ファイルで中止　全行数 %3　%4 秒")
            .arg(result.fileCount())
            .arg(listed)
            .arg(lines, seconds);
    return QStringLiteral("%1 ファイル　全行数 %2　%3 秒")
        .arg(result.fileCount())
        .arg(lines, seconds);
}

}  // namespace

void TForm1::Button1Click() { RunTargets(true); }
void TForm1::Button2Click() { RunTargets(false); }

// Copies the folder targets and the options beside them out of the controls. It must be called on
// the window's thread, and the result can then go to a job.
Sources TForm1::folderSources() const {
    Sources sources;
    sources.folders.recursive = SubDirCheck->isChecked();
    sources.folders.excluded = Exclusions(exclusionGlobs());
    sources.folders.trackedOnly = TrackedOnlyCheck->isChecked();
    // Goes by folderCount, so the blank row of an empty table never becomes a target.
    for (int r = 1; r <= folderCount; ++r)
        sources.items.push_back(Source::of(Source::Kind::folder, CheckDirectoryCells->cell(1, r),
                                           CheckDirectoryCells->cell(2, r)));
    return sources;
}

// An entry of "third_party; build;;" gives the two globs "third_party" and "build".
std::vector<std::string> TForm1::exclusionGlobs() const {
    std::vector<std::string> globs;
    // Globs are separated as masks are: by ";", blanks around them dropped.
    for (const QString& part : ExcludeEdit->text().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString glob = part.trimmed();
        // A part made of blanks is not empty when split and becomes so only by trimming, hence the
        // second test.
        if (!glob.isEmpty()) globs.push_back(fileNameBytes(glob));
    }
    return globs;
}

bool TForm1::jobRunning() const { return jobs_->running(); }

// Does nothing when there is no progress window; a job then runs without one.
void TForm1::showProgressWindow(bool collecting) {
    TForm2* progress = Form2;
    if (progress == nullptr) return;
    progress->startRun();
    if (collecting) progress->showCollecting();
    progress->showOver(this);
}

// The one place that says which flag stops a job: the progress window's when there is one,
// otherwise the window's own. startJob and closeEvent both ask here, so a close reaches the flag
// the running job watches.
std::atomic<bool>& TForm1::jobStop() { return Form2 != nullptr ? Form2->stopFlag() : ownStop_; }

// Starts `work` behind the progress window and calls `done` when it has ended without an
// exception. While another job is running it returns false and calls neither.
bool TForm1::startJob(bool collecting, std::function<void(JobControl&)> work,
                      std::function<void(std::exception_ptr)> done) {
    if (jobs_->running()) return false;
    // Cleared before the start, since a stop left over from an earlier job would end this one at
    // once.
    ownStop_ = false;
    showProgressWindow(collecting);
    TForm2* progress = Form2;
    auto shown = [progress](std::size_t i, std::size_t n, JobUnit unit) {
        // A total of 0 means that nothing can be measured yet, and it must not reach the division
        // below.
        if (progress == nullptr || n == 0) return;
        // Whole percent, rounded down: 3 of 8 files give 37.
        progress->AnalyzeGauge->SetProgress(static_cast<int>(i * 100 / n));
        if (unit == JobUnit::commits)
            progress->showCommits(i, n);
        else
            progress->showFiles(i, n);
    };
    auto finished = [progress, done = std::move(done)](std::exception_ptr failure) {
        // Hidden before anything else, so that it does not stand over the results or an error
        // message.
        if (progress != nullptr) progress->hide();
        guarded([&] {
            // An exception from the job is thrown again here, inside guarded, and `done` is then
            // not called. That is why `done` gets a null pointer and the callers in this class
            // ignore it.
            if (failure) std::rethrow_exception(failure);
            done(nullptr);
        });
    };
    // The progress window is already up by now, so a refused start has to take it down again.
    if (!jobs_->start(&jobStop(), std::move(work), shown, finished)) {
        if (progress != nullptr) progress->hide();
        return false;
    }
    return true;
}

namespace {

// What a count job hands back to the window.
struct CountOutcome {
    // The result of the count; the window's thread reads it only after the job has ended.
    RunResult result;
    std::size_t listed = 0;
    bool stoppedCollecting = false;
    WalkReport walked;
    std::string error;
    bool listedAll = true;
    Exclusions excluded;  // shares the run's record of which globs matched
};

}  // namespace

// Counts the folder targets or the listed files and shows the outcome on the result page. The work
// differs between the two kinds, while the ending is shared and tells them apart by `folders`.
void TForm1::RunTargets(bool folders) {
    // Tested before anything is touched, so that a second click during a run neither switches the
    // page nor starts a clock.
    if (jobs_->running()) return;
    // Shared, because the ending reads it long after this method has returned. It starts here, so
    // the time shown includes reading the folders.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    CheckControl->setCurrentIndex(2);
    // Held by both the work and the ending: the work fills it on the job's side, and the ending
    // reads it once the work is over.
    auto outcome = std::make_shared<CountOutcome>();
    const unsigned jobs = runJobs;
    std::function<void(JobControl&)> work;
    if (folders) {
        // Everything the job needs is taken from the controls here, on the
        // window's thread; the job itself touches no widget.
        Sources sources = folderSources();
        // Copied before the sources move into the job. The copy shares the record of matches, so
        // the ending can ask which globs left nothing out.
        outcome->excluded = sources.folders.excluded;
        work = [outcome, jobs, sources = std::move(sources)](JobControl& control) {
            const RunOptions options = control.poolOptions(jobs);
            // Files are counted while the folders are still being read; the
            // gauge stays at 0 until the last folder is read.
            outcome->result = runAnalysisFrom(
                [&](const PathSink& sink) {
                    // Stands between the folder walk and the count: each path is added to the
                    // number listed and then passed on to be counted.
                    const PathSink counted = [&](std::string&& path) {
                        control.listed(outcome->listed++);
                        sink(std::move(path));
                    };
                    ExpandHooks hooks;
                    hooks.stop = control.stop;
                    hooks.walked = &outcome->walked;
                    outcome->listedAll = expandSources(sources, counted, hooks, outcome->error);
                    // Noted as soon as the listing ends. A stop given later leaves this false, and
                    // the files counted until then are shown as a table.
                    outcome->stoppedCollecting = control.stop->load();
                },
                options);
            // A stop before the list was whole leaves no table: its rows would
            // be an arbitrary part of the folders.
            if (outcome->stoppedCollecting) {
                // An empty result replaces the partial one, with the stop still marked on it.
                outcome->result = RunResult{};
                outcome->result.stopped = true;
            }
        };
    } else {
        std::vector<std::string> paths;
        paths.reserve(static_cast<std::size_t>(CheckFileList->count()));
        for (int i = 0; i < CheckFileList->count(); ++i)
            paths.push_back(bytesOf(CheckFileList->item(i)->data(kPathRole)));
        // The number of files is known from the start here, and is read before the list moves into
        // the job.
        outcome->listed = paths.size();
        // The lambda is mutable because it gives its list away to the count; it can therefore run
        // only once.
        work = [outcome, jobs, paths = std::move(paths)](JobControl& control) mutable {
            outcome->result = runAnalysis(std::move(paths), control.poolOptions(jobs));
        };
    }
    startJob(folders, std::move(work), [this, outcome, clock, folders](std::exception_ptr) {
        // The summary is worded before setResult below takes the result away.
        QString summary = runSummary(outcome->result, outcome->listed, outcome->stoppedCollecting,
                                     clock->elapsed());
        // Links that lead into a folder searched often enough already are not
        // followed, so that linked sibling folders cannot multiply the walk.
        if (!outcome->walked.cutLinks.empty())
            summary +=
                QStringLiteral("　たどらなかったリンク %1 件").arg(outcome->walked.cutLinks.size());
        // A mistyped exclusion leaves nothing out; say so, as kwelt-count does.
        QStringList unmatched;
        for (const std::string& glob : outcome->excluded.unmatched())
            unmatched << displayText(glob);
        if (!unmatched.isEmpty())
            summary +=
                QStringLiteral("　除外に一致なし: %1").arg(unmatched.join(QStringLiteral(", ")));
        // A narrow filter (the first one: no .hpp, .cc, ...) misses files of
        // many C++ trees; say how many, and which entry takes them in.
        if (outcome->walked.otherSources > 0)
            summary +=
                QStringLiteral("　他の C/C++ ファイル %1 件は対象外（フィルタ「%2」で対象）")
                    .arg(QLocale(QLocale::English)
                             .toString(static_cast<qulonglong>(outcome->walked.otherSources)),
                         displayText(kAllCppName));
        // The outcome is not needed after this, so the result is moved rather than copied.
        // Anything that still reads it must stand above this line.
        ResultCells->setResult(std::move(outcome->result));
        // A stopped run enables saving too; its table holds whatever was counted.
        ResultSave->setEnabled(true);
        ResultStatusBar->setPanelText(0, folders ? QStringLiteral("解析モード：フォルダ解析")
                                                 : QStringLiteral("解析モード：ファイル解析"));
        ResultStatusBar->setPanelText(1, summary);
        // A folder whose repository cannot be read (tracked files only) is
        // said once the rows that could be counted are shown.
        if (!outcome->listedAll)
            throw GuiError(failureText(
                "ファイルの一覧を最後まで作れませんでした。一覧にできたファイルだけを数えています",
                outcome->error));
    });
}

void TForm1::ResultClearClick() {
    // Disabled along with the clearing, since a save needs a table to write.
    ResultSave->setEnabled(false);
    ResultCells->clear();
    ResultStatusBar->setPanelText(0, QString());
    ResultStatusBar->setPanelText(1, QString());
}

namespace {

// A name typed without a suffix gets the one of the format the chosen filter
// writes: "result" saved as an Excel workbook becomes result.xlsx, not a
// workbook named result.csv.
void useSuffixOf(QFileDialog* dialog, const QString& filter) {
    dialog->setDefaultSuffix(saveChoiceSuffix(filter));
}

}  // namespace

// The dialog is made at the first save and kept as a child of the window, so later saves reuse it
// with the state it was left in.
QFileDialog* TForm1::saveDialog() {
    if (SaveDialog1 == nullptr) {
        SaveDialog1 = new QFileDialog(this);
        SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
        // Qt's own dialog: the same on every desktop, and one a test can drive.
        SaveDialog1->setOption(QFileDialog::DontUseNativeDialog, true);
        SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
        SaveDialog1->setFileMode(QFileDialog::AnyFile);
        // Holds until a filter is chosen; from then on useSuffixOf sets the suffix to match.
        SaveDialog1->setDefaultSuffix(QStringLiteral("csv"));
        QStringList filters;
        for (const SaveChoice& choice : saveChoices()) filters << displayText(choice.filter);
        SaveDialog1->setNameFilters(filters);
        SaveDialog1->setSizeGripEnabled(true);
        QFileDialog* dialog = SaveDialog1;
        // The dialog is also the connection's context, so the connection lives exactly as long as
        // the dialog.
        connect(dialog, &QFileDialog::filterSelected, dialog,
                [dialog](const QString& filter) { useSuffixOf(dialog, filter); });
    }
    return SaveDialog1;
}

// Asks for a file name and writes the result table there as a job. After an earlier save, the
// dialog offers that file and format again.
void TForm1::ResultSaveClick() {
    const ResultTable* table = ResultCells->table();
    if (table == nullptr) return;  // the command is enabled only after a run
    QFileDialog* dialog = saveDialog();
    if (!lastSaveFile_.isEmpty()) {
        dialog->selectNameFilter(lastSaveFilter_);  // emits no filterSelected
        // Called by hand because selecting a filter from code does not set off the connection made
        // in saveDialog().
        useSuffixOf(dialog, lastSaveFilter_);
        dialog->selectFile(lastSaveFile_);
    }
    // The question goes through a replaceable function, which the constructor sets to run the
    // dialog; false or an empty choice ends the save with nothing written.
    if (!askSaveDialog(*dialog) || dialog->selectedFiles().isEmpty()) return;
    const QString chosen = dialog->selectedFiles().front();
    const std::string path = fileNameBytes(chosen);
    // The format is settled from both the typed name and the filter chosen in the dialog.
    const SaveChoice choice = saveChoiceForName(path, utf8Bytes(dialog->selectedNameFilter()));
    // A choice without a filter text of its own leaves the dialog's filter as the one to remember.
    const QString filter =
        choice.filter.empty() ? dialog->selectedNameFilter() : displayText(choice.filter);
    // Written whole or not at all, off the window's thread: a file that was
    // there stays as it was when the export fails or is stopped, and the
    // user is told which file and why.
    auto starter = [this](bool collecting, std::function<void(JobControl&)> work,
                          std::function<void(std::exception_ptr)> done) {
        return startJob(collecting, std::move(work), std::move(done));
    };
    // The job reads the table through a pointer into ResultCells, without a copy, so the results
    // must not be replaced or cleared until it ends. The path and the choice are copied into the
    // job.
    startSave(
        starter, path,
        [table, path, choice](const std::atomic<bool>& stop, std::string& error) {
            return saveOutput(path, *choice.format, *table, choice.options, &error, &stop);
        },
        [path](const std::string& error) { return saveFailureReason(error, path); },
        [this, chosen, filter] {
            // Remembered only after a finished save, so one that failed or was stopped leaves the
            // earlier file and format as the next proposal.
            lastSaveFile_ = chosen;
            lastSaveFilter_ = filter;
        });
}

}  // namespace kwelt
