/*
 * Keeps a drive box, a folder list, a filter box and a file list in step while the user browses.
 * With the controls connected, a folder change runs through DirectoryListBox::setDirectory, which
 * enters the folder, rebuilds its own items and then tells the drive box and the file list; the
 * filter box hands its mask straight to the file list, which reads the disk again. Items carry raw
 * path or name bytes beside the shown text, and later steps work from those bytes. Entering a
 * folder can throw, so it comes before a list gives up its old contents.
 */
#include "app/BrowseControls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

#include <memory>

#include "analysis/mask_list.h"
#include "app/Application.h"
#include "app/SystemReason.h"
#include "platform/directory_search.h"
#include "platform/file_system.h"
#include "platform/paths.h"

namespace kwelt {

namespace {

// Only folder items set this role; for file items the data is invalid, toInt() gives 0 and the
// shared delegate leaves them unindented.
constexpr int kDepthRole = kPathRole + 1;  // the folder list's tree depth
constexpr int kItemHeight = 16;
constexpr int kIndent = 10;

// Fixed item height, and the folder list's tree indentation.
class ItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem shifted(option);
        shifted.rect.setLeft(option.rect.left() + kIndent * index.data(kDepthRole).toInt());
        QStyledItemDelegate::paint(painter, shifted, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The hint grows by the shift that paint applies: 30 pixels at depth 3.
        size.setWidth(size.width() + kIndent * index.data(kDepthRole).toInt());
        size.setHeight(kItemHeight);
        return size;
    }
};

// Makes `path` the working directory, or throws.
void enterFolder(const std::string& path) {
    std::string reason;
    if (platform::changeDirectory(path, reason)) return;
    throw GuiError(failureText("フォルダ \"" + utf8Bytes(displayText(path)) + "\" に移動できません",
                               systemReason(std::string_view(reason))));
}

}  // namespace

// ---- DriveComboBox ----------------------------------------------------------

DriveComboBox::DriveComboBox(QWidget* parent) : QComboBox(parent) {
    // activated comes only from the user's choice, so the setCurrentIndex in folderShown cannot
    // start another folder change.
    connect(this, &QComboBox::activated, this, &DriveComboBox::onActivated);
    reload();
}

void DriveComboBox::reload() { setDrives(platform::mountPoints()); }

void DriveComboBox::setDrives(const std::vector<std::string>& drives) {
    // Read before clear() drops the entries; it decides the selection only when no folder list has
    // an open folder.
    const std::string chosen = drive();
    // clear() and the first addItem move the current index, and listeners must not take these
    // passing states for a choice.
    QSignalBlocker block(this);
    clear();
    const QIcon icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    for (const std::string& d : drives) addItem(icon, displayText(d), byteArray(d));
    if (dirList_ != nullptr && !dirList_->directory().empty())
        folderShown(dirList_->directory());
    else if (!chosen.empty())
        folderShown(chosen);
}

std::string DriveComboBox::drive() const {
    if (currentIndex() < 0) return {};
    return bytesOf(currentData());
}

std::vector<std::string> DriveComboBox::drives() const {
    std::vector<std::string> out;
    for (int i = 0; i < count(); ++i) out.push_back(bytesOf(itemData(i)));
    return out;
}

std::string DriveComboBox::driveOf(std::string_view folder) const {
    return platform::mountPointOf(folder, drives());
}

void DriveComboBox::folderShown(const std::string& folder) {
    const std::string d = driveOf(folder);
    // A folder under none of the listed mount points leaves the selection and the remembered
    // folders alone.
    if (d.empty()) return;
    lastFolder_[d] = folder;
    QSignalBlocker block(this);
    setCurrentIndex(findData(byteArray(d)));
}

void DriveComboBox::onActivated(int index) {
    if (dirList_ == nullptr || index < 0) return;
    const std::string d = bytesOf(itemData(index));
    const auto last = lastFolder_.find(d);
    // With /mnt/a/src last shown on /mnt/a, choosing /mnt/a opens /mnt/a/src; a drive not visited
    // yet opens at its mount point.
    const std::string target = last != lastFolder_.end() ? last->second : d;
    try {
        dirList_->setDirectory(target);
    } catch (...) {
        // The box goes back to the drive of the folder still shown.
        folderShown(dirList_->directory());
        reportException(std::current_exception());
    }
}

