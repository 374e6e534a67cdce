// What a keyboard or a screen reader needs of the window and its dialogs: a
// label with a mnemonic has the field it names as its buddy (so the key
// reaches it and no literal "&" shows), and every input field has a name.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include "app/AboutBox.h"
#include "app/DiffDialog.h"
#include "app/PathBox.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "gui_test_support.h"

using namespace kwelt;
using namespace kwelt::test;

namespace {

bool insideComboBox(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p) != nullptr) return true;
    return false;
}

// Whether `w` is something the user types into, chooses in or presses.
bool isField(const QWidget* w) {
    // Qt's own parts: a tool bar's extension button, a table's corner
    // button, a line edit's clear button; none takes the focus.
    if (w->objectName().startsWith(QStringLiteral("qt_"))) return false;
    for (const char* part : {"QTableCornerButton", "QLineEditIconButton"})
        if (w->inherits(part)) return false;
    if (qobject_cast<const QHeaderView*>(w) != nullptr || insideComboBox(w)) return false;
    return qobject_cast<const QLineEdit*>(w) != nullptr ||
           qobject_cast<const QComboBox*>(w) != nullptr ||
           qobject_cast<const QAbstractButton*>(w) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(w) != nullptr ||
           qobject_cast<const QAbstractItemView*>(w) != nullptr;
}

// The name assistive technology gives `w`: its accessible name, else a
// button's text, else the text of the label whose buddy it is (the "labelled
// by" relation; on Linux Qt gives a combo box's current text as its name).
QString nameOf(QWidget* w, QWidget* root) {
    if (!w->accessibleName().isEmpty()) return w->accessibleName();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->buddy() == w) return label->text();
    return {};
}

// The fields under `root` whose name is missing or says nothing ("...", "→").
QStringList unnamedFields(QWidget* root) {
    QStringList unnamed;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!isField(w)) continue;
        const QString name = nameOf(w, root);
        bool says = false;
        for (const QChar c : name) says = says || c.isLetterOrNumber();
        if (!says)
            unnamed << QStringLiteral("%1 %2 \"%3\"")
                           .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
                                name);
    }
    return unnamed;
}

// The labels under `root` that show a mnemonic ("(&R)") but have no buddy:
// they draw the "&" as it is and the key reaches nothing.
QStringList labelsWithoutBuddy(QWidget* root) {
    QStringList lonely;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        const QString text = label->text();
        const bool mnemonic = text.contains(QRegularExpression(QStringLiteral("&[^& ]")));
        if (mnemonic && label->buddy() == nullptr) lonely << text;
    }
    return lonely;
}

}  // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT
    Fixture fx_;
    std::string startDir_;

private slots:
    void initTestCase() {
        startDir_ = platform::currentDirectory();
        QVERIFY(::chdir(fx_.root().c_str()) == 0);  // the settings file lands here
    }
    void cleanupTestCase() { QVERIFY(::chdir(startDir_.c_str()) == 0); }
    void init() { QVERIFY(::chdir(fx_.root().c_str()) == 0); }

    // The diff dialog's labels are buddies of their fields: Alt and the
    // underlined key moves to the field.
    void diffDialogMnemonicsReachTheirFields() {
        DiffDialog dialog;
        QCOMPARE(labelsWithoutBuddy(&dialog), QStringList());
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        const struct {
            Qt::Key key;
            QWidget* field;
        } cases[] = {
            {Qt::Key_O, dialog.oldSide()},
            {Qt::Key_N, dialog.newSide()},
            {Qt::Key_R, dialog.repository()},
        };
        for (const auto& c : cases) {
            QTest::keyClick(&dialog, c.key, Qt::AltModifier);
            QWidget* focus = QApplication::focusWidget();
            // An editable box hands its focus to its line edit.
            QVERIFY2(focus == c.field || (focus != nullptr && focus->parentWidget() == c.field),
                     focus != nullptr ? focus->metaObject()->className() : "nothing");
        }
    }

    // Every field of every page of the main window and of every dialog has
    // a name that says what it is.
    void everyFieldHasAName() {
        TForm1 form;
        QVERIFY2(unnamedFields(&form).isEmpty(),
                 qPrintable(unnamedFields(&form).join(QLatin1Char('|'))));
        QCOMPARE(labelsWithoutBuddy(&form), QStringList());
        DiffDialog dialog;
        QCOMPARE(unnamedFields(&dialog), QStringList());
        PathBox pathBox;
        QCOMPARE(unnamedFields(&pathBox), QStringList());
        QCOMPARE(labelsWithoutBuddy(&pathBox), QStringList());
        TForm2 progress;
        QCOMPARE(unnamedFields(&progress), QStringList());
        TAboutBox about;
        QCOMPARE(unnamedFields(&about), QStringList());
    }
};

KWELT_GUI_TEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
