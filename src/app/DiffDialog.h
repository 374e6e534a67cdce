// The question before a diff: the old and the new version, each a folder or
// a revision of a git repository (its tags, branches and recent commits are
// offered with their dates and subjects; any revision git takes may be
// typed), and "." for the repository's working tree on the new side.
#pragma once

#include <QDate>
#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/sources.h"
#include "platform/git_refs.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSettings;

namespace kwelt {

class RevisionReader;

// "タグ", "ブランチ" or "コミット", as the revision lists name a choice's kind.
QString revisionKindText(platform::RevisionChoice::Kind kind);

// What the dialog answers: texts as typed or chosen (a chosen revision is its
// name, a date "2025/10/31 時点"); the repository empty for two plain folders.
struct DiffSides {
    QString repository;
    QString oldSide;
    QString newSide;
    // The dialog's folder choice (masks, subfolders; the rest as the
    // window's); none: the window's as it is.
    std::optional<Sources> choice = std::nullopt;
};

// The window's own settings, kept between starts apart from Kwelt.inf (whose
// contents stay those of the original program): the diff dialog's
// repository, sides, period and subfolder choice. An INI file in the user's
// configuration folder (~/.config/kwelt/window.ini).
std::unique_ptr<QSettings> windowSettings();

// A date side's text, "2025/10/31 時点": the last commit at or before the end
// of that day on HEAD's first-parent chain.
QString dateSideText(const QDate& day);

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
    QComboBox* period() const { return period_; }
    QCheckBox* subfolders() const { return subfolders_; }
    QLineEdit* masks() const { return masks_; }

    // The window's folder choice, which the dialog's own fields start from
    // (masks) or show (exclusions, tracked files); subfolders are the
    // dialog's own: on unless turned off here before, since a repository's
    // tree, or a project's folder, is the unit compared. Without it the
    // dialog answers no choice (DiffSides::choice), and the window's holds.
    void setChoice(const Sources& choice);
    // Puts back what was remembered (repository, sides, period, subfolders);
    // with no repository remembered, `repository` (the folder shown, or a
    // folder target) fills the field. A remembered "前月" is last month as of
    // now, not as of when it was chosen. Then reads the repository's lists.
    void restore(const QSettings& settings, const QString& repository);
    // Keeps what the dialog holds now for the next question.
    void remember(QSettings& settings) const;
    // Sets both sides to the period chosen in the period list ("前月": the
    // ends of the month before last and of last month, as of now()).
    void applyPeriod();

    // The folder question of the three "..." buttons (caption in, folder out,
    // empty for a cancel); a non-native dialog by default.
    std::function<QString(const QString& caption)> chooseFolder;
    // The date question of the two "日付..." buttons (caption and the date
    // shown first in, the day out, nothing for a cancel); a calendar.
    std::function<std::optional<QDate>(const QString& caption, const QDate& shown)> chooseDate;
    // The time the period is reckoned from, seconds since 1970; the clock's.
    std::function<std::int64_t()> now;

private:
    QString sideText(const QComboBox* box) const;
    void showRevisions(bool ok, const std::vector<platform::RevisionChoice>& choices,
                       const std::string& error);
    void chooseSideDate(QComboBox* side, const QString& caption);

    QLineEdit* repository_;
    QComboBox* oldSide_;
    QComboBox* newSide_;
    QLabel* note_;
    QComboBox* period_;
    QLabel* periodNote_;
    QCheckBox* subfolders_;
    QLineEdit* masks_;
    QLabel* choiceNote_;
    std::optional<Sources> choice_;  // set by setChoice
    QString oldTyped_, newTyped_;    // kept while the lists are read
    std::string readFrom_;           // the folder whose lists are shown or read
    RevisionReader* reader_;
};

}  // namespace kwelt
