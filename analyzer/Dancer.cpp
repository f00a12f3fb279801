// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Dancer.h"

#include "AnalyzerBox.h"

#include "dancer.xpm"

#include <utility>

namespace {

std::pair<QPoint, QPoint> block(const TileCopy& copy) {
    return {QPoint(copy.sourceX, copy.sourceY), QPoint(copy.targetX, copy.targetY)};
}

} // namespace

Dancer::Dancer(Player& player, AnalyzerBox& box, QObject* parent)
    : QObject(parent), player_(player), box_(box), spriteSheet_(dancer_xpm) {
    frameTimer_.setTimerType(Qt::PreciseTimer);
    frameTimer_.setInterval(frameIntervalMs);
    connect(&frameTimer_, &QTimer::timeout, this, &Dancer::nextFrame);
    // When the box comes back black, exposed() draws the dancer again.
    connect(&box_, &AnalyzerBox::exposed, this, &Dancer::redraw);
}

void Dancer::start() {
    // Only the run's levels and swing side are reset; state_ is kept, so the dancer goes on from
    // where the last run left it.
    run_ = DancerRun{};
    left_.fill(0);
    right_.fill(0);
    // The first frame is drawn now rather than after a 33 ms wait.
    nextFrame();
    frameTimer_.start();
}

void Dancer::stop() {
    frameTimer_.stop();
}

void Dancer::setShown(bool shown) {
    shown_ = shown;
}

void Dancer::nextFrame() {
    player_.readSpectrum(left_.data(), right_.data());
    const DancerFrame frame = dancerFrame(state_, run_, left_, right_, random_.next());
    state_ = frame.state;
    run_ = frame.run;
    // Erase and draw go in one call, so the box repaints once, or not at all when the dancer
    // stands still.
    box_.copyTilesNow(spriteSheet_, {block(frame.erase), block(frame.draw)});
}

// Nothing is erased first: the box came back black.
void Dancer::redraw() {
    if (!shown_)
        return;
    const auto [source, target] = block(dancerTile(state_));
    box_.copyTile(spriteSheet_, source, target);
}
