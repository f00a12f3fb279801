// Every icon size the desktop gets is the 16 px pixel art blown up by a whole number: each art
// pixel a solid square, so launchers and task switchers show it sharp.
#include "zemplay.xpm"

#include <QImage>
#include <QString>
#include <gtest/gtest.h>

namespace {

class IconSize : public ::testing::TestWithParam<int> {};

TEST_P(IconSize, IsTheArtBlownUpInSolidSquares) {
    const int size = GetParam();
    const QImage art = QImage(zemplay_xpm).convertToFormat(QImage::Format_ARGB32);
    const QImage icon = QImage(QStringLiteral(ZEMPLAY_ICON_DIR "/%1x%1/apps/zemplay.png").arg(size))
                            .convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(art.isNull());
    ASSERT_EQ(icon.size(), QSize(size, size));
    const int factor = size / art.width();
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            ASSERT_EQ(icon.pixel(x, y), art.pixel(x / factor, y / factor))
                << "pixel " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Hicolor, IconSize, ::testing::Values(16, 32, 48, 64, 128, 256));

} // namespace
