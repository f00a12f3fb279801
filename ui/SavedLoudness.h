// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

// The Loudness switch as the window will read it from the settings file, read by the launcher,
// which links no toolkit, so the gain is set before a command-line file's first sample. A file
// the window would set aside as not its own reads as off, as it does there.
bool loudnessInSettings(std::string_view text);
// The settings file's text ($XDG_CONFIG_HOME/zemplay/zemplay.conf, else under ~/.config); empty
// when there is none or it is too large to be ours.
std::string savedSettingsText();
