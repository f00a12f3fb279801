#include "Settings.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <cstdio>

namespace {

const QString kKey = QStringLiteral("Setting/Directory");

// Anything but a regular file (a FIFO, a device, a folder) would block or fail in QSettings;
// it is left alone, and said once.
bool usable(const QString& path) {
    const QFileInfo file(path);
    if (!file.exists() || file.isFile())
        return true;
    static bool said = false;
    if (!said) {
        said = true;
        std::fprintf(stderr, "zemplay: %s is not a regular file; the folder is not kept\n",
                     qPrintable(path));
    }
    return false;
}

} // namespace

QString Settings::filePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/zemplay/zemplay.conf");
}

QString Settings::directory(const QString& fallback) {
    if (!usable(filePath()))
        return fallback;
    const QSettings store(filePath(), QSettings::IniFormat);
    return store.value(kKey, fallback).toString();
}

bool Settings::setDirectory(const QString& folder) {
    if (!usable(filePath()))
        return false;
    QSettings store(filePath(), QSettings::IniFormat);
    store.setValue(kKey, folder);
    store.sync();
    return store.status() == QSettings::NoError;
}
