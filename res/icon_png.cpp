// Writes the window icon as a PNG for the desktop's icon theme, blown up by a whole number so
// every pixel of the art stays a sharp square: icon_png <size> <out.png>.
#include "zemplay.xpm"

#include <QGuiApplication>
#include <QImage>
#include <QString>

namespace {

QImage blownUp(const QImage& art, int factor) {
    QImage big(art.width() * factor, art.height() * factor, QImage::Format_ARGB32);
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x)
            big.setPixel(x, y, art.pixel(x / factor, y / factor));
    return big;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QImage art = QImage(zemplay_xpm).convertToFormat(QImage::Format_ARGB32);
    bool isNumber = false;
    const int size = QString::fromLocal8Bit(argv[1]).toInt(&isNumber);
    // Only whole multiples keep the art sharp.
    if (art.isNull() || !isNumber || size < art.width() || size % art.width() != 0 ||
        art.width() != art.height())
        return 2;
    return blownUp(art, size / art.width()).save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}
