#include "ProgramIcon.h"

#include "zemplay.xpm"

#include <QPixmap>

std::vector<int> programIconSizes() {
    return {ZEMPLAY_ICON_SIZES};
}

QImage programIconArt() {
    return QImage(zemplay_xpm).convertToFormat(QImage::Format_ARGB32);
}

QImage programIconAt(int size) {
    const QImage art = programIconArt();
    if (art.isNull() || art.width() != art.height() || size < art.width() ||
        size % art.width() != 0)
        return {};
    const int factor = size / art.width();
    QImage big(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            big.setPixel(x, y, art.pixel(x / factor, y / factor));
    return big;
}

QIcon programIcon() {
    QIcon icon;
    for (int size : programIconSizes())
        icon.addPixmap(QPixmap::fromImage(programIconAt(size)));
    return icon;
}
