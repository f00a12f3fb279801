// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>

// The program's name and its own version, as the window caption and the About box show it.
QString programCaption();

// The About box's two lines for a library version given in hundredths (230 reads 2.3).
QString aboutText(int32_t version);
