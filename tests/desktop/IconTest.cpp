// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Every icon size the desktop gets, as a file for the icon theme or from the window itself, is
// the 16 px pixel art blown up by a whole number: each art pixel a solid square, so launchers,
// docks and task switchers show it sharp.
#include "WindowFixture.h"
#include "zemplay.xpm"

#include <QIcon>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

namespace {

constexpr int kSizes[] = {16, 32, 48, 64, 128, 256};

void expectBlownUpArt(const QImage& image, int size) {
    const QImage art = QImage(zemplay_xpm).convertToFormat(QImage::Format_ARGB32);
    const QImage icon = image.convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(art.isNull());
    ASSERT_EQ(icon.size(), QSize(size, size));
    const int factor = size / art.width();
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            ASSERT_EQ(icon.pixel(x, y), art.pixel(x / factor, y / factor))
                << "pixel " << x << "," << y;
}

class IconSize : public ::testing::TestWithParam<int> {};

TEST_P(IconSize, ThemeFileIsTheArtBlownUp) {
    const int size = GetParam();
    expectBlownUpArt(QImage(QStringLiteral(ZEMPLAY_ICON_DIR "/%1x%1/apps/zemplay.png").arg(size)),
                     size);
}

// X11 docks take the window's own icon, at the sizes it offers; one they lack is scaled up.
TEST_P(IconSize, WindowOffersTheArtBlownUp) {
    const int size = GetParam();
    WindowFixture f;
    const QIcon icon = f.w->windowIcon();
    ASSERT_TRUE(icon.availableSizes().contains(QSize(size, size)));
    expectBlownUpArt(icon.pixmap(QSize(size, size), 1.0).toImage(), size);
}

INSTANTIATE_TEST_SUITE_P(Hicolor, IconSize, ::testing::ValuesIn(kSizes));

} // namespace
