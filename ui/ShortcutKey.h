// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// The letter key a key press stands for as a shortcut: its own key when it is a Latin letter;
// under a layout without Latin letters (Russian, Greek), the letter at the same place on a
// Latin keyboard, read from the XKB key code (as Qt's own shortcuts fall back). 0 otherwise.
int shortcutLetter(int key, uint32_t nativeScanCode);
