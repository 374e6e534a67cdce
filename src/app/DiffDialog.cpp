/*
 * Asks for the two versions to compare, as folders, revisions or dates, and returns them as text
 * through sides(). The caller may first pass its settings to setChoice and saved ones to restore.
 * When the repository changes, readRepository puts the side texts away in oldTyped_ and newTyped_,
 * empties the lists and starts reader_; showRevisions later fills the lists and puts the texts
 * back. A chosen period writes both sides, and a side set by the user resets the period, which
 * relies on Qt signals that only the user's actions send.
 */
#include "app/DiffDialog.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "analysis/dated_versions.h"
#include "analysis/report_facts.h"
#include "app/RevisionReader.h"
#include "app/qt_bytes.h"
#include "platform/git_refs.h"

namespace kwelt {

namespace {

// How many of the newest commits the lists offer beside tags and branches.
constexpr std::size_t kRecentCommits = 30;

const QString kSidesNote = QStringLiteral(
    "旧・新にはフォルダ、またはリポジトリのリビジョン（タグ、ブランチ、コミット"
    "、HEAD~3 など）を指定します。新の「.」は作業ツリー（ディスク上のファイル）です。"
    "「2025/10/31 時点」は、HEAD から最初の親をたどって、その日の終わり（24:00）までの"
    "コミット日時（ローカル時刻）を持つ最後のコミットです。");

const QString kPeriodNote = QStringLiteral(
    "前月（月次報告）: 旧は前々月末、新は前月末の時点です。差分は、前月 1 日 0:00 から"
    "末日 24:00 までのコミット日時を持つコミット（HEAD から最初の親をたどったもの。"
    "マージはその内容ごと）による変更で、推移の「月」の行と同じ数になります。"
    "開くたびに、その日から見た前月になります。");

// The period list's entries' data.
const QString kNoPeriod;
// remember() writes this string to the settings and restore() looks it up, so changing it makes a
// saved period unknown.
const QString kLastMonth = QStringLiteral("lastMonth");

// Where the dialog keeps what it remembers in the window's settings.
const QString kRepositoryKey = QStringLiteral("diff/repository");
// A changed key loses the value already saved under the old one, and restore then falls back to
// its default.
const QString kOldKey = QStringLiteral("diff/old");
const QString kNewKey = QStringLiteral("diff/new");
const QString kPeriodKey = QStringLiteral("diff/period");
const QString kSubfoldersKey = QStringLiteral("diff/subfolders");

QComboBox* sideBox(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    // Enter in the field must not add the typed text as an entry: it would sit among the revisions
    // without any data.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMinimumWidth(460);
    // A chosen entry shows as the name it stands for, which can be edited on
    // ("v1.2" to "v1.2~3").
    QObject::connect(box, &QComboBox::activated, box, [box](int index) {
        if (box->itemData(index).isValid()) box->setEditText(box->itemData(index).toString());
    });
    return box;
}

}  // namespace

std::unique_ptr<QSettings> windowSettings() {
    // The two names decide which INI file is used. The object is made on the heap because a
    // QSettings cannot be copied or moved.
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("kwelt"), QStringLiteral("window"));
}

QString dateSideText(const QDate& day) {
    // chooseSideDate gives the side's text to momentOfName to find its day again, so a change of
    // form here concerns that function too.
    return day.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral(" 時点");
}

QString revisionKindText(platform::RevisionChoice::Kind kind) {
    switch (kind) {
        case platform::RevisionChoice::Kind::tag: return QStringLiteral("タグ");
        case platform::RevisionChoice::Kind::branch: return QStringLiteral("ブランチ");
        case platform::RevisionChoice::Kind::commit: return QStringLiteral("コミット");
    }
    return {};
}

