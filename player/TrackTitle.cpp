// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrackTitle.h"

#include <algorithm>

QString fileNameOnly(const QString& path) {
    // When neither separator occurs, both searches give -1 and mid(0) returns the whole path. A
    // path ending in a separator gives an empty name.
    qsizetype cut = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    return path.mid(cut + 1);
}

QString shownTitle(const QString& title, const QString& fileName) {
    qsizetype nul = title.indexOf(QChar(0));
    QString cut = nul < 0 ? title : title.left(nul);
    if (cut.isEmpty() || cut == QLatin1String("WAVE_FORMAT_PCM"))
        return fileNameOnly(fileName);
    return cut;
}
