// The small box Ctrl+L opens: one line to type the folder the browsing panel
// moves to, with OK and Cancel.
#pragma once

#include <QDialog>
#include <QLineEdit>

namespace kwelt {

class PathBox : public QDialog {
    Q_OBJECT
public:
    explicit PathBox(QWidget* parent = nullptr);

    QLineEdit* PathEdit;

    QString path() const { return PathEdit->text(); }
    // Shown selected, so typing replaces it.
    void setPath(const QString& path);
};

}  // namespace kwelt