// ---- DirectoryListBox -------------------------------------------------------

DirectoryListBox::DirectoryListBox(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new ItemDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
}

void DirectoryListBox::setDirectory(std::string_view path) {
    // A relative path counts from the folder already open; the process's working directory is the
    // base only while none is open.
    const std::string base = directory_.empty() ? platform::currentDirectory() : directory_;
    const std::string folder = platform::normalizeFolderPath(path, base);
    enterFolder(folder);

    // The search also finishes before anything is cleared, so an exception from it leaves the old
    // items in place.
    const platform::SearchResult found = platform::makeDirectorySearch()->search(
        platform::joinPath(folder, "*"), platform::kAcceptFolders);

    directory_ = folder;
    clear();
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    auto add = [&](const std::string& itemPath, std::string_view label, int depth,
                   const QIcon& icon) {
        auto* item = new QListWidgetItem(icon, displayText(label), this);
        item->setData(kPathRole, byteArray(itemPath));
        item->setData(kDepthRole, depth);
    };
    add("/", "/", 0, openIcon);
    int depth = 0;
    // For /usr/local the first round adds /usr, labelled usr, at depth 1; the second finds no
    // further slash, takes the end of the string and adds the whole path, labelled local, at depth
    // 2. For / alone the loop does not run.
    for (std::size_t pos = 1; pos < folder.size();) {
        std::size_t slash = folder.find('/', pos);
        if (slash == std::string::npos) slash = folder.size();
        add(folder.substr(0, slash), std::string_view(folder).substr(pos, slash - pos), ++depth,
            openIcon);
        pos = slash + 1;
    }
    // The last item so far is the open folder; its subfolders follow one level deeper.
    openIndex_ = count() - 1;
    for (const platform::DirectoryEntry& entry : found.entries) {
        // kAcceptFolders lets folders in beside plain files, so the files have to be dropped here.
        if ((entry.attributes & platform::kAttrFolder) == 0) continue;
        if (platform::isDotOrDotDot(entry.name)) continue;
        add(platform::subfolderPath(folder, entry.name), entry.name, depth + 1, closedIcon);
    }
    setCurrentRow(openIndex_);
    scrollToItem(item(openIndex_));

    // This list's own state is complete before its partners are told. The file list enters the
    // same folder again and may throw, in which case directoryChanged is not sent.
    if (driveBox_ != nullptr) driveBox_->folderShown(directory_);
    if (fileList_ != nullptr) fileList_->setDirectory(directory_);
    emit directoryChanged();
}

int DirectoryListBox::itemIndex() const {
    // The selection counts, not the current row, which Qt can keep while nothing is selected.
    const QList<QListWidgetItem*> chosen = selectedItems();
    return chosen.isEmpty() ? -1 : row(chosen.front());
}

std::string DirectoryListBox::itemPath(int index) const {
    const QListWidgetItem* it = item(index);
    return it != nullptr ? bytesOf(it->data(kPathRole)) : std::string();
}

void DirectoryListBox::openItem(int index) {
    // Covers the -1 that itemIndex gives without a selection, so Enter then does nothing.
    if (index < 0 || index >= count()) return;
    setDirectory(itemPath(index));
}

void DirectoryListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex at = indexAt(event->position().toPoint());
    // The base handler is not called, so its own double-click signals are not sent either. A
    // double click below the last item opens nothing.
    if (at.isValid()) guarded([&] { openItem(at.row()); });
    event->accept();
}

void DirectoryListBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        guarded([&] { openItem(itemIndex()); });
        // Consumed even when nothing was opened, so that Enter does not travel on to a parent
        // widget.
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

// ---- FilterComboBox ---------------------------------------------------------

FilterComboBox::FilterComboBox(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Runs for changes made by code too, such as the one in mask(); index -1 means no entry
        // and so no mask.
        if (fileList_ != nullptr && index >= 0) fileList_->setMask(maskOf(index));
    });
}

