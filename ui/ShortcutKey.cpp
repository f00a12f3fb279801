// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ShortcutKey.h"

#include <qnamespace.h>
#include <string>

namespace {

// XKB key codes (evdev + 8) of the letter rows on a Latin keyboard.
constexpr const char* kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
constexpr uint32_t kRowStart[] = {24, 38, 52};

} // namespace

int shortcutLetter(int key, uint32_t nativeScanCode) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return key;
    // A letter of another script: printable, beyond Latin-1, not one of Qt's special keys.
    if (key <= 0xFF || key >= Qt::Key_Escape)
        return 0;
    for (int row = 0; row < 3; ++row) {
        const uint32_t column = nativeScanCode - kRowStart[row];
        if (nativeScanCode >= kRowStart[row] && column < std::char_traits<char>::length(kRows[row]))
            return kRows[row][column];
    }
    return 0;
}