DiffDialog::DiffDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DiffDialog"));
    setWindowTitle(QStringLiteral("差分を解析"));
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    column->addLayout(form);

    // Puts a field and its "..." button in one row. The click handler holds its own copies of
    // caption and onChosen, since it runs long after the constructor's locals are gone.
    auto withButton = [this](QWidget* field, const QString& caption, auto onChosen) {
        auto* row = new QHBoxLayout;
        row->addWidget(field, 1);
        auto* browse = new QPushButton(QStringLiteral("..."), this);
        browse->setFixedWidth(32);
        browse->setToolTip(caption);
        browse->setAccessibleName(caption);
        connect(browse, &QPushButton::clicked, this, [this, caption, onChosen] {
            // chooseFolder is called through the member at the click, so it can be assigned
            // further down in the constructor.
            const QString folder = chooseFolder(caption);
            if (!folder.isEmpty()) onChosen(folder);
        });
        row->addWidget(browse);
        return row;
    };

    repository_ = new QLineEdit(this);
    repository_->setObjectName(QStringLiteral("DiffRepository"));
    repository_->setPlaceholderText(
        QStringLiteral("git リポジトリのフォルダ（2 つのフォルダを比べるときは空）"));
    repository_->setToolTip(
        QStringLiteral("作業ツリーのサブフォルダを指定すると、2 "
                       "つのリビジョンをそのフォルダだけに限って比べます"));
    // A label of a row that holds a field and its button has no buddy of its
    // own: without one it shows its "&" instead of underlining the key.
    auto label = [this](const QString& text, QWidget* field, const QString& name) {
        auto* shown = new QLabel(text, this);
        shown->setBuddy(field);
        field->setAccessibleName(name);
        return shown;
    };
    form->addRow(label(QStringLiteral("リポジトリ(&R):"), repository_,
                       QStringLiteral("リポジトリのフォルダ")),
                 withButton(repository_, QStringLiteral("リポジトリのフォルダを選択"),
                            [this](const QString& folder) {
                                repository_->setText(folder);
                                // setText does not emit editingFinished, so the read has to be
                                // started by hand.
                                readRepository();
                            }));
    // editingFinished comes with Enter or the loss of focus, not with each key, so a half-typed
    // path starts no read.
    connect(repository_, &QLineEdit::editingFinished, this, &DiffDialog::readRepository);

    oldSide_ = sideBox(this, "DiffOldSide");
    newSide_ = sideBox(this, "DiffNewSide");
    period_ = new QComboBox(this);
    // What is captured by reference here is used only while the constructor runs; the handlers
    // connected inside keep this, side and the caption by value.
    auto sideRow = [&](QComboBox* side, const QString& folderCaption, const QString& dateCaption,
                       const char* dateName) {
        auto* row = withButton(side, folderCaption, [this, side](const QString& folder) {
            side->setEditText(folder);
            // setEditText sends neither textEdited nor activated, so the period has to be reset
            // here.
            period_->setCurrentIndex(0);
        });
        auto* date = new QPushButton(QStringLiteral("日付..."), this);
        date->setObjectName(QString::fromLatin1(dateName));
        date->setToolTip(dateCaption);
        connect(date, &QPushButton::clicked, this,
                [this, side, dateCaption] { chooseSideDate(side, dateCaption); });
        row->addWidget(date);
        // A side the user sets is no longer the period's.
        connect(side->lineEdit(), &QLineEdit::textEdited, this,
                [this] { period_->setCurrentIndex(0); });
        // Both signals come from the user alone, so the period stays chosen when applyPeriod fills
        // the sides. Setting index 0 does not emit the period box's activated either, so
        // applyPeriod is not called in return.
        connect(side, &QComboBox::activated, this, [this] { period_->setCurrentIndex(0); });
        return row;
    };
    form->addRow(label(QStringLiteral("旧(&O):"), oldSide_,
                       QStringLiteral("旧の版（フォルダ、リビジョンまたは日付）")),
                 sideRow(oldSide_, QStringLiteral("旧フォルダを選択"),
                         QStringLiteral("旧の日付を選択（その日の終わりの時点）"), "DiffOldDate"));
    form->addRow(label(QStringLiteral("新(&N):"), newSide_,
                       QStringLiteral("新の版（フォルダ、リビジョンまたは日付）")),
                 sideRow(newSide_, QStringLiteral("新フォルダを選択"),
                         QStringLiteral("新の日付を選択（その日の終わりの時点）"), "DiffNewDate"));
    period_->setObjectName(QStringLiteral("DiffPeriod"));
    period_->addItem(QStringLiteral("指定しない（旧・新のとおり）"), kNoPeriod);
    period_->addItem(QStringLiteral("前月（月次報告）"), kLastMonth);
    connect(period_, &QComboBox::activated, this, [this] { applyPeriod(); });
    form->addRow(label(QStringLiteral("期間(&P):"), period_, QStringLiteral("期間")), period_);
    periodNote_ = new QLabel(kPeriodNote, this);
    periodNote_->setObjectName(QStringLiteral("DiffPeriodNote"));
    periodNote_->setWordWrap(true);
    form->addRow(QString(), periodNote_);

    // The files compared are chosen here, in sight: a choice made for a count
    // of one folder (its subfolders off) would otherwise leave a whole
    // repository's tree out without a word.
    masks_ = new QLineEdit(this);
    masks_->setObjectName(QStringLiteral("DiffMasks"));
    masks_->setToolTip(QStringLiteral("比べるファイルのマスク（*.c;*.h のように ; で区切る）"));
    form->addRow(
        label(QStringLiteral("マスク(&M):"), masks_, QStringLiteral("比べるファイルのマスク")),
        masks_);
    subfolders_ = new QCheckBox(QStringLiteral("サブフォルダも対象"), this);
    subfolders_->setObjectName(QStringLiteral("DiffSubfolders"));
    // Stays on until restore reads a saved value; setChoice does not copy the window's setting
    // into it.
    subfolders_->setChecked(true);
    subfolders_->setAccessibleName(QStringLiteral("サブフォルダも対象"));
    subfolders_->setToolTip(
        QStringLiteral("オフにすると、フォルダ（リビジョンではその最上位）の直下のファイルだけを"
                       "比べます"));
    form->addRow(QString(), subfolders_);
    choiceNote_ = new QLabel(this);
    choiceNote_->setObjectName(QStringLiteral("DiffChoiceNote"));
    choiceNote_->setWordWrap(true);
    form->addRow(QString(), choiceNote_);
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("DiffNote"));
    note_->setWordWrap(true);
    note_->setText(kSidesNote);
    // The reader reports success and failure alike through this callback, and has the dialog as
    // its parent.
    reader_ =
        new RevisionReader([this](bool ok, const std::vector<platform::RevisionChoice>& choices,
                                  const std::string& error) { showRevisions(ok, choices, error); },
                           this);
    column->addWidget(note_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);

    chooseFolder = [this](const QString& caption) {
        return QFileDialog::getExistingDirectory(
            this, caption, QString(), QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    };
    chooseDate = [this](const QString& caption, const QDate& shown) -> std::optional<QDate> {
        // This dialog lives on the stack and owns its layout, calendar and buttons, so they are
        // gone on return; the date leaves by value.
        QDialog ask(this);
        ask.setWindowTitle(caption);
        auto* layout = new QVBoxLayout(&ask);
        auto* calendar = new QCalendarWidget(&ask);
        calendar->setSelectedDate(shown);
        layout->addWidget(calendar);
        auto* answer = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &ask);
        connect(answer, &QDialogButtonBox::accepted, &ask, &QDialog::accept);
        connect(answer, &QDialogButtonBox::rejected, &ask, &QDialog::reject);
        // A double click or Enter on a day counts as OK.
        connect(calendar, &QCalendarWidget::activated, &ask, &QDialog::accept);
        layout->addWidget(answer);
        if (ask.exec() != QDialog::Accepted) return std::nullopt;
        return calendar->selectedDate();
    };
    // The clock is called at each use, so applyPeriod takes the month from the moment it runs, not
    // from when the dialog was built.
    now = [] { return QDateTime::currentSecsSinceEpoch(); };
    // Hidden until setChoice supplies the settings it describes.
    choiceNote_->setVisible(false);
}