void FilterComboBox::setFilter(std::string_view filter) {
    QSignalBlocker block(this);
    clear();
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t bar = filter.find('|');
        // With no bar left, bar is npos and substr takes the rest, so an empty filter still gives
        // one empty part.
        parts.push_back(filter.substr(0, bar));
        if (bar == std::string_view::npos) break;
        filter.remove_prefix(bar + 1);
    }
    // Parts go in pairs: C|*.c|All|*.* makes two entries, and a last description without a mask is
    // dropped.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        // A filter ending in two bars, such as C|*.c||, yields one empty pair, which must not
        // become a blank entry.
        if (parts[i].empty() && parts[i + 1].empty()) continue;
        addItem(displayText(parts[i]), byteArray(parts[i + 1]));
    }
    block.unblock();
    if (count() > 0) {
        setCurrentIndex(0);
        // The first addItem already made entry 0 current while signals were blocked, so
        // setCurrentIndex(0) changes nothing and sends no signal; the mask has to be handed over
        // directly.
        if (fileList_ != nullptr) fileList_->setMask(maskOf(0));
    }
}

std::string FilterComboBox::maskOf(int index) const { return bytesOf(itemData(index)); }

std::string FilterComboBox::mask() {
    if (count() == 0) return "*.*";
    // This sets off the constructor's connection, so a connected file list takes the mask and is
    // reread as well.
    if (currentIndex() < 0) setCurrentIndex(count() - 1);
    return maskOf(currentIndex());
}

// ---- FileListBox ------------------------------------------------------------

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new ItemDelegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
}

void FileListBox::setDirectory(std::string_view path) {
    const std::string base = directory_.empty() ? platform::currentDirectory() : directory_;
    const std::string folder = platform::normalizeFolderPath(path, base);
    enterFolder(folder);
    directory_ = folder;
    reread();
}

void FileListBox::setMask(std::string_view mask) {
    mask_ = mask;
    reread();
}

void FileListBox::ApplyFilePath(std::string_view text) {
    if (text.empty()) return;
    // Going through the folder list keeps that list and the drive box right too; it calls
    // setDirectory of its connected file list in turn.
    if (dirList_ != nullptr)
        dirList_->setDirectory(text);
    else
        setDirectory(text);
}

std::string FileListBox::itemName(int index) const {
    const QListWidgetItem* it = item(index);
    return it != nullptr ? bytesOf(it->data(kPathRole)) : std::string();
}

void FileListBox::reread() {
    // The selection goes with the items, so a new mask or folder starts with nothing selected.
    clear();
    if (directory_.empty()) return;
    // Accepting nothing leaves folders, hidden and system entries out: plain
    // files only. Only their names are shown, so no attribute word is made.
    platform::SearchResult found;
    // The search takes all names and the mask is applied below, which lists a file once even when
    // it matches two patterns.
    platform::makeDirectorySearch()->search(platform::joinPath(directory_, "*"), 0,
                                            platform::AttributeDetail::selectionOnly, found);
    const std::vector<std::string> patterns = SplitMaskList(mask_);
    const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
    for (const platform::DirectoryEntry& entry : found.entries) {
        if (!matchesAnyMask(patterns, entry.name)) continue;
        auto* it = new QListWidgetItem(icon, displayText(entry.name), this);
        it->setData(kPathRole, byteArray(entry.name));
    }
}

void FileListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QListWidget::mouseDoubleClickEvent(event);
    // A quick second right click selects all again; it adds nothing.
    if (event->button() != Qt::RightButton) emit dblClick();
}

void FileListBox::mousePressEvent(QMouseEvent* event) {
    // The right button is the window's alone (it selects every file): the
    // list's own handling would clear that selection again when the button
    // comes up over no item.
    if (event->button() != Qt::RightButton) QListWidget::mousePressEvent(event);
    // Sent after the base handler, so a receiver sees the selection this press has already made.
    emit mouseDown(event->button(), event->modifiers(), event->position().toPoint());
}

void FileListBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QListWidget::mouseReleaseEvent(event);
}

}  // namespace kwelt
