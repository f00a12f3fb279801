// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "CoverArt.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace CoverArt {

QString cacheFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QLatin1String("/zemplay/covers");
}

QString savedPicture(const QByteArray& picture, const QString& folder) {
    if (picture.isEmpty() || folder.isEmpty())
        return {};
    // By its content: the type a tag names is often wrong.
    static const QStringList shown{QStringLiteral("image/jpeg"), QStringLiteral("image/png"),
                                   QStringLiteral("image/gif"), QStringLiteral("image/webp"),
                                   QStringLiteral("image/bmp")};
    const QMimeType type = QMimeDatabase().mimeTypeForData(picture);
    if (!shown.contains(type.name()) || type.preferredSuffix().isEmpty())
        return {};
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(picture, QCryptographicHash::Sha256).toHex());
    const QString path = folder + u'/' + name + u'.' + type.preferredSuffix();
    // Named by its content: a file of that name and size already holds it.
    const QFileInfo saved(path);
    if (saved.isFile() && saved.size() == picture.size()) {
        // Its time says when it was last wanted, so the cache lets the oldest go first.
        QFile used(path);
        if (used.open(QIODevice::ReadWrite))
            used.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
        return path;
    }
    if (!QDir().mkpath(folder))
        return {};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(picture) != picture.size() || !file.commit())
        return {};
    return path;
}

void trimCache(const QString& folder, qint64 limitBytes, const QString& keep) {
    QFileInfoList pictures =
        QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Time | QDir::Reversed);
    qint64 total = 0;
    for (const QFileInfo& picture : pictures)
        total += picture.size();
    const QString kept = QFileInfo(keep).absoluteFilePath();
    for (const QFileInfo& picture : pictures) {
        if (total <= limitBytes)
            break;
        if (picture.absoluteFilePath() == kept)
            continue;
        if (QFile::remove(picture.absoluteFilePath()))
            total -= picture.size();
    }
}

QByteArray pictureBeside(const QByteArray& trackPath) {
    static const QByteArrayList names{"cover.jpg",  "cover.jpeg",  "cover.png",
                                      "folder.jpg", "folder.jpeg", "folder.png",
                                      "front.jpg",  "front.jpeg",  "front.png"};
    const qsizetype slash = trackPath.lastIndexOf('/');
    QByteArray folder =
        slash == 0 ? QByteArray("/") : trackPath.left(std::max<qsizetype>(slash, 0));
    if (!folder.startsWith('/')) {
        const QByteArray current = QFile::encodeName(QDir::currentPath());
        folder = folder.isEmpty() ? current : current + '/' + folder;
    }
    // The folder is read by its bytes (QDir would see a name that is not UTF-8 in its lossy
    // form), and every name is compared here: QDir's name filters would compile a pattern for
    // each, and the pattern library costs the player half a megabyte.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.constData()), ::closedir);
    if (!dir)
        return {};
    const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
    QByteArray best;
    qsizetype bestRank = names.size();
    while (const dirent* entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        const qsizetype rank = names.indexOf(name.toLower());
        // Of two names that differ only in case, the one that sorts first, whatever the
        // folder's order.
        if (rank < 0 || rank > bestRank || (rank == bestRank && !(name < best)))
            continue;
        struct stat status {};
        const QByteArray path = prefix + name;
        if (::stat(path.constData(), &status) == 0 && S_ISREG(status.st_mode) &&
            ::access(path.constData(), R_OK) == 0) {
            best = name;
            bestRank = rank;
        }
    }
    return best.isEmpty() ? QByteArray() : prefix + best;
}

QString pictureBeside(const QString& trackPath) {
    return QFile::decodeName(pictureBeside(QFile::encodeName(trackPath)));
}

} // namespace CoverArt
