#pragma once

#include <QString>

// The one setting kept between runs: the last used folder, in
// $XDG_CONFIG_HOME/zemplay/zemplay.conf, group Setting, key Directory.
namespace Settings {

QString filePath();
QString directory(const QString& fallback);
// True once the value is on disk.
bool setDirectory(const QString& folder);

} // namespace Settings
