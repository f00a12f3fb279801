// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Dancer.h"
#include "LibraryDecoder.h"
#include "WindowFixture.h"

#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

// The real library, noting where the dancer stood at every frame.
class WatchedLibrary : public LibraryDecoder {
  public:
    // Called just before each spectrum read, so it sees the state the dancer reached on the frame
    // before.
    std::function<void()> onFrame;

    // Runs the hook and then the real library's getSpectrum with the same arrays.
    void getSpectrum(int32_t* specA, int32_t* specB) override {
        if (onFrame)
            onFrame();
        LibraryDecoder::getSpectrum(specA, specB);
    }
};

TEST(LibraryDance, BeatsAndCymbalsMoveTheDancer) {
    // SDL's dummy audio driver lets the track play without a sound device. A driver already set in
    // the environment is left alone.
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    WatchedLibrary library;
    WindowFixture f(&library);
    ASSERT_TRUE(f.w->start(QString()));
    std::set<int> heights, poses, places;
    int frames = 0;
    // Records every distinct height, pose and x the dancer takes.
    library.onFrame = [&] {
        const DancerState& dancer = f.w->dancer().state();
        ++frames;
        heights.insert(dancer.y);
        poses.insert(dancer.pose);
        places.insert(dancer.x);
    };
    f.showWindow();
    f.player().toggleAnalyzer();
    f.player().openFile(QStringLiteral(ZEMPLAY_FIXTURE_DIR "/beat.wav"));
    ASSERT_TRUE(f.player().trackOpen());
    // Until it has danced enough to tell, or the track has ended.
    [[maybe_unused]] const bool danced = QTest::qWaitFor(
        [&] {
            // Waits up to 20000 ms until there are enough distinct positions, or until the player
            // stops polling; the checks below decide the outcome.
            return (frames > 20 && heights.size() >= 4 && poses.size() >= 3 &&
                    places.size() >= 3) ||
                   !f.player().polling();
        },
        20000);
    // Playback is stopped and the library closed before the counts are checked.
    f.player().stop();
    f.player().closeLibrary();

    EXPECT_GT(frames, 20);
    EXPECT_GE(heights.size(), 4u);
    EXPECT_GE(poses.size(), 3u);
    EXPECT_GE(places.size(), 3u);
}

} // namespace
