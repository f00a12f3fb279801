// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "AboutText.h"

#include <cmath>

namespace {

// A blank or a minus, then the shortest text of at most 15 significant digits, '.' whatever
// the locale, and no zero before the point: 5 reads " .05".
QString versionNumber(int32_t version) {
    const double value = version / 100.0;
    QString digits = QString::number(std::fabs(value), 'g', 15);
    if (digits.startsWith(QLatin1String("0.")))
        digits.remove(0, 1);
    return (value < 0 ? QLatin1Char('-') : QLatin1Char(' ')) + digits;
}

} // namespace

QString programCaption() {
    return QStringLiteral("zemplay ver" ZEMPLAY_VERSION);
}

QString aboutText(int32_t version) {
    return programCaption() + QStringLiteral("\n\"libvbmp3.so\" ver") + versionNumber(version) +
           QStringLiteral(" by pelm");
}