void DiffDialog::setChoice(const Sources& choice) {
    choice_ = choice;
    // Only the settings are kept: sides() hands back a choice without items.
    choice_->items.clear();
    // The field shows the masks as text while choice_ keeps the bytes; sides() compares the two to
    // notice an edit.
    masks_->setText(displayText(choice_->masks));
    choiceNote_->setVisible(true);
    QStringList window;
    window << (choice_->folders.excluded.empty() ? QStringLiteral("除外なし")
                                                 : QStringLiteral("除外あり"));
    if (choice_->folders.trackedOnly) window << QStringLiteral("追跡ファイルのみ");
    // With no exclusions and tracked files only, the brackets hold 除外なし、追跡ファイルのみ.
    choiceNote_->setText(QStringLiteral("除外と「追跡ファイルのみ」はメイン画面の設定です（%1）")
                             .arg(window.join(QStringLiteral("、"))));
}

void DiffDialog::chooseSideDate(QComboBox* side, const QString& caption) {
    // The day shown first is the side's own when it is a date.
    QDate shown = QDate::currentDate();
    // A text that names no moment, such as a folder or a revision, leaves the calendar opening on
    // today.
    if (const std::optional<std::int64_t> moment = momentOfName(utf8Bytes(side->currentText())))
        shown = QDateTime::fromSecsSinceEpoch(*moment).date();
    const std::optional<QDate> day = chooseDate(caption, shown);
    // Cancelling changes neither the side nor the period.
    if (!day || !day->isValid()) return;
    side->setEditText(dateSideText(*day));
    period_->setCurrentIndex(0);
}

