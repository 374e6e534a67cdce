/*
 * Lays out a small fixed-size dialog at absolute pixel positions, with one text label that acts as
 * a link. The constructor sets the window's font first, then builds a framed panel of labels and a
 * button below it. A click on the address runs from ClickLabel's mouse release through its clicked
 * signal to CommentsClick, while OK goes through OKButtonClick to accept(). Showing and key
 * presses are overridden to centre the window once and to swallow Escape.
 */
#include "app/AboutBox.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QUrl>

#include <algorithm>

#include "app/Application.h"
#include "app/Artwork.h"
#include "app/Version.h"
#include "app/qt_bytes.h"

namespace kwelt {

TAboutBox* AboutBox = nullptr;

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // Qt sends the release to the widget that got the press even if the pointer has since left it,
    // so dragging off the label before letting go cancels the click. Directly connected slots run
    // inside the emit, so guarded() covers CommentsClick too.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        guarded([this] { emit clicked(); });
}

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    // Must come before the labels are made: they inherit this font, and the sizeHint() widths
    // below are measured in it.
    setUpWindow(this, QStringLiteral("AboutBox"), QStringLiteral("バージョン情報"));
    setFixedSize(226, 189);

    // Lowered outside, raised inside: an etched box.
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Panel1->setGeometry(0, 0, 225, 161);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(8, 8, 200, 80);
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setAlignment(Qt::AlignCenter);
    ProgramIcon->setPixmap(QPixmap::fromImage(productPicture(200, 80)));

    ProductName = new QLabel(displayText(kProductName), Panel1);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    // The name and the version size themselves to their text, the version
    // keeping its right edge.
    ProductName->setGeometry(8, 96, 90, 12);
    ProductName->resize(std::max(90, ProductName->sizeHint().width()), 12);

    Version = new QLabel(QStringLiteral("Version ") + displayText(kProductVersion), Panel1);
    Version->setObjectName(QStringLiteral("Version"));
    Version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The right edge stays at 154 + 63 = 217: a text 80 pixels wide starts at 137, while one of 50
    // still gets 63 and starts at 154.
    const int versionWidth = std::max(63, Version->sizeHint().width());
    Version->setGeometry(154 + 63 - versionWidth, 104, versionWidth, 12);

    Copyright = new QLabel(displayText(kCopyright), Panel1);
    Copyright->setObjectName(QStringLiteral("Copyright"));
    Copyright->setGeometry(8, 120, 210, 12);

    Comments = new ClickLabel(displayText(kWebAddress), Panel1);
    Comments->setObjectName(QStringLiteral("Comments"));
    Comments->setGeometry(8, 136, 212, 12);
    Comments->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    Comments->setWordWrap(true);
    QFont linkFont = Comments->font();
    linkFont.setUnderline(true);
    Comments->setFont(linkFont);
    QPalette linkPalette = Comments->palette();
    linkPalette.setColor(QPalette::WindowText, Qt::blue);
    Comments->setPalette(linkPalette);
    Comments->setCursor(Qt::PointingHandCursor);
    connect(Comments, &ClickLabel::clicked, this, &TAboutBox::CommentsClick);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(-1, 164, 226, 25);
    OKButton->setDefault(true);
    OKButton->setAutoDefault(true);
    connect(OKButton, &QPushButton::clicked, this,
            [this] { guarded([this] { OKButtonClick(); }); });
}

void TAboutBox::OKButtonClick() { accept(); }

void TAboutBox::CommentsClick() { QDesktopServices::openUrl(QUrl(displayText(kWebAddress))); }

void TAboutBox::setVisible(bool visible) {
    // On a 1920x1080 screen at the origin, the centre (959, 539) less (113, 94) gives (846, 445).
    // Moving before the show also keeps QDialog from picking a position itself.
    if (visible && !placed_) {
        // Centred on the screen the first time; afterwards where the user
        // last left it, which a hidden window keeps.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->geometry().center() - QPoint(width() / 2, height() / 2));
        placed_ = true;
    }
    QDialog::setVisible(visible);
}

void TAboutBox::keyPressEvent(QKeyEvent* event) {
    // QDialog would reject() on a plain Escape, so the key stops here; Enter goes on to QDialog,
    // which presses the default button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace kwelt
