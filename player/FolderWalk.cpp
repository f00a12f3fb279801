// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderWalk.h"

#include "NaturalOrder.h"
#include "OpenableFiles.h"

#include <QFile>
#include <algorithm>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace {

using FileKey = std::pair<dev_t, ino_t>;

// filesSeen holds the device and inode of each file added, so the same file reached under another
// name is skipped.
struct Walk {
    QList<QByteArray> tracks;
    std::set<FileKey> filesSeen;
    // The folders on the way down: a link to one of them would never end.
    std::set<FileKey> foldersOpen;

    void addFile(const QByteArray& path, const struct stat& status) {
        if (filesSeen.insert({status.st_dev, status.st_ino}).second)
            tracks.append(path);
    }

    // Entries are visited in natural order, depth first. stat follows links, so a linked folder or
    // file is judged by its target.
    void addFolder(const QByteArray& folder, const struct stat& status) {
        const FileKey key{status.st_dev, status.st_ino};
        // A folder already on the way down is not entered again, which stops a link back up the
        // tree from looping.
        if (!foldersOpen.insert(key).second)
            return;
        DIR* listing = ::opendir(folder.constData());
        if (!listing) {
            // A folder that cannot be listed adds nothing and leaves the open set.
            foldersOpen.erase(key);
            return;
        }
        QList<QByteArray> names;
        while (const dirent* entry = ::readdir(listing)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names.append(name);
        }
        ::closedir(listing);
        std::sort(names.begin(), names.end(), naturallyBefore);
        // This avoids a doubled slash when the folder was named with a trailing one, e.g. "music/"
        // plus "a.mp3".
        const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
        for (const QByteArray& name : names) {
            const QByteArray path = prefix + name;
            struct stat entry {};
            // An entry that is gone, or a broken link, is skipped.
            if (::stat(path.constData(), &entry) != 0)
                continue;
            if (S_ISDIR(entry.st_mode))
                addFolder(path, entry);
            else if (S_ISREG(entry.st_mode) &&
                     OpenableFiles::hasOpenableName(QFile::decodeName(name)))
                addFile(path, entry);
        }
        // The key is removed on the way back up, so a folder reached again by another path is
        // walked again, while its files stay deduplicated through filesSeen.
        foldersOpen.erase(key);
    }
};

} // namespace

namespace FolderWalk {

QList<QByteArray> tracksOf(const QList<QByteArray>& names) {
    Walk walk;
    for (const QByteArray& name : names) {
        struct stat status {};
        // An empty name, one holding a zero byte that would cut the C string, or one that cannot
        // be stat'ed is kept as it stands.
        if (name.isEmpty() || name.contains('\0') || ::stat(name.constData(), &status) != 0)
            walk.tracks.append(name);
        else if (S_ISDIR(status.st_mode))
            walk.addFolder(name, status);
        else
            walk.addFile(name, status);
    }
    return walk.tracks;
}

bool isFolder(const QByteArray& path) {
    struct stat status {};
    return !path.isEmpty() && !path.contains('\0') && ::stat(path.constData(), &status) == 0 &&
           S_ISDIR(status.st_mode);
}

} // namespace FolderWalk
