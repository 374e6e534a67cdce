// The About box: the product's picture, name, version, copyright line and web
// address. It closes with OK or Enter (OK is the default button); having no
// cancel button, it ignores Escape.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace kwelt {

// A label that reports a click with the left button.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QFrame* Panel1;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Copyright;
    ClickLabel* Comments;
    QPushButton* OKButton;

    void OKButtonClick();
    // Opens the web address in the desktop's default browser; a failure is
    // not reported.
    void CommentsClick();

    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool placed_ = false;
};

extern TAboutBox* AboutBox;

}  // namespace kwelt
