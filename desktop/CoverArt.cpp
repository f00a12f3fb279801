#include "CoverArt.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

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

QString pictureBeside(const QString& trackPath) {
    static const QStringList names{
        QStringLiteral("cover.jpg"),  QStringLiteral("cover.jpeg"),  QStringLiteral("cover.png"),
        QStringLiteral("folder.jpg"), QStringLiteral("folder.jpeg"), QStringLiteral("folder.png"),
        QStringLiteral("front.jpg"),  QStringLiteral("front.jpeg"),  QStringLiteral("front.png")};
    // Every name is compared here: QDir's name filters would compile a pattern for each, and
    // the pattern library costs the player half a megabyte.
    const QDir folder(QFileInfo(trackPath).absolutePath());
    QString best;
    qsizetype bestRank = names.size();
    for (QDirIterator it(folder.path(), QDir::Files | QDir::Readable); it.hasNext();) {
        const QString name = it.nextFileInfo().fileName();
        const qsizetype rank = names.indexOf(name.toLower());
        // Of two names that differ only in case, the one that sorts first, whatever the
        // folder's order.
        if (rank >= 0 && (rank < bestRank || (rank == bestRank && name < best))) {
            best = name;
            bestRank = rank;
        }
    }
    return best.isEmpty() ? QString() : folder.filePath(best);
}

} // namespace CoverArt
