// The browsing controls on a fixture tree: the folder list's items and their
// paths, selecting versus opening, the file list's plain files by mask and
// order, byte-string names, the filter box and the drive box.
#include <QSignalSpy>

#include <sys/stat.h>
#include <unistd.h>

#include "app/BrowseControls.h"
#include "gui_test_support.h"

using namespace kwelt;
using namespace kwelt::test;

namespace {

// Paths are gathered in row order, so one comparison of the result checks the contents and the
// order together.
std::vector<std::string> itemPaths(const DirectoryListBox& list) {
    std::vector<std::string> paths;
    for (int i = 0; i < list.count(); ++i) paths.push_back(list.itemPath(i));
    return paths;
}

// Latin-1 maps each byte to one character, so a name that is not valid UTF-8 still compares
// exactly; expected names with such bytes must be built the same way.
QStringList names(const FileListBox& list) {
    QStringList out;
    for (int i = 0; i < list.count(); ++i) out << QString::fromLatin1(list.itemName(i).c_str());
    return out;
}

// "/", then every folder on the way down to `folder`.
std::vector<std::string> ancestors(const std::string& folder) {
    // For "/a/b" the search starts after the leading slash, finds the one at 2 and adds "/a"; the
    // next search finds nothing, so substr adds the whole "/a/b" and the loop ends. `folder` must
    // be absolute, without a trailing slash and not "/" itself, which would come out twice.
    std::vector<std::string> out{"/"};
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        out.push_back(folder.substr(0, slash));
        if (slash == std::string::npos) break;
    }
    return out;
}

// Captions and masks alternate between the bars: two pairs here, so two entries. The masks in
// parentheses belong to the captions.
const char kFilter[] = "C/C++言語ファイル(*.c;*.cpp;*.h)|*.c;*.cpp;*.h|すべてのファイル (*.*)|*.*";

}  // namespace

// The cases share one tree, built once, and the process's working directory, which opening a
// folder changes. A case that needs to alter the disk should use a fixture of its own.
class BrowseTest : public QObject {
    Q_OBJECT

private:
    Fixture fx_;
    std::string root_;
    std::string startDir_;

    // Gives the first row whose full path matches, or -1 when the folder is not listed.
    int rowOf(const DirectoryListBox& list, const std::string& path) {
        for (int i = 0; i < list.count(); ++i)
            if (list.itemPath(i) == path) return i;
        return -1;
    }

private slots:
    void initTestCase() {
        // Read before any list box exists, because setDirectory moves the working directory.
        startDir_ = platform::currentDirectory();
        root_ = fx_.mkdir("tree");
        fx_.mkdir("tree/alpha/sub1");
        // The capital matters: by byte value "Sub2" would come before "sub1", so the expected
        // order of the two shows that sorting ignores case.
        fx_.mkdir("tree/alpha/Sub2");
        fx_.mkdir("tree/alpha/.hid");
        fx_.mkdir("tree/Beta");
        fx_.mkdir("tree/.hidden");
        fx_.mkdir("tree/d.c");  // a folder that matches the mask
        // In UTF-8 the byte 0xC3 must be followed by a continuation byte, which "(" is not, so the
        // last name is invalid. The "(" also ends the hex escape; a hex digit there would be read
        // as part of it.
        for (const char* name : {"z.c", "A.cpp", "b.h", "x.txt", ".hid.c", "\xc3(bad.c"})
            fx_.write(std::string("tree/") + name, "int x;\n");
        // The FIFO has a name that fits the mask but is not a regular file, so only a check of the
        // file's type can leave it out.
        QVERIFY(::mkfifo(fx_.path("tree/p.c").c_str(), 0600) == 0);
        // Link targets are resolved from the folder that holds the link. This one leads nowhere,
        // the next reaches a regular file and the last a folder, so each should be treated as what
        // it points to.
        QVERIFY(::symlink("nowhere", fx_.path("tree/dl.c").c_str()) == 0);
        QVERIFY(::symlink("z.c", fx_.path("tree/link.c").c_str()) == 0);
        QVERIFY(::symlink("alpha", fx_.path("tree/linkdir").c_str()) == 0);
    }

