// Adding targets as on a Linux desktop: folders and files dragged in from a
// file manager (real drag and drop events), the Ctrl+L path box that moves the
// browsing panel, the right click that selects every file wherever it lands,
// and the filter box's entry for every C and C++ file name.
#include <QAction>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>

#include "app/PathBox.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "gui_test_support.h"

using namespace kwelt;
using namespace kwelt::test;

namespace {

constexpr char kAllCxxMask[] =
    "*.c;*.cc;*.cpp;*.cxx;*.c++;*.h;*.hh;*.hpp;*.hxx;*.h++;*.inl;*.ipp;*.tcc";

QUrl urlOf(const std::string& path) { return QUrl::fromLocalFile(qs(path)); }

// Drags `urls` over `view`'s viewport and drops them there, as the display
// delivers a drop from a file manager. Returns whether the drop was taken.
bool dropOn(QAbstractItemView* view, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QWidget* target = view->viewport();
    const QPoint at = target->rect().center();
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted()) return false;
    QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

// Answers the path box with `text` (Cancel when null) as soon as it opens.
void answerPathBox(const QString& text, QString* proposed = nullptr) {
    QTimer::singleShot(0, [text, proposed] {
        auto* box = qobject_cast<PathBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        if (proposed != nullptr) *proposed = box->path();
        if (text.isNull()) {
            box->reject();
            return;
        }
        QTest::keyClicks(box->PathEdit, text);  // typed over the proposed folder, which is selected
        QTest::keyClick(box->PathEdit, Qt::Key_Return);
    });
}

}  // namespace

class TargetsTest : public QObject {
    Q_OBJECT

private:
    Fixture fx_;
    Fixture home_;
    std::string startDir_;

    QStringList folderColumn(const TForm1& form, int col) {
        QStringList out;
        for (int r = 1; r <= form.folderCount; ++r)
            out << qs(form.CheckDirectoryCells->cell(col, r));
        return out;
    }

    QStringList fileTargets(const TForm1& form) {
        QStringList out;
        for (int i = 0; i < form.CheckFileList->count(); ++i)
            out << form.CheckFileList->item(i)->text();
        return out;
    }

private slots:
    void initTestCase() {
        qputenv("HOME", QByteArray::fromStdString(home_.root()));
        startDir_ = platform::currentDirectory();
        fx_.mkdir("a/sub");
        fx_.mkdir("b");
        fx_.write("a/one.c", "x;\n");
        fx_.write("a/two.hpp", "y;\n");
        fx_.write("a/three.txt", "z\n");
        fx_.write("b/Four.C", "w;\n");
        fx_.write("plain.c", "");
    }
    void init() { QVERIFY(::chdir(home_.root().c_str()) == 0); }
    void cleanup() { QVERIFY(::chdir(startDir_.c_str()) == 0); }

    // ---- drag and drop -------------------------------------------------------------

    void foldersDroppedBecomeFolderTargets() {
        ErrorRecorder boxes;
        TForm1 form;
        form.ExtFilter->setCurrentIndex(2);
        QVERIFY(dropOn(form.CheckDirectoryList, {urlOf(fx_.path("a")), urlOf(fx_.path("plain.c")),
                                                 urlOf(fx_.path("b") + "/")}));
        // The file is no folder target; "b/" is the folder "b".
        QCOMPARE(folderColumn(form, 1), (QStringList{qs(fx_.path("a")), qs(fx_.path("b"))}));
        QCOMPARE(folderColumn(form, 2), (QStringList{kAllCxxMask, kAllCxxMask}));
        QCOMPARE(folderColumn(form, 0), (QStringList{"1", "2"}));
        QCOMPARE(form.CheckControl->currentIndex(), 0);
        // The same folder again, whatever the mask now: still two targets.
        form.ExtFilter->setCurrentIndex(0);
        QVERIFY(dropOn(form.CheckDirectoryList, {urlOf(fx_.path("a"))}));
        QCOMPARE(form.folderCount, 2);
        // What is no local file is not taken at all.
        QVERIFY(
            !dropOn(form.CheckDirectoryList, {QUrl(QStringLiteral("https://example.org/src"))}));
        QCOMPARE(form.folderCount, 2);
        QVERIFY(boxes.texts.isEmpty());
    }

    void filesDroppedJoinTheFileTargets() {
        ErrorRecorder boxes;
        TForm1 form;
        form.CheckControl->setCurrentIndex(1);
        QVERIFY(dropOn(form.CheckFileList, {urlOf(fx_.path("a/two.hpp")), urlOf(fx_.path("a")),
                                            urlOf(fx_.path("b/Four.C"))}));
        QCOMPARE(fileTargets(form),
                 (QStringList{qs(fx_.path("a/two.hpp")), qs(fx_.path("b/Four.C"))}));
        // Already there when letter case is ignored: skipped, the others added.
        QVERIFY(
            dropOn(form.CheckFileList, {urlOf(fx_.path("b/four.c")), urlOf(fx_.path("a/one.c"))}));
        QCOMPARE(fileTargets(form),
                 (QStringList{qs(fx_.path("a/two.hpp")), qs(fx_.path("b/Four.C")),
                              qs(fx_.path("a/one.c"))}));
        // A dropped file runs like any other file target.
        form.Button2->click();
        QVERIFY(finishJob(form));
        QCOMPARE(form.ResultCells->gridRowCount(), 5);
        QVERIFY(boxes.texts.isEmpty());
    }

