// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "OpenableFiles.h"

#include "AudioTypes.h"

#include <QFileInfo>
#include <algorithm>

namespace {

// Reads each view as Latin-1 with its own size, so the texts need not end in a null byte; the list
// keeps the array's order.
template <std::size_t N> QStringList toStrings(const std::string_view (&texts)[N]) {
    QStringList strings;
    strings.reserve(int(N));
    for (std::string_view text : texts)
        strings.append(QString::fromLatin1(text.data(), qsizetype(text.size())));
    return strings;
}

} // namespace

namespace OpenableFiles {

QStringList namePatterns() {
    // Each extension gains a "*." prefix in place, so "mp3" becomes "*.mp3", in the order of
    // audio_types::extensions.
    QStringList patterns = toStrings(audio_types::extensions);
    for (QString& pattern : patterns)
        pattern.prepend(QLatin1String("*."));
    return patterns;
}

bool hasOpenableName(const QString& path) {
    // QFileInfo takes what follows the last dot of the name, so "live.2001.MP3" gives "MP3".
    const QString suffix = QFileInfo(path).suffix();
    return std::any_of(std::begin(audio_types::extensions), std::end(audio_types::extensions),
                       [&](std::string_view extension) {
                           // Compared without regard to case, so "MP3" matches a listed "mp3".
                           return suffix.compare(
                                      QLatin1String(extension.data(), qsizetype(extension.size())),
                                      Qt::CaseInsensitive) == 0;
                       });
}

QStringList mimeTypes() {
    return toStrings(audio_types::mimeTypes);
}

QStringList uriSchemes() {
    return toStrings(audio_types::uriSchemes);
}

} // namespace OpenableFiles
