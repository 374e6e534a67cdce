// Writes the program's icon as PNG files: OUT/NxN/apps/<application id>.png
// for each size given. Run at build time; the installed icons come from here.
#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>

#include "app/Artwork.h"
#include "app/qt_bytes.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: kwelt-render-icons OUT_DIR SIZE...\n");
        return 2;
    }
    const QString out = kwelt::fileNameText(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int side = std::atoi(argv[i]);
        if (side <= 0) return 2;
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(out).arg(side);
        if (!QDir().mkpath(dir)) return 1;
        if (!kwelt::appIconImage(side).save(dir + QStringLiteral("/" KWELT_APP_ID ".png")))
            return 1;
    }
    return 0;
}
