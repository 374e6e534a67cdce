/*
 * Draws one vector picture with QPainter and turns it into images of whatever size is asked for.
 * paintAppIcon works in fixed coordinates and scales the painter to fit; appIconImage gives it an
 * empty image, appIcon gathers several such images into one icon, and productPicture sets the
 * drawing on a gradient beside the name. No pixel data is loaded, so a changed coordinate shows in
 * all of these.
 */
#include "app/Artwork.h"

#include <QLinearGradient>
#include <QPainterPath>

namespace kwelt {

namespace {

// The drawing is made on a 256-unit square; kwelt.svg uses the same numbers.
struct Line {
    qreal y;
    qreal x0;
    qreal x1;
    QRgb colour;
};

constexpr QRgb kCode = 0xff2563eb;     // effective lines
constexpr QRgb kComment = 0xff16a34a;  // comments
constexpr QRgb kMacro = 0xff9333ea;    // preprocessor

constexpr Line kLines[] = {
    {64, 64, 120, kMacro}, {84, 64, 148, kMacro}, {116, 64, 164, kComment},
    {136, 80, 176, kCode}, {156, 80, 140, kCode}, {188, 64, 100, kCode},
};

}  // namespace

void paintAppIcon(QPainter& painter, qreal side) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // One unit becomes side / 256 pixels, pen widths included: at side 32 the 12-unit source lines
    // are 1.5 pixels thick.
    painter.scale(side / 256.0, side / 256.0);

    // The page, with its top right corner folded.
    QPainterPath page;
    page.moveTo(40, 16);
    page.lineTo(164, 16);
    page.lineTo(208, 60);
    page.lineTo(208, 240);
    page.lineTo(40, 240);
    page.closeSubpath();
    painter.setPen(QPen(QColor(0xff1e293b), 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QColor(0xffffffff));
    painter.drawPath(page);
    QPainterPath fold;
    fold.moveTo(164, 16);
    fold.lineTo(164, 60);
    fold.lineTo(208, 60);
    // The page's pen is still set, so the fold gets the same outline; filling closes the open path
    // along the diagonal.
    painter.setBrush(QColor(0xffcbd5e1));
    painter.drawPath(fold);

    for (const Line& line : kLines) {
        painter.setPen(QPen(QColor(line.colour), 12, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(line.x0, line.y), QPointF(line.x1, line.y));
    }

    // The tally badge: a count in bars.
    painter.setPen(QPen(QColor(0xffffffff), 8));
    painter.setBrush(QColor(0xffea580c));
    painter.drawEllipse(QPointF(192, 192), 56, 56);
    // With the badge's 8-unit white pen still set, the bars would grow by 4 units on each side.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xffffffff));
    painter.drawRect(QRectF(166, 166, 52, 12));
    painter.drawRect(QRectF(166, 186, 36, 12));
    painter.drawRect(QRectF(166, 206, 20, 12));
    painter.restore();
}

QImage appIconImage(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the drawing leaves its corners uncovered.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintAppIcon(painter, side);
    return image;
}

QIcon appIcon() {
    // Built on the first call and shared afterwards; QPixmap needs the GUI application object to
    // exist by then.
    static const QIcon icon = [] {
        QIcon i;
        for (int side : {16, 22, 24, 32, 48, 64, 128, 256})
            i.addPixmap(QPixmap::fromImage(appIconImage(side)));
        return i;
    }();
    return icon;
}

QImage productPicture(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient sky(0, 0, width, height);
    sky.setColorAt(0, QColor(0xff1e3a8a));
    sky.setColorAt(1, QColor(0xff0ea5e9));
    painter.fillRect(image.rect(), sky);
    const qreal side = height * 0.8;
    // At height 100 the icon is 80 pixels wide and starts 10 pixels in, with equal margins above
    // and below; the text starts at x = 100.
    painter.translate(height * 0.1, height * 0.1);
    paintAppIcon(painter, side);
    painter.resetTransform();

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(height / 5);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QRectF textArea(height, 0, width - height - 4, height);
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("Kwelt-\nStrandel"));
    return image;
}

}  // namespace kwelt
