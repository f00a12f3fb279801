// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// The kinds of file the player opens, as the open dialog, the drop target and the desktop see
// them; all from one list.
namespace OpenableFiles {

// "*.mp1", "*.mp2", ... in the open dialog's order.
QStringList namePatterns();
// Whether a file of this name is of a kind the player opens, by its extension in any case.
bool hasOpenableName(const QString& path);
QStringList mimeTypes();
QStringList uriSchemes();

} // namespace OpenableFiles