    // Runs after each case; otherwise the next would start in whatever folder the last one opened.
    void cleanup() { QVERIFY(::chdir(startDir_.c_str()) == 0); }

    // ---- folder list ------------------------------------------------------

    void folderItemsAndPaths() {
        DirectoryListBox list;
        list.setDirectory(root_);
        std::vector<std::string> expected = ancestors(root_);
        // The open folder is the last of the ancestors: for "/tmp/x/tree" they are four items, so
        // its index is 3 and its subfolders start at 4.
        const int open = static_cast<int>(expected.size()) - 1;
        // The hidden folder is absent, the link to a folder counts as one, and "d.c" stays because
        // file masks do not apply here.
        for (const char* sub : {"alpha", "Beta", "d.c", "linkdir"})
            expected.push_back(root_ + "/" + sub);
        QCOMPARE(itemPaths(list), expected);
        QCOMPARE(list.directory(), root_);
        QCOMPARE(list.openIndex(), open);
        QCOMPARE(list.itemIndex(), open);
        // The row shows only the last part of the path, while itemPath gives all of it.
        QCOMPARE(list.item(open + 1)->text(), QStringLiteral("alpha"));
        QCOMPARE(platform::currentDirectory(), root_);
    }

    void subfoldersOfADeeperFolder() {
        DirectoryListBox list;
        list.setDirectory(root_ + "/alpha");
        std::vector<std::string> expected = ancestors(root_ + "/alpha");
        expected.push_back(root_ + "/alpha/sub1");
        expected.push_back(root_ + "/alpha/Sub2");
        QCOMPARE(itemPaths(list), expected);
    }

    void theRootFolder() {
        DirectoryListBox list;
        list.setDirectory("/");
        QCOMPARE(list.itemPath(0), std::string("/"));
        QCOMPARE(list.openIndex(), 0);
        QCOMPARE(list.itemIndex(), 0);
        // What the real root holds differs between machines, so only the form is checked: each
        // further item is a direct child, with no slash after the first.
        for (int i = 1; i < list.count(); ++i) {
            const std::string path = list.itemPath(i);
            QVERIFY2(path.size() > 1 && path[0] == '/' && path.find('/', 1) == std::string::npos,
                     path.c_str());
        }
        QCOMPARE(platform::currentDirectory(), std::string("/"));
    }

    void pathsAreCleanedAndRelativeOnesFollowTheOpenFolder_data() {
        // "@" stands for the tree's path. Rows without it are relative, and "../tree/Beta" leaves
        // the tree and comes back into it.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("shown");  // below the tree
        QTest::newRow("dots and trailing slash")
            << QByteArray("@/alpha/./../Beta/") << QByteArray("/Beta");
        QTest::newRow("doubled slashes")
            << QByteArray("@//alpha//sub1") << QByteArray("/alpha/sub1");
        QTest::newRow("relative") << QByteArray("alpha/Sub2") << QByteArray("/alpha/Sub2");
        QTest::newRow("relative upwards") << QByteArray("../tree/Beta") << QByteArray("/Beta");
    }