void DiffDialog::applyPeriod() {
    // Going back to no period leaves the sides as they stand instead of clearing them.
    if (period_->currentData().toString() != kLastMonth) return;
    // Run in November 2025, this is meant to give the end of September as old and the end of
    // October as new, as kPeriodNote says; without a result both sides stay.
    const std::optional<MomentPeriod> month = lastMonthOf(now());
    if (!month) return;
    oldSide_->setEditText(displayText(momentName(month->oldMoment)));
    newSide_->setEditText(displayText(momentName(month->newMoment)));
}

void DiffDialog::restore(const QSettings& settings, const QString& repository) {
    const QString remembered = settings.value(kRepositoryKey).toString();
    // The repository passed in is only a default for when none was remembered.
    repository_->setText(remembered.isEmpty() ? repository : remembered);
    subfolders_->setChecked(settings.value(kSubfoldersKey, true).toBool());
    // findData gives -1 for an unknown value and 0 is the entry for no period; the tests for > 0
    // treat both alike.
    const int period = period_->findData(settings.value(kPeriodKey).toString());
    period_->setCurrentIndex(period > 0 ? period : 0);
    if (period > 0) {
        // Worked out afresh, with the saved side texts ignored: last month saved in October meant
        // September, but restored in November it has to mean October. setCurrentIndex does not
        // emit activated, hence the direct call.
        applyPeriod();
    } else {
        oldSide_->setEditText(settings.value(kOldKey).toString());
        newSide_->setEditText(settings.value(kNewKey).toString());
    }
    // This comes last because readRepository puts the side texts away before it clears the boxes,
    // and those must be the restored ones.
    if (!repository_->text().trimmed().isEmpty()) readRepository();
}

void DiffDialog::remember(QSettings& settings) const {
    // sides() gives revision names in place of the long list labels, so a saved side makes sense
    // before the lists are filled again.
    const DiffSides held = sides();
    settings.setValue(kRepositoryKey, held.repository);
    settings.setValue(kOldKey, held.oldSide);
    settings.setValue(kNewKey, held.newSide);
    settings.setValue(kPeriodKey, period_->currentData().toString());
    settings.setValue(kSubfoldersKey, subfolders_->isChecked());
    // Writes the file now instead of leaving it to the settings object's later flush.
    settings.sync();
}

