// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DancerFrame.h"
#include "DancerRandom.h"
#include "Player.h"

#include <QObject>
#include <QPixmap>
#include <QTimer>
#include <array>

class AnalyzerBox;

// The dancer in the analyzer box: about 30 frames a second, each taking the player's latest
// spectrum (and asking the library for the next), working out the next frame and copying its tiles
// into the box. Where it stands survives from one run to the next.
class Dancer : public QObject {
    Q_OBJECT

  public:
    // The fall and decay speeds are per frame; the dance reads well at this pace, and each
    // wake-up costs more than a frame's own arithmetic.
    static constexpr int frameIntervalMs = 33;

    Dancer(Player& player, AnalyzerBox& box, QObject* parent = nullptr);

    const DancerState& state() const { return state_; }
    bool running() const { return frameTimer_.isActive(); }
    const QPixmap& spriteSheet() const { return spriteSheet_; }

  public slots:
    // A fresh run: its levels and spectra start from zero and its first frame is drawn now.
    void start();
    void stop();
    // While shown, the dancer is drawn again wherever the box comes back into view.
    void setShown(bool shown);

  private:
    void nextFrame();
    void redraw();

    Player& player_;
    AnalyzerBox& box_;
    QPixmap spriteSheet_;
    QTimer frameTimer_;
    DancerRandom random_;
    DancerState state_;
    DancerRun run_;
    std::array<int32_t, VBMP3_SPECTRUM_VALUES> left_{};
    std::array<int32_t, VBMP3_SPECTRUM_VALUES> right_{};
    bool shown_ = false;
};
