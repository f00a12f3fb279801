// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FakeDecoder.h"
#include "Player.h"

#include <string>

// A player over a scripted fake library, with no window.
struct PlayerFixture {
    FakeDecoder fake;
    Player player{fake};

    // Opens a track (which also plays it); the call log starts after.
    void open(const QString& path = QStringLiteral("/music/a.mp3"), int32_t length = 300) {
        fake.openLength = length;
        player.openFile(path);
        fake.clear();
    }

    // One poll, with the library reporting this position.
    void tick(int32_t position) {
        fake.position = position;
        player.poll();
    }

    // The calls that change the library, in order.
    std::string changes() const {
        return fake.trace({"open", "close", "play", "pause", "stop", "restart", "seek"});
    }
};
