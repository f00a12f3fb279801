// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>

// The tracks a list of names stands for, in the order they are played: a file as itself, a
// folder as the files of the kinds the player opens found in it and every folder below, each
// folder's entries in natural order. A file reached twice (named twice, by a link, inside a
// folder named as well) comes once, where it was first reached; a link that leads back up
// the tree is not followed. Names that name nothing are kept: they fail when their turn comes.
// Paths are bytes, as the system gives them.
namespace FolderWalk {

QList<QByteArray> tracksOf(const QList<QByteArray>& names);

bool isFolder(const QByteArray& path);

} // namespace FolderWalk
