/*
 * Builds the box from a label, one line to type in and two buttons; the typed text is read through
 * path().
 */
#include "app/PathBox.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace kwelt {

PathBox::PathBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PathBox"));
    setWindowTitle(QStringLiteral("フォルダへ移動"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("移動するフォルダ(&F):"), this);
    PathEdit = new QLineEdit(this);
    PathEdit->setObjectName(QStringLiteral("PathEdit"));
    PathEdit->setMinimumWidth(360);
    // The buddy makes the label's "&F" key put the cursor in PathEdit.
    label->setBuddy(PathEdit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK accepts whatever was typed, even an empty line; the text is not checked here.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(label);
    layout->addWidget(PathEdit);
    layout->addWidget(buttons);
}

void PathBox::setPath(const QString& path) {
    PathEdit->setText(path);
    PathEdit->selectAll();
}

}  // namespace kwelt
