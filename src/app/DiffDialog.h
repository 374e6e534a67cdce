// The question before a diff: the old and the new version, each a folder or
// a revision of a git repository (its tags, branches and recent commits are
// offered with their dates and subjects; any revision git takes may be
// typed), and "." for the repository's working tree on the new side.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "platform/git_refs.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace kwelt {

class RevisionReader;

// "タグ", "ブランチ" or "コミット", as the revision lists name a choice's kind.
QString revisionKindText(platform::RevisionChoice::Kind kind);

// What the dialog answers: texts as typed or chosen (a chosen revision is its
// name); the repository empty for two plain folders.
struct DiffSides {
    QString repository;
    QString oldSide;
    QString newSide;
};

class DiffDialog : public QDialog {
    Q_OBJECT
public:
    explicit DiffDialog(QWidget* parent = nullptr);

    DiffSides sides() const;
    // Fills the two sides' lists from the repository field's folder, read
    // off the window's thread (readingRevisions() until they are filled); a
    // folder in no repository leaves them empty and says so.
    void readRepository();
    bool readingRevisions() const;

    QLineEdit* repository() const { return repository_; }
    QComboBox* oldSide() const { return oldSide_; }
    QComboBox* newSide() const { return newSide_; }

    // The folder question of the three "..." buttons (caption in, folder out,
    // empty for a cancel); a non-native dialog by default.
    std::function<QString(const QString& caption)> chooseFolder;

private:
    QString sideText(const QComboBox* box) const;
    void showRevisions(bool ok, const std::vector<platform::RevisionChoice>& choices,
                       const std::string& error);

    QLineEdit* repository_;
    QComboBox* oldSide_;
    QComboBox* newSide_;
    QLabel* note_;
    QString oldTyped_, newTyped_;  // kept while the lists are read
    RevisionReader* reader_;
};

}  // namespace kwelt
