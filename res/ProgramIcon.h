// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QImage>
#include <vector>

// The program's icon is pixel art drawn at 16 px. Every size it is offered at is a whole-number
// blow-up of the art, each art pixel a solid square, so docks and switchers show it sharp.

// The sizes the icon comes in, smallest first: the window offers all of them and the desktop's
// icon theme gets one file each.
std::vector<int> programIconSizes();

// The art, as drawn.
QImage programIconArt();

// The art blown up to size × size pixels; a null image unless size is a whole multiple of the
// art's side.
QImage programIconAt(int size);

// The window's icon, offered at every size; each is drawn when asked for.
QIcon programIcon();
