#include "app/BrowseControls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "analysis/mask_list.h"
#include "app/Application.h"
#include "platform/directory_search.h"
#include "platform/file_input.h"

namespace kwelt {

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kDepthRole = Qt::UserRole + 1;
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
        size.setWidth(size.width() + kIndent * index.data(kDepthRole).toInt());
        size.setHeight(kItemHeight);
        return size;
    }
};

[[noreturn]] void throwCannotEnter(std::string_view path, int error) {
    std::string message = "フォルダ \"";
    message += displayText(path).toStdString();
    message += "\" に移動できません: ";
    message += std::strerror(error);
    throw GuiError(message);
}

// Makes `path` the working directory, or throws.
void enterFolder(const std::string& path) {
    if (::chdir(path.c_str()) != 0) throwCannotEnter(path, errno);
}

// "\040" and friends in a mount table stand for the byte with that octal code.
std::string unescapeMountField(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '7' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
            field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

bool isNetworkFileSystem(std::string_view type) {
    static constexpr std::string_view kTypes[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs",
                                                  "fuse.sshfs", "9p", "virtiofs", "afs"};
    for (std::string_view t : kTypes)
        if (type == t) return true;
    return false;
}

}  // namespace

QString displayText(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string childPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (path != "/") path += '/';
    path += name;
    return path;
}

std::string normalizeFolderPath(std::string_view text, std::string_view base) {
    std::string full;
    if (text.empty() || text.front() != '/') {
        full = base;
        full += '/';
    }
    full += text;
    std::vector<std::string_view> parts;
    std::string_view rest(full);
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    if (parts.empty()) return "/";
    std::string out;
    for (std::string_view part : parts) {
        out += '/';
        out += part;
    }
    return out;
}

std::vector<std::string> mountPointsFromTable(std::string_view table) {
    std::vector<std::string> points{"/"};
    std::istringstream lines{std::string(table)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string source, point, type;
        if (!(fields >> source >> point >> type)) continue;
        const bool onDevice = source.starts_with('/') && type != "squashfs";
        if (!onDevice && !isNetworkFileSystem(type)) continue;
        std::string mountPoint = unescapeMountField(point);
        if (mountPoint.empty() || mountPoint.front() != '/') continue;
        bool seen = false;
        for (const std::string& p : points) seen = seen || p == mountPoint;
        if (!seen) points.push_back(std::move(mountPoint));
    }
    return points;
}

std::string currentDirectory() {
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr) return {};
    std::string dir(cwd);
    std::free(cwd);
    return dir;
}

// ---- DriveComboBox ----------------------------------------------------------

DriveComboBox::DriveComboBox(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::activated, this, &DriveComboBox::onActivated);
    reload();
}

void DriveComboBox::reload() {
    std::ifstream in("/proc/self/mounts");
    std::stringstream table;
    table << in.rdbuf();
    std::vector<std::string> drives;
    for (std::string& point : mountPointsFromTable(table.str()))
        if (point == "/" || platform::isFolder(point.c_str())) drives.push_back(std::move(point));
    setDrives(drives);
}

void DriveComboBox::setDrives(const std::vector<std::string>& drives) {
    const std::string chosen = drive();
    QSignalBlocker block(this);
    clear();
    const QIcon icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    for (const std::string& d : drives)
        addItem(icon, displayText(d), QByteArray(d.data(), static_cast<qsizetype>(d.size())));
    if (dirList_ != nullptr && !dirList_->directory().empty())
        folderShown(dirList_->directory());
    else if (!chosen.empty())
        folderShown(chosen);
}

std::string DriveComboBox::drive() const {
    if (currentIndex() < 0) return {};
    return currentData().toByteArray().toStdString();
}

std::string DriveComboBox::driveOf(std::string_view folder) const {
    std::string best;
    for (int i = 0; i < count(); ++i) {
        const std::string d = itemData(i).toByteArray().toStdString();
        const bool holds = d == "/" || folder == d ||
                           (folder.starts_with(d) && folder.size() > d.size() &&
                            folder[d.size()] == '/');
        if (holds && d.size() > best.size()) best = d;
    }
    return best;
}

void DriveComboBox::folderShown(const std::string& folder) {
    const std::string d = driveOf(folder);
    if (d.empty()) return;
    lastFolder_[d] = folder;
    QSignalBlocker block(this);
    setCurrentIndex(findData(QByteArray(d.data(), static_cast<qsizetype>(d.size()))));
}

