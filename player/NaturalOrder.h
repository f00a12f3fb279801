// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// The order a listener expects of track and folder names: runs of digits compare as numbers
// ("2" before "10", "Disc 2" before "Disc 10"), letters without regard to case. Names equal that
// way fall back to their bytes, so the order is total and the same on every run.
int naturalCompare(const QByteArray& a, const QByteArray& b);

inline bool naturallyBefore(const QByteArray& a, const QByteArray& b) {
    return naturalCompare(a, b) < 0;
}
