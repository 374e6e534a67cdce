// The browsing panel's controls: drive box, folder list, filter box and file
// list. They are chained as the main window needs them (drive -> folders ->
// files, filter -> files) and make every folder they show the process's
// working directory. Paths and names are byte strings (app/qt_bytes.h); what
// they ask of the system goes through src/platform.
#pragma once

#include <QComboBox>
#include <QListWidget>
#include <QString>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/qt_bytes.h"

namespace kwelt {

class DirectoryListBox;
class FileListBox;

// The drive box: "/" and the mount points of real file systems. Choosing one
// shows, in the folder list, the folder last shown on it (or the mount point).
class DriveComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DriveComboBox(QWidget* parent = nullptr);

    void setDirList(DirectoryListBox* list) { dirList_ = list; }

    // Reads the mount table again.
    void reload();
    void setDrives(const std::vector<std::string>& drives);
    std::string drive() const;  // the chosen one, "" with none

    // The mount point that holds `folder` among those listed.
    std::string driveOf(std::string_view folder) const;
    std::vector<std::string> drives() const;

    // Told by the folder list whenever it shows a folder.
    void folderShown(const std::string& folder);

private:
    void onActivated(int index);

    DirectoryListBox* dirList_ = nullptr;
    std::map<std::string, std::string> lastFolder_;
};

// The folder list: the root, the folders above the open folder, the open
// folder and its subfolders. A click selects; a double click or Enter opens.
class DirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    explicit DirectoryListBox(QWidget* parent = nullptr);

    void setFileList(FileListBox* list) { fileList_ = list; }
    void setDriveBox(DriveComboBox* box) { driveBox_ = box; }

    // The open folder.
    const std::string& directory() const { return directory_; }
    // Opens `path` (relative to the working directory when not absolute):
    // makes it the working directory and lists it. Throws GuiError when it
    // cannot be entered, and then nothing changes.
    void setDirectory(std::string_view path);

    int itemIndex() const;  // the selected item, -1 with none
    std::string itemPath(int index) const;
    int openIndex() const { return openIndex_; }
    void openItem(int index);

signals:
    void directoryChanged();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::string directory_;
    int openIndex_ = -1;
    FileListBox* fileList_ = nullptr;
    DriveComboBox* driveBox_ = nullptr;
};

// The filter box: entries from a "description|mask|description|mask" text.
class FilterComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit FilterComboBox(QWidget* parent = nullptr);

    void setFileList(FileListBox* list) { fileList_ = list; }
    // Replaces the entries and chooses the first one.
    void setFilter(std::string_view filter);
    // The mask of the chosen entry. With none chosen the last entry is chosen
    // first; with no entries at all the mask is "*.*".
    std::string mask();
    std::string maskOf(int index) const;

private:
    FileListBox* fileList_ = nullptr;
};

// The file list: the plain files of its folder (no folders, nothing hidden,
// nothing but regular files) that match one of the ";"-separated patterns of
// its mask, sorted by name, several selectable at once.
class FileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit FileListBox(QWidget* parent = nullptr);

    void setDirList(DirectoryListBox* list) { dirList_ = list; }

    const std::string& directory() const { return directory_; }
    // Makes `path` the working directory and lists it; throws GuiError when it
    // cannot be entered.
    void setDirectory(std::string_view path);
    const std::string& mask() const { return mask_; }
    void setMask(std::string_view mask);
    // Moves the chained folder list (or this list alone) to the folder
    // `text`; the empty text changes nothing. Throws like setDirectory.
    void ApplyFilePath(std::string_view text);

    std::string itemName(int index) const;
    // Lists the folder again.
    void reread();

signals:
    void dblClick();
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::string directory_;
    std::string mask_ = "*.*";
    DirectoryListBox* dirList_ = nullptr;
};

}  // namespace kwelt