void DriveComboBox::onActivated(int index) {
    if (dirList_ == nullptr || index < 0) return;
    const std::string d = itemData(index).toByteArray().toStdString();
    const auto last = lastFolder_.find(d);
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
    const std::string base = directory_.empty() ? currentDirectory() : directory_;
    const std::string folder = normalizeFolderPath(path, base);
    enterFolder(folder);

    platform::PosixDirectorySearch search;
    const platform::SearchResult found =
        search.search(folder + "/*", platform::kAcceptFolders);  // "//*" at the root

    directory_ = folder;
    clear();
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    auto add = [&](const std::string& itemPath, std::string_view label, int depth,
                   const QIcon& icon) {
        auto* item = new QListWidgetItem(icon, displayText(label), this);
        item->setData(kPathRole,
                      QByteArray(itemPath.data(), static_cast<qsizetype>(itemPath.size())));
        item->setData(kDepthRole, depth);
    };
    add("/", "/", 0, openIcon);
    int depth = 0;
    for (std::size_t pos = 1; pos < folder.size();) {
        std::size_t slash = folder.find('/', pos);
        if (slash == std::string::npos) slash = folder.size();
        add(folder.substr(0, slash), std::string_view(folder).substr(pos, slash - pos), ++depth,
            openIcon);
        pos = slash + 1;
    }
    openIndex_ = count() - 1;
    for (const platform::DirectoryEntry& entry : found.entries) {
        if ((entry.attributes & platform::kAttrFolder) == 0) continue;
        if (entry.name == "." || entry.name == "..") continue;
        add(childPath(folder, entry.name), entry.name, depth + 1, closedIcon);
    }
    setCurrentRow(openIndex_);
    scrollToItem(item(openIndex_));

    if (driveBox_ != nullptr) driveBox_->folderShown(directory_);
    if (fileList_ != nullptr) fileList_->setDirectory(directory_);
    emit directoryChanged();
}

int DirectoryListBox::itemIndex() const {
    const QList<QListWidgetItem*> chosen = selectedItems();
    return chosen.isEmpty() ? -1 : row(chosen.front());
}

std::string DirectoryListBox::itemPath(int index) const {
    const QListWidgetItem* it = item(index);
    return it != nullptr ? it->data(kPathRole).toByteArray().toStdString() : std::string();
}

void DirectoryListBox::openItem(int index) {
    if (index < 0 || index >= count()) return;
    setDirectory(itemPath(index));
}

void DirectoryListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex at = indexAt(event->position().toPoint());
    if (at.isValid()) guarded([&] { openItem(at.row()); });
    event->accept();
}

void DirectoryListBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        guarded([&] { openItem(itemIndex()); });
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

// ---- FilterComboBox ---------------------------------------------------------

FilterComboBox::FilterComboBox(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (fileList_ != nullptr && index >= 0) fileList_->setMask(maskOf(index));
    });
}

void FilterComboBox::setFilter(std::string_view filter) {
    QSignalBlocker block(this);
    clear();
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t bar = filter.find('|');
        parts.push_back(filter.substr(0, bar));
        if (bar == std::string_view::npos) break;
        filter.remove_prefix(bar + 1);
    }
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty() && parts[i + 1].empty()) continue;
        addItem(displayText(parts[i]),
                QByteArray(parts[i + 1].data(), static_cast<qsizetype>(parts[i + 1].size())));
    }
    block.unblock();
    if (count() > 0) {
        setCurrentIndex(0);
        if (fileList_ != nullptr) fileList_->setMask(maskOf(0));
    }
}

std::string FilterComboBox::maskOf(int index) const {
    return itemData(index).toByteArray().toStdString();
}

std::string FilterComboBox::mask() {
    if (count() == 0) return "*.*";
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
    const std::string base = directory_.empty() ? currentDirectory() : directory_;
    const std::string folder = normalizeFolderPath(path, base);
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
    if (dirList_ != nullptr)
        dirList_->setDirectory(text);
    else
        setDirectory(text);
}

std::string FileListBox::itemName(int index) const {
    const QListWidgetItem* it = item(index);
    return it != nullptr ? it->data(kPathRole).toByteArray().toStdString() : std::string();
}

void FileListBox::reread() {
    clear();
    if (directory_.empty()) return;
    platform::PosixDirectorySearch search;
    // Accepting nothing leaves folders, hidden and system entries out: plain
    // files only. Only their names are shown, so no attribute word is made.
    platform::SearchResult found;
    search.search(directory_ + "/*", 0, platform::AttributeDetail::selectionOnly, found);
    const std::vector<std::string> patterns = SplitMaskList(mask_);
    const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
    for (const platform::DirectoryEntry& entry : found.entries) {
        bool matches = false;
        for (const std::string& pattern : patterns)
            matches = matches || platform::matchesNamePattern(pattern, entry.name);
        if (!matches) continue;
        auto* it = new QListWidgetItem(icon, displayText(entry.name), this);
        it->setData(kPathRole,
                    QByteArray(entry.name.data(), static_cast<qsizetype>(entry.name.size())));
    }
}

void FileListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QListWidget::mouseDoubleClickEvent(event);
    emit dblClick();
}

void FileListBox::mousePressEvent(QMouseEvent* event) {
    QListWidget::mousePressEvent(event);
    emit mouseDown(event->button(), event->modifiers(), event->position().toPoint());
}

}  // namespace kwelt
