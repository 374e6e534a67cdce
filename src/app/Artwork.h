// The program's pictures, drawn in code so that the icon at every size, the
// About box's picture and the installed PNG files come from one drawing.
// kwelt.svg beside this file is the same drawing for scalable use.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPainter>

namespace kwelt {

// Draws the icon into the square of side `side` at the painter's origin: a
// page of source lines in the line classes' colours with a tally badge.
void paintAppIcon(QPainter& painter, qreal side);

// The icon rendered at `side` pixels, transparent around it.
QImage appIconImage(int side);

// The program's icon at the usual sizes.
QIcon appIcon();

// The About box's picture: the icon and the product's name on a banner.
QImage productPicture(int width, int height);

}  // namespace kwelt
