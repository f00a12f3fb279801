// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "AboutText.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

// The library's version is in hundredths, written with a space or a minus in front, its trailing
// zeros and any leading zero before the point left out: 205 reads " 2.05", 300 reads " 3", 5 reads
// " .05". INT32_MIN is read as "-21474836.48", so its magnitude is taken without overflow.
TEST(AboutText, VersionIsWrittenShortWithALeadingSign) {
    const struct {
        int32_t version;
        const char* shown;
    } table[] = {
        {230, " 2.3"},
        {205, " 2.05"},
        {300, " 3"},
        {5, " .05"},
        {0, " 0"},
        {-5, "-.05"},
        {-230, "-2.3"},
        {100, " 1"},
        {99, " .99"},
        {123456789, " 1234567.89"},
        {INT32_MIN, "-21474836.48"},
    };
    const QLocale before;
    // With a locale whose decimal separator is a comma, the expected dots show that the version
    // ignores the default locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // decimal comma
    for (const auto& row : table) {
        SCOPED_TRACE(row.version);
        EXPECT_EQ(aboutText(row.version),
                  QStringLiteral("zemplay ver0.06\n\"libvbmp3.so\" ver%1 by pelm")
                      .arg(QString::fromLatin1(row.shown)));
    }
    // Restores the default locale so later tests in the same run are not affected by the German
    // one.
    QLocale::setDefault(before);
}

} // namespace
