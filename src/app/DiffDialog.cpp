#include "app/DiffDialog.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "app/RevisionReader.h"
#include "app/qt_bytes.h"
#include "platform/git_refs.h"

namespace kwelt {

namespace {

// How many of the newest commits the lists offer beside tags and branches.
constexpr std::size_t kRecentCommits = 30;

const QString kSidesNote = QStringLiteral(
    "旧・新にはフォルダ、またはリポジトリのリビジョン（タグ、ブランチ、コミット"
    "、HEAD~3 など）を指定します。新の「.」は作業ツリー（ディスク上のファイル）です。");

QComboBox* sideBox(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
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

    auto withButton = [this](QWidget* field, const QString& caption, auto onChosen) {
        auto* row = new QHBoxLayout;
        row->addWidget(field, 1);
        auto* browse = new QPushButton(QStringLiteral("..."), this);
        browse->setFixedWidth(32);
        browse->setToolTip(caption);
        connect(browse, &QPushButton::clicked, this, [this, caption, onChosen] {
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
    form->addRow(QStringLiteral("リポジトリ(&R):"),
                 withButton(repository_, QStringLiteral("リポジトリのフォルダを選択"),
                            [this](const QString& folder) {
                                repository_->setText(folder);
                                readRepository();
                            }));
    connect(repository_, &QLineEdit::editingFinished, this, &DiffDialog::readRepository);

    oldSide_ = sideBox(this, "DiffOldSide");
    newSide_ = sideBox(this, "DiffNewSide");
    form->addRow(QStringLiteral("旧(&O):"),
                 withButton(oldSide_, QStringLiteral("旧フォルダを選択"),
                            [this](const QString& folder) { oldSide_->setEditText(folder); }));
    form->addRow(QStringLiteral("新(&N):"),
                 withButton(newSide_, QStringLiteral("新フォルダを選択"),
                            [this](const QString& folder) { newSide_->setEditText(folder); }));
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("DiffNote"));
    note_->setWordWrap(true);
    note_->setText(kSidesNote);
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
}

void DiffDialog::readRepository() {
    const std::string folder = fileNameBytes(repository_->text().trimmed());
    if (!reader_->busy()) {
        oldTyped_ = oldSide_->currentText();
        newTyped_ = newSide_->currentText();
    }
    oldSide_->clear();
    newSide_->clear();
    if (folder.empty()) {
        reader_->cancel();
        note_->setText(kSidesNote);
        return;
    }
    note_->setText(QStringLiteral("リビジョンを読んでいます…"));
    reader_->read(folder, kRecentCommits);
}

bool DiffDialog::readingRevisions() const { return reader_->busy(); }

void DiffDialog::showRevisions(bool ok, const std::vector<platform::RevisionChoice>& choices,
                               const std::string& error) {
    if (!ok) {
        note_->setText(QStringLiteral("リビジョンを読めません: ") + displayText(error));
        return;
    }
    note_->setText(kSidesNote);
    newSide_->addItem(QStringLiteral(".　作業ツリー（ディスク上のファイル）"), QStringLiteral("."));
    for (const platform::RevisionChoice& c : choices) {
        const QString date =
            QDateTime::fromSecsSinceEpoch(c.time).toString(QStringLiteral("yyyy/MM/dd HH:mm"));
        const QString shown =
            QStringLiteral("%1　%2　%3　%4")
                .arg(displayText(c.name), revisionKindText(c.kind), date, displayText(c.subject));
        const QString name = displayText(c.name);
        oldSide_->addItem(shown, name);
        newSide_->addItem(shown, name);
    }
    // The newest tag (or branch) against the working tree, unless typed already.
    oldSide_->setEditText(oldTyped_.isEmpty() && oldSide_->count() > 0
                              ? oldSide_->itemData(0).toString()
                              : oldTyped_);
    newSide_->setEditText(newTyped_.isEmpty() ? QStringLiteral(".") : newTyped_);
}

QString DiffDialog::sideText(const QComboBox* box) const {
    // A chosen entry stands for its revision; anything else is as typed.
    const int chosen = box->findText(box->currentText());
    if (chosen >= 0 && box->itemData(chosen).isValid()) return box->itemData(chosen).toString();
    return box->currentText().trimmed();
}

DiffSides DiffDialog::sides() const {
    return {repository_->text().trimmed(), sideText(oldSide_), sideText(newSide_)};
}

}  // namespace kwelt
