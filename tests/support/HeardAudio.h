// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the end-to-end tests compare: a sound file's samples and what SDL's disk driver wrote
// (SDL_DISKAUDIOFILE), 16-bit interleaved; and how they start the real program so that it
// writes there. Link sndfile and QtCore.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <sndfile.h>
#include <sys/prctl.h>
#include <vector>

// From the first sound on, whole stereo frames: the device may start on silence.
inline std::vector<int16_t> fromFirstSound(const std::vector<int16_t>& samples) {
    const auto first =
        std::find_if(samples.begin(), samples.end(), [](int16_t s) { return s != 0; });
    return {samples.begin() + ((first - samples.begin()) & ~std::ptrdiff_t(1)), samples.end()};
}

// A file's first `count` samples (all of them by default), as libsndfile reads them.
inline std::vector<int16_t> samplesOf(const QString& path, size_t count = SIZE_MAX) {
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return {};
    std::vector<int16_t> samples(std::min(count, static_cast<size_t>(info.frames * info.channels)));
    samples.resize(size_t(sf_read_short(file, samples.data(), sf_count_t(samples.size()))));
    sf_close(file);
    return samples;
}

// Everything the disk driver has written so far; empty before it has written anything.
inline std::vector<int16_t> heardIn(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    std::vector<int16_t> samples(static_cast<size_t>(bytes.size()) / 2);
    if (!samples.empty()) // data() of an empty vector may be null
        std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

// A file's samples and what was heard, each from its first sound on, to compare sample for
// sample.
inline std::vector<int16_t> reference(const QString& path) {
    return fromFirstSound(samplesOf(path));
}

inline std::vector<int16_t> heardFrom(const QString& path) {
    return fromFirstSound(heardIn(path));
}

// The environment for the real program: offscreen, its sound written in real time (so nothing
// is padded in under load) to `heard`, its settings under `config`.
inline QProcessEnvironment programEnvironment(const QString& heard, const QString& config) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SDL_AUDIODRIVER", "disk");
    env.insert("SDL_DISKAUDIOFILE", heard);
    env.remove("SDL_DISKAUDIODELAY");
    env.insert("XDG_CONFIG_HOME", config);
    return env;
}

// Should the test die, the program must not outlive it holding ctest's output pipe open.
inline void endWithTest(QProcess& program) {
    program.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}
