#include "Settings.h"

#include <QSettings>
#include <QStandardPaths>

namespace {

const QString kKey = QStringLiteral("Setting/Directory");

} // namespace

QString Settings::filePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/zemplay/zemplay.conf");
}

QString Settings::directory(const QString& fallback) {
    const QSettings store(filePath(), QSettings::IniFormat);
    return store.value(kKey, fallback).toString();
}

bool Settings::setDirectory(const QString& folder) {
    QSettings store(filePath(), QSettings::IniFormat);
    store.setValue(kKey, folder);
    store.sync();
    return store.status() == QSettings::NoError;
}
