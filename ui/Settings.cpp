// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <cstdio>

namespace {

const QString kKey = QStringLiteral("Setting/Directory");
const QString kBytesKey = QStringLiteral("Setting/DirectoryBytes");
const QString kLoudnessKey = QStringLiteral("Setting/Loudness");
const QString kTracksKey = QStringLiteral("Setting/Tracks");

void sayOnce(bool& said, const QString& text) {
    if (said)
        return;
    said = true;
    std::fprintf(stderr, "zemplay: %s\n", qPrintable(text));
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(Settings::kLargestFile + 1) : QByteArray();
}

// What QSettings writes: lines of groups, keys with values, comments and blanks. Values may be
// bytes that are not UTF-8 (a folder's name written by another tool).
bool readsAsSettings(const QString& path) {
    const QByteArray text = contentOf(path);
    if (text.isEmpty() && QFileInfo(path).size() != 0)
        return false;
    if (text.size() > Settings::kLargestFile || text.contains('\0'))
        return false;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        const bool fits = line.isEmpty() || line.startsWith(';') || line.startsWith('#') ||
                          (line.startsWith('[') && line.endsWith(']')) || (line.indexOf('=') > 0);
        if (!fits)
            return false;
    }
    return QSettings(path, QSettings::IniFormat).status() == QSettings::NoError;
}

// Anything but a regular file (a FIFO, a device, a folder) would block or fail in QSettings;
// it is left alone, and said once. A file that is not ours (a damaged disk, another program's)
// would be read whole at every start and written back larger: it is set aside instead.
bool usable(const QString& path) {
    const QFileInfo file(path);
    if (!file.exists())
        return true;
    if (!file.isFile()) {
        static bool said = false;
        sayOnce(said, QStringLiteral("%1 is not a regular file; the folder is not kept").arg(path));
        return false;
    }
    if (file.size() <= Settings::kLargestFile && readsAsSettings(path))
        return true;
    static bool said = false;
    const QString aside = path + QStringLiteral(".bad");
    QFile::remove(aside);
    if (!QFile::rename(path, aside)) {
        sayOnce(said, QStringLiteral("%1 is not a settings file of zemplay's and cannot be moved "
                                     "aside; the folder is not kept")
                          .arg(path));
        return false;
    }
    sayOnce(said, QStringLiteral("%1 is not a settings file of zemplay's; moved aside to %2, "
                                 "starting afresh")
                      .arg(path, aside));
    QFile fresh(path);
    return fresh.open(QIODevice::WriteOnly | QIODevice::NewOnly);
}

// Directory as written in the file, for a name QSettings can only read as text with
// replacements: the bytes themselves.
QByteArray directoryBytesAsWritten(const QString& path) {
    bool inGroup = false;
    for (const QByteArray& raw : contentOf(path).split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('['))
            inGroup = line == "[Setting]";
        else if (inGroup && line.startsWith("Directory") && line.mid(9).trimmed().startsWith('='))
            return line.mid(line.indexOf('=') + 1).trimmed();
    }
    return {};
}

} // namespace

QString Settings::filePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/zemplay/zemplay.conf");
}

std::optional<QByteArray> Settings::directory() {
    if (!usable(filePath()))
        return std::nullopt;
    const QSettings store(filePath(), QSettings::IniFormat);
    if (!store.contains(kKey))
        return std::nullopt;
    const QString text = store.value(kKey).toString();
    // The exact bytes count only while Directory still names the same folder: an edit of
    // Directory by hand wins.
    const QByteArray bytes =
        QByteArray::fromPercentEncoding(store.value(kBytesKey).toString().toLatin1());
    if (!bytes.isEmpty() && QFile::decodeName(bytes) == text)
        return bytes;
    const QByteArray written = directoryBytesAsWritten(filePath());
    if (!written.isValidUtf8())
        return written;
    return QFile::encodeName(text);
}

bool Settings::setDirectory(const QByteArray& folder) {
    if (!usable(filePath()))
        return false;
    QSettings store(filePath(), QSettings::IniFormat);
    store.setValue(kKey, QFile::decodeName(folder));
    if (folder.isValidUtf8())
        store.remove(kBytesKey);
    else
        store.setValue(kBytesKey, QString::fromLatin1(folder.toPercentEncoding("/")));
    store.sync();
    return store.status() == QSettings::NoError;
}

bool Settings::loudness() {
    if (!usable(filePath()))
        return false;
    const QSettings store(filePath(), QSettings::IniFormat);
    return store.value(kLoudnessKey, false).toBool();
}

bool Settings::setLoudness(bool on) {
    if (!usable(filePath()))
        return false;
    QSettings store(filePath(), QSettings::IniFormat);
    store.setValue(kLoudnessKey, on);
    store.sync();
    return store.status() == QSettings::NoError;
}

bool Settings::tracksShown() {
    if (!usable(filePath()))
        return false;
    const QSettings store(filePath(), QSettings::IniFormat);
    return store.value(kTracksKey, false).toBool();
}

bool Settings::setTracksShown(bool on) {
    if (!usable(filePath()))
        return false;
    QSettings store(filePath(), QSettings::IniFormat);
    store.setValue(kTracksKey, on);
    store.sync();
    return store.status() == QSettings::NoError;
}