    // ---- Ctrl+L ----------------------------------------------------------------------

    void ctrlLMovesTheBrowsingPanel() {
        ErrorRecorder boxes;
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(form.GoToFolder->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
        form.DirectoryList->setDirectory(fx_.root());
        QString proposed;
        answerPathBox(qs(fx_.path("a")), &proposed);
        QTest::keyClick(&form, Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(proposed, qs(fx_.root()));  // the folder shown, to edit
        QCOMPARE(form.DirectoryList->directory(), fx_.path("a"));
        QCOMPARE(form.FileList->directory(), fx_.path("a"));
        QCOMPARE(platform::currentDirectory(), fx_.path("a"));
        QStringList listed;
        for (int i = 0; i < form.FileList->count(); ++i) listed << form.FileList->item(i)->text();
        QCOMPARE(listed, (QStringList{"one.c"}));
        // Relative to the folder shown, and "~" for the home folder.
        answerPathBox(QStringLiteral("sub"));
        form.GoToFolder->trigger();
        QCOMPARE(form.DirectoryList->directory(), fx_.path("a/sub"));
        answerPathBox(QStringLiteral("~"));
        form.GoToFolder->trigger();
        QCOMPARE(form.DirectoryList->directory(), home_.root());
        // Cancel changes nothing.
        answerPathBox(QString());
        form.GoToFolder->trigger();
        QCOMPARE(form.DirectoryList->directory(), home_.root());
        QVERIFY(boxes.texts.isEmpty());
        form.close();
    }

    void unusablePathIsAnErrorAndNothingChanges_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "missing"
                                 << "ファイルまたはフォルダが見つかりません";
        QTest::newRow("a file") << "plain.c"
                                << "フォルダではありません";
    }

    void unusablePathIsAnErrorAndNothingChanges() {
        QFETCH(QString, typed);
        QFETCH(QString, reason);
        ErrorRecorder boxes;
        TForm1 form;
        form.DirectoryList->setDirectory(fx_.root());
        form.DirectoryList->setCurrentRow(0);
        const QString path = qs(fx_.path(typed.toStdString()));
        answerPathBox(path);
        form.GoToFolder->trigger();
        QCOMPARE(boxes.texts,
                 QStringList{"フォルダ \"" + path + "\" に移動できません。\n" + reason + "."});
        QCOMPARE(form.DirectoryList->directory(), fx_.root());
        QCOMPARE(form.DirectoryList->itemIndex(), 0);
        QCOMPARE(platform::currentDirectory(), fx_.root());
    }

    // ---- the file list's right click -------------------------------------------------

    void rightClickAnywhereSelectsEveryFile() {
        ErrorRecorder boxes;
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.ExtFilter->setCurrentIndex(1);
        form.DirectoryList->setDirectory(fx_.path("a"));
        QCOMPARE(form.FileList->count(), 3);
        QWidget* list = form.FileList->viewport();
        const QRect last = form.FileList->visualItemRect(form.FileList->item(2));
        const QPoint places[] = {last.center(), QPoint(5, last.bottom() + 20),
                                 QPoint(list->width() - 3, list->height() - 3)};
        for (Qt::KeyboardModifiers modifiers :
             {Qt::KeyboardModifiers{}, Qt::KeyboardModifiers{Qt::ShiftModifier}})
            for (const QPoint& at : places) {
                form.FileList->clearSelection();
                // As the display delivers it, to the window at that place.
                QTest::mouseClick(form.windowHandle(), Qt::RightButton, modifiers,
                                  list->mapTo(&form, at));
                QCOMPARE(form.FileList->selectedItems().size(), 3);
            }
        // A double click of the right button adds nothing; the left one adds.
        QTest::mouseDClick(list, Qt::RightButton, {}, last.center());
        QCOMPARE(form.CheckFileList->count(), 0);
        QTest::mouseClick(form.AddFileButton, Qt::LeftButton);
        QCOMPARE(form.CheckFileList->count(), 3);
        form.close();
    }

    // ---- the filter box ----------------------------------------------------------------

    void filterBoxOffersEveryCxxName() {
        ErrorRecorder boxes;
        TForm1 form;
        QCOMPARE(form.ExtFilter->count(), 3);
        QCOMPARE(
            form.ExtFilter->itemText(2),
            QStringLiteral(
                "C/C++ "
                "すべて(*.c;*.cc;*.cpp;*.cxx;*.c++;*.h;*.hh;*.hpp;*.hxx;*.h++;*.inl;*.ipp;*.tcc)"));
        QCOMPARE(form.ExtFilter->maskOf(2), std::string(kAllCxxMask));
        QCOMPARE(form.ExtFilter->currentIndex(), 0);  // the first stays the default
        form.DirectoryList->setDirectory(fx_.path("a"));
        form.ExtFilter->setCurrentIndex(2);
        QStringList listed;
        for (int i = 0; i < form.FileList->count(); ++i) listed << form.FileList->item(i)->text();
        QCOMPARE(listed, (QStringList{"one.c", "two.hpp"}));
    }
};

KWELT_GUI_TEST_MAIN(TargetsTest)
#include "tst_targets.moc"
