// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgramIcon.h"

#include "zemplay.xpm"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

namespace {

// Draws each size only when it is asked for: the window's icon is offered at every size, but a
// window manager copies what it needs once, and a 256 px pixmap kept for the program's lifetime
// would cost more memory than the rest of the window's art together.
class BlownUpArtEngine : public QIconEngine {
  public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QIconEngine* clone() const override { return new BlownUpArtEngine; }

    QString key() const override { return QStringLiteral("zemplay-art"); }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (int side : programIconSizes())
            sizes.append(QSize(side, side));
        return sizes;
    }

    // The largest size that fits, or the smallest when none does.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const std::vector<int> sides = programIconSizes();
        int best = sides.front();
        for (int side : sides)
            if (side <= std::min(size.width(), size.height()))
                best = side;
        return {best, best};
    }

    // In the format X11 window icons are made of, so the window system's copy of each size is
    // the only one made.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return QPixmap::fromImage(programIconAt(actualSize(size, mode, state).width()),
                                  Qt::NoFormatConversion);
    }
};

} // namespace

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
    return QIcon(new BlownUpArtEngine);
}