void DiffDialog::readRepository() {
    const std::string folder = fileNameBytes(repository_->text().trimmed());
    // The field's end of editing comes again as the dialog closes: the lists
    // of the folder read already, or being read, stay, and so do the sides.
    if (!folder.empty() && folder == readFrom_) return;
    // Set before the outcome is known, and showRevisions does not reset it on failure: leaving the
    // field with the same path does not try again.
    readFrom_ = folder;
    // While a read is running the boxes have been cleared for it, so the texts kept when it began
    // must not be overwritten with what they hold now.
    if (!reader_->busy()) {
        oldTyped_ = oldSide_->currentText();
        newTyped_ = newSide_->currentText();
    }
    oldSide_->clear();
    newSide_->clear();
    if (folder.empty()) {
        // An empty field is a valid state, used to compare two plain folders: the running read is
        // cancelled and the kept side texts go back at once.
        reader_->cancel();
        note_->setText(kSidesNote);
        oldSide_->setEditText(oldTyped_);
        newSide_->setEditText(newTyped_);
        return;
    }
    note_->setText(QStringLiteral("リビジョンを読んでいます…"));
    reader_->read(folder, kRecentCommits);
}

bool DiffDialog::readingRevisions() const { return reader_->busy(); }

void DiffDialog::showRevisions(bool ok, const std::vector<platform::RevisionChoice>& choices,
                               const std::string& error) {
    // What was typed since the read began stands too (the lists were emptied
    // when it began).
    if (!oldSide_->currentText().isEmpty()) oldTyped_ = oldSide_->currentText();
    if (!newSide_->currentText().isEmpty()) newTyped_ = newSide_->currentText();
    if (!ok) {
        note_->setText(QStringLiteral("リビジョンを読めません。\n") + displayText(error));
        // What was typed or remembered stays, a folder or a date alike.
        oldSide_->setEditText(oldTyped_);
        newSide_->setEditText(newTyped_);
        return;
    }
    note_->setText(kSidesNote);
    // Only the new side offers the working tree. The item's data is the bare dot, which is what
    // sides() returns for it.
    newSide_->addItem(QStringLiteral(".　作業ツリー（ディスク上のファイル）"), QStringLiteral("."));
    for (const platform::RevisionChoice& c : choices) {
        // As the summary names a version: local time with its offset.
        const QString date = displayText(localMinuteText(c.time));
        // All four texts go in with one arg call, so a %1 inside a commit subject is kept as it is
        // and not replaced by a later argument.
        const QString shown =
            QStringLiteral("%1　%2　%3　%4")
                .arg(displayText(c.name), revisionKindText(c.kind), date, displayText(c.subject));
        const QString name = displayText(c.name);
        // The name travels as the item's data beneath the label; sideBox and sideText use it to
        // get from the label back to the revision.
        oldSide_->addItem(shown, name);
        newSide_->addItem(shown, name);
    }
    // The newest tag (or branch) against the working tree, unless typed already.
    oldSide_->setEditText(oldTyped_.isEmpty() && oldSide_->count() > 0
                              ? oldSide_->itemData(0).toString()
                              : oldTyped_);
    // Both fields are set even when a text was kept, because the first item added to an empty box
    // becomes current and puts its long label there. With nothing typed, new is the dot; old takes
    // its first revision, or stays empty when there are no choices.
    newSide_->setEditText(newTyped_.isEmpty() ? QStringLiteral(".") : newTyped_);
}

QString DiffDialog::sideText(const QComboBox* box) const {
    // A chosen entry stands for its revision; anything else is as typed.
    const int chosen = box->findText(box->currentText());
    // The field can hold a whole list label, which is no usable revision name, so the entry's data
    // is returned instead. Edited text such as v1.2~3 equals no label and is returned trimmed.
    if (chosen >= 0 && box->itemData(chosen).isValid()) return box->itemData(chosen).toString();
    return box->currentText().trimmed();
}

DiffSides DiffDialog::sides() const {
    DiffSides sides{repository_->text().trimmed(), sideText(oldSide_), sideText(newSide_), {}};
    // If setChoice was not called, the result carries no choice, and the mask field and the check
    // box have no effect.
    if (choice_) {
        sides.choice = *choice_;
        // The window's masks as bytes, unless edited here.
        if (masks_->text() != displayText(choice_->masks))
            sides.choice->masks = fileNameBytes(masks_->text());
        // The check box here wins over the window's own subfolder setting; exclusions and the
        // tracked-only setting pass through unchanged.
        sides.choice->folders.recursive = subfolders_->isChecked();
    }
    return sides;
}

}  // namespace kwelt
