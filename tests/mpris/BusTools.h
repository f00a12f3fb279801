// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the end-to-end tests on a private bus share: waiting for a condition, asking the player
// through playerctl, and telling whether a track was heard from its start.

#include "HeardAudio.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <functional>
#include <vector>

inline bool waitFor(const std::function<bool()>& condition, int ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        QThread::msleep(50);
    }
    return true;
}

inline QString runTool(const QString& program, const QStringList& arguments,
                       const QString& folder = QString()) {
    QProcess tool;
    tool.setWorkingDirectory(folder);
    tool.start(program, arguments);
    if (!tool.waitForFinished(10000))
        return QStringLiteral("(no answer)");
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

inline QString playerctl(const QStringList& arguments) {
    return runTool(QStringLiteral("playerctl"), QStringList{"--player=zemplay"} + arguments);
}

// Whether the start of a file was heard, from its first sample on.
inline bool heard(const QString& output, const QString& track) {
    const std::vector<int16_t> start = samplesOf(track, 4410);
    const std::vector<int16_t> all = heardIn(output);
    return !start.empty() &&
           std::search(all.begin(), all.end(), start.begin(), start.end()) != all.end();
}
