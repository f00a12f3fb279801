// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// What the title line shows for an opened track: the title up to its first NUL, or, when that
// is empty or the placeholder some WAV files carry, the file name without its folders.
QString shownTitle(const QString& title, const QString& fileName);

// The file name after the last "\" or "/".
QString fileNameOnly(const QString& path);