    void pathsAreCleanedAndRelativeOnesFollowTheOpenFolder() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, shown);
        DirectoryListBox list;
        // Opened first to give the relative rows their base.
        list.setDirectory(root_);
        text.replace("@", QByteArray::fromStdString(root_));
        list.setDirectory(text.toStdString());
        QCOMPARE(qs(list.directory()), qs(root_ + shown.toStdString()));
        QCOMPARE(qs(platform::currentDirectory()), qs(list.directory()));
    }

    void clickSelectsDoubleClickOpens() {
        DirectoryListBox list;
        list.resize(250, 400);
        list.setDirectory(root_);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const int alpha = rowOf(list, root_ + "/alpha");
        // The click needs the row's real position, so the list must be shown and laid out before
        // this is asked. Mouse events go to the viewport, whose coordinates visualItemRect uses.
        const QPoint at = list.visualItemRect(list.item(alpha)).center();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(list.itemIndex(), alpha);
        QCOMPARE(list.directory(), root_);
        QCOMPARE(platform::currentDirectory(), root_);
        // Created after the first open and the single click, so the count of 1 below belongs to
        // the double click alone.
        QSignalSpy changed(&list, &DirectoryListBox::directoryChanged);
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(list.directory(), root_ + "/alpha");
        QCOMPARE(platform::currentDirectory(), root_ + "/alpha");
        // Opening rebuilds the rows, so the old row number no longer applies; the selection moves
        // to the folder now open.
        QCOMPARE(list.itemIndex(), list.openIndex());
        QCOMPARE(changed.count(), 1);
    }

    void enterOpensTheSelectedFolder() {
        DirectoryListBox list;
        list.setDirectory(root_);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.setCurrentRow(rowOf(list, root_ + "/Beta"));
        QTest::keyClick(&list, Qt::Key_Return);
        QCOMPARE(list.directory(), root_ + "/Beta");
        // Opening an ancestor climbs.
        list.setCurrentRow(0);
        // Key_Enter is the keypad's key and Key_Return the main one; both must open the folder.
        QTest::keyClick(&list, Qt::Key_Enter);
        QCOMPARE(list.directory(), std::string("/"));
    }

    void aFolderThatCannotBeEntered() {
        // A separate fixture, because this case removes a folder.
        Fixture local;
        const std::string here = local.mkdir("here");
        local.mkdir("here/going");
        DirectoryListBox list;
        list.setDirectory(here);
        const std::vector<std::string> before = itemPaths(list);
        // A direct call reports failure by throwing, and must leave both the rows and the working
        // directory as they were.
        QVERIFY_THROWS_EXCEPTION(GuiError, list.setDirectory(local.path("not there")));
        QCOMPARE(itemPaths(list), before);
        QCOMPARE(platform::currentDirectory(), here);
        // Removed after it was listed: opening it shows the error box once.
        QVERIFY(::rmdir(local.path("here/going").c_str()) == 0);
        ErrorRecorder boxes;
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // "going" is the only subfolder and subfolders follow the ancestors, so it is the last
        // row.
        list.setCurrentRow(list.count() - 1);
        QTest::keyClick(&list, Qt::Key_Return);
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY(boxes.texts[0].contains(QStringLiteral("going")));
        QCOMPARE(list.directory(), here);
    }

    // ---- file list --------------------------------------------------------

    void plainFilesByMask_data() {
        QTest::addColumn<QByteArray>("mask");
        QTest::addColumn<QStringList>("expected");
        // Expected last in each list it appears in, since 0xC3 is greater than any ASCII letter.
        const QString bad = QString::fromLatin1("\xc3(bad.c");
        QTest::newRow("C/C++ mask: no folder, hidden file, FIFO or broken link")
            << QByteArray("*.c;*.cpp;*.h") << QStringList{"A.cpp", "b.h", "link.c", "z.c", bad};
        QTest::newRow("all files, names without a dot too")
            << QByteArray("*.*") << QStringList{"A.cpp", "b.h", "link.c", "x.txt", "z.c", bad};
        QTest::newRow("letter case ignored")
            << QByteArray("*.C") << QStringList{"link.c", "z.c", bad};
        // Each "?" takes exactly one character, so "b.h" fits while "A.cpp" and "link.c" do not.
        QTest::newRow("question mark") << QByteArray("?.?") << QStringList{"b.h", "z.c"};
        QTest::newRow("two patterns in mask order-free")
            << QByteArray("*.txt;*.h") << QStringList{"b.h", "x.txt"};
        QTest::newRow("empty mask lists nothing") << QByteArray("") << QStringList{};
    }

    void plainFilesByMask() {
        QFETCH(QByteArray, mask);
        QFETCH(QStringList, expected);
        FileListBox list;
        // Set before the folder, so the listing is made with this mask.
        list.setMask(mask.toStdString());
        list.setDirectory(root_);
        QCOMPARE(names(list), expected);
        QCOMPARE(list.directory(), root_);
        QCOMPARE(platform::currentDirectory(), root_);
    }

    void namesAreBytesShownWithReplacementCharacters() {
        FileListBox list;
        list.setMask("*.c");
        list.setDirectory(root_);
        const int last = list.count() - 1;
        // The name keeps its original bytes, which are needed to open the file; only the displayed
        // text replaces the bad byte.
        QCOMPARE(list.itemName(last), std::string("\xc3(bad.c"));
        QCOMPARE(list.item(last)->text(), QStringLiteral("\uFFFD(bad.c"));
        QVERIFY(!list.item(last)->icon().isNull());
    }

    void multipleSelectionAndSelectAll() {
        FileListBox list;
        list.setMask("*.*");
        list.setDirectory(root_);
        QCOMPARE(list.selectionMode(), QAbstractItemView::ExtendedSelection);
        list.selectAll();
        QCOMPARE(list.selectedItems().size(), list.count());
    }

    // ---- filter box -------------------------------------------------------

    void filterEntriesAndMask() {
        FileListBox files;
        FilterComboBox filter;
        // Connected before the filter is set, so that choosing the first entry already passes its
        // mask to the file list.
        filter.setFileList(&files);
        filter.setFilter(kFilter);
        QCOMPARE(filter.count(), 2);
        QCOMPARE(filter.itemText(0), QStringLiteral("C/C++言語ファイル(*.c;*.cpp;*.h)"));
        QCOMPARE(filter.itemText(1), QStringLiteral("すべてのファイル (*.*)"));
        QCOMPARE(filter.currentIndex(), 0);
        QCOMPARE(filter.mask(), std::string("*.c;*.cpp;*.h"));
        QCOMPARE(files.mask(), std::string("*.c;*.cpp;*.h"));
        filter.setCurrentIndex(1);
        QCOMPARE(files.mask(), std::string("*.*"));
        // With nothing chosen, asking for the mask chooses the last entry.
        filter.setCurrentIndex(-1);
        QCOMPARE(filter.mask(), std::string("*.*"));
        // Checked after mask(), because that call is what moves the index from -1 to the last
        // entry.
        QCOMPARE(filter.currentIndex(), 1);
        filter.setFilter("");
        QCOMPARE(filter.count(), 0);
        // With no entries left to choose from, the mask falls back to all files.
        QCOMPARE(filter.mask(), std::string("*.*"));
    }

    // ---- the chain ----------------------------------------------------------

    void openingAFolderListsItsFiles() {
        DriveComboBox drives;
        DirectoryListBox folders;
        FileListBox files;
        FilterComboBox filter;
        // The drive box and folder list are linked in both directions, as are the folder and file
        // lists, so a change made in any of the three reaches the others.
        drives.setDirList(&folders);
        folders.setDriveBox(&drives);
        folders.setFileList(&files);
        files.setDirList(&folders);
        filter.setFileList(&files);
        filter.setFilter(kFilter);
        // Both drives contain the folder opened next; the longer match, the tree, is the one
        // expected to be chosen.
        drives.setDrives({"/", root_});
        files.ApplyFilePath(root_ + "/alpha");
        QCOMPARE(folders.directory(), root_ + "/alpha");
        QCOMPARE(files.directory(), root_ + "/alpha");
        // "alpha" holds only folders, so no file is listed.
        QCOMPARE(files.count(), 0);
        QCOMPARE(drives.drive(), root_);
        folders.setDirectory(root_);
        // The first filter entry is in force: the four readable C, C++ and header names plus the
        // one with the bad byte, without "x.txt".
        QCOMPARE(names(files).size(), 5);
        // Another drive shows its own folder; coming back shows the last one seen.
        folders.setDirectory(root_ + "/Beta");
        // Qt emits activated when the user picks an entry, not when code sets the index, so the
        // pick is imitated by emitting it.
        emit drives.activated(0);
        QCOMPARE(folders.directory(), std::string("/"));
        QCOMPARE(drives.drive(), std::string("/"));
        emit drives.activated(1);
        QCOMPARE(folders.directory(), root_ + "/Beta");
        QCOMPARE(platform::currentDirectory(), root_ + "/Beta");
        // The empty text moves nothing.
        files.ApplyFilePath("");
        QCOMPARE(folders.directory(), root_ + "/Beta");
    }

    void driveBoxListsTheRoot() {
        DriveComboBox drives;
        // The box fills itself on construction. How many entries it gets depends on the machine,
        // so only the first is fixed.
        QVERIFY(drives.count() >= 1);
        QCOMPARE(drives.itemText(0), QStringLiteral("/"));
    }
};

KWELT_GUI_TEST_MAIN(BrowseTest)
#include "tst_browse.moc"
