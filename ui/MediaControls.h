// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class MainWindow;
class MprisService;

// What the desktop's media controls ask of the window: raise it, quit as Menu → Quit does, open
// a file as if picked in the open dialog. The transport goes to the player directly.
void connectMediaControls(MprisService& mpris, MainWindow& window);
