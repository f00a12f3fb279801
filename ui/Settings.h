// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The settings kept between runs: the last used folder, in
// $XDG_CONFIG_HOME/zemplay/zemplay.conf, group Setting, key Directory, and the Loudness and
// Tracks switches, keys Loudness and Tracks beside it. Folder names are bytes;
// one that is not UTF-8 is also kept percent-encoded under DirectoryBytes, so it comes back
// exactly while Directory stays readable text.
//
// A settings file that is not one of ours (larger than any we write, or not text of keys and
// groups) is renamed aside to zemplay.conf.bad, said once on stderr, and a fresh one is written.
namespace Settings {

constexpr qint64 kLargestFile = 64 * 1024;

QString filePath();
// Nothing when no folder is saved, or the file cannot be used.
std::optional<QByteArray> directory();
// True once the value is on disk.
bool setDirectory(const QByteArray& folder);
// Off when never set, or when the file cannot be used.
bool loudness();
bool setLoudness(bool on);
// Whether the queue pane is shown; off when never set.
bool tracksShown();
bool setTracksShown(bool on);

} // namespace Settings
