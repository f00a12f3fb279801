// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TrackTagsModule.h"

#include <QByteArray>
#include <string>
#include <vector>

// Reads tracks' tags through libzemplay-tags.so, loaded the first time tags are wanted and kept:
// a player whose tags nobody asks for never loads TagLib.
class TrackTagsLoader {
  public:
    // Where the module is looked for, in order; by default where the program keeps its parts.
    explicit TrackTagsLoader(std::vector<std::string> candidates = defaultCandidates());
    static std::vector<std::string> defaultCandidates();

    // Empty tags when the module cannot be loaded, which is said once on stderr. The path is
    // the file's name as bytes.
    TrackTags read(const QByteArray& path);

  private:
    void load();

    std::vector<std::string> candidates_;
    bool tried_ = false;
    TrackTagsEntry entry_ = nullptr;
};
