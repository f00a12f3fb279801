// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "AudioDriver.h"
#include "Engine.h"
#include "GeneratedSource.h"
#include "PassMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

using namespace vbmp3;

namespace {

constexpr int32_t rate = 8000;
// Disk pace: 2 ms for each 32 ms device buffer at 8 kHz.
constexpr int fast = 2;

// A generated stream with the loop points or ReplayGain its tags would give.
class TaggedSource : public Source {
  public:
    TaggedSource(std::unique_ptr<Source> inner, int64_t loopStart, int64_t loopEnd,
                 std::optional<double> gainDb = std::nullopt, double peak = 0)
        : inner_(std::move(inner)), meta_(inner_->meta()) {
        meta_.loopStart = loopStart;
        meta_.loopEnd = loopEnd;
        meta_.trackGainDb = gainDb;
        meta_.trackPeak = peak;
    }
    const TrackMeta& meta() const override { return meta_; }
    size_t read(float* out, size_t maxFrames) override { return inner_->read(out, maxFrames); }
    bool seek(int64_t frame) override { return inner_->seek(frame); }

  private:
    std::unique_ptr<Source> inner_;
    TrackMeta meta_;
};

// Heard frame through the C interface's view: the track frame now being heard.
int64_t heardFrame(Engine& engine) {
    int64_t heard = -1;
    engine.timing(&heard, nullptr, nullptr);
    return heard;
}

// Polls the heard position until it has gone back `turns` times.
bool waitForTurns(Engine& engine, int turns) {
    int seen = 0;
    int64_t last = heardFrame(engine);
    return waitFor([&] {
        const int64_t now = heardFrame(engine);
        if (now < last)
            ++seen;
        last = now;
        return seen >= turns;
    });
}

bool ended(Engine& engine) {
    int32_t pos = -1;
    return engine.state(&pos) == Engine::Stopped && pos == 0;
}

} // namespace

// What a loop plays, frame by frame: the first pass from the start, then from the loop's start;
// loop points that do not lie inside the track, start before end, loop the whole track.
TEST(Loop, EachPassFollowsTheLastWithoutAGapAndTheTrackEndsWhenTheLoopIsSwitchedOff) {
    const int64_t frames = 12000; // 1.5 s: the loop is switched off well before its end
    struct Case {
        const char* name;
        int64_t loopStart, loopEnd;
        int64_t from, to; // the frames a pass after the first plays
    } cases[] = {
        {"whole track", -1, -1, 0, frames - 1},
        {"intro then body", 2000, 10000, 2000, 9999},
        {"body to the end", 500, frames, 500, frames - 1},
        {"end past the track", 2000, frames + 1, 0, frames - 1},
        {"start after end", 9000, 3000, 0, frames - 1},
        {"start at end", 3000, 3000, 0, frames - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiskAudio disk(fast);
        Engine engine;
        ASSERT_TRUE(engine.init());
        engine.setPlaybackOptions(VBMP3_OPTION_LOOP);
        ASSERT_TRUE(engine.open(
            std::make_unique<TaggedSource>(indexSource(rate, frames), c.loopStart, c.loopEnd),
            nullptr));
        ASSERT_TRUE(engine.play());
        // Two turns heard, and the third pass under way: off, it plays on to the track's end.
        ASSERT_TRUE(waitForTurns(engine, 2));
        ASSERT_TRUE(waitFor([&] { return heardFrame(engine) >= c.from + 1000; }));
        engine.setPlaybackOptions(0);
        ASSERT_TRUE(waitFor([&] { return ended(engine); }));
        engine.free();

        // A poll that comes late under load may miss a turn: more passes, each whole.
        const std::vector<Span> runs = heardRuns(disk.samples());
        ASSERT_GE(runs.size(), 3u);
        EXPECT_EQ(runs.front(), (Span{0, c.to}));
        for (size_t i = 1; i + 1 < runs.size(); ++i)
            EXPECT_EQ(runs[i], (Span{c.from, c.to})) << i;
        EXPECT_EQ(runs.back(), (Span{c.from, frames - 1}));
    }
}

// The output holds half a second and more ahead of what is heard; a loop switched off while
// its next pass is already in the buffer must not play that pass. Wherever in the pass it is
// switched off, every pass heard is whole, the last ends at the track's end, and the length
// reported is what played. (A turn the device already holds is heard, and that pass then plays
// to its end.)
TEST(Loop, SwitchedOffAnywhereEveryFrameIsHeardOncePerPass) {
    const int64_t frames = rate; // 1 s: the seam is always within what is buffered
    for (const int64_t offAt : {frames / 2, frames * 9 / 10, frames * 99 / 100, frames - 1024,
                                frames - 200, frames - 20}) {
        SCOPED_TRACE(offAt);
        DiskAudio disk(fast);
        Engine engine;
        ASSERT_TRUE(engine.init());
        engine.setPlaybackOptions(VBMP3_OPTION_LOOP);
        ASSERT_TRUE(engine.open(indexSource(rate, frames), nullptr));
        ASSERT_TRUE(engine.play());
        ASSERT_TRUE(waitForTurns(engine, 1));
        // The position moves a device buffer at a time: a point it steps over is taken at the
        // turn after it, which is as good a moment.
        int64_t last = heardFrame(engine);
        ASSERT_TRUE(waitFor([&] {
            const int64_t now = heardFrame(engine);
            const bool passed = now >= offAt || now < last;
            last = now;
            return passed;
        }));
        engine.setPlaybackOptions(0);
        ASSERT_TRUE(waitFor([&] { return ended(engine); }));
        int64_t length = 0;
        engine.timing(nullptr, &length, nullptr);
        EXPECT_EQ(length, frames);
        engine.free();

        const std::vector<Span> runs = heardRuns(disk.samples());
        ASSERT_GE(runs.size(), 2u);
        for (size_t i = 0; i < runs.size(); ++i)
            EXPECT_EQ(runs[i], (Span{0, frames - 1})) << i;
    }
}

// A short loop is read once: its turns come from memory, with no seek of the source, and the
// output never runs dry, down to a loop of a single frame.
TEST(Loop, AShortLoopIsReadOnceAndNeverRunsDry) {
    class CountingSource : public Source {
      public:
        CountingSource(std::unique_ptr<Source> inner, int* seeks)
            : inner_(std::move(inner)), seeks_(seeks) {}
        const TrackMeta& meta() const override { return inner_->meta(); }
        size_t read(float* out, size_t maxFrames) override { return inner_->read(out, maxFrames); }
        bool seek(int64_t frame) override {
            ++*seeks_;
            return inner_->seek(frame);
        }

      private:
        std::unique_ptr<Source> inner_;
        int* seeks_;
    };
    const int64_t frames = 3 * rate;
    for (const int64_t length : {int64_t{1}, int64_t{16}, int64_t{rate}}) {
        SCOPED_TRACE(length);
        const int64_t loopStart = 1000;
        int seeks = 0;
        // In real time: faster, a loaded machine's decoder could fall behind the disk.
        DiskAudio disk(DiskAudio::realTime);
        Engine engine;
        ASSERT_TRUE(engine.init());
        engine.setPlaybackOptions(VBMP3_OPTION_LOOP);
        ASSERT_TRUE(
            engine.open(std::make_unique<TaggedSource>(
                            std::make_unique<CountingSource>(indexSource(rate, frames), &seeks),
                            loopStart, loopStart + length),
                        nullptr));
        ASSERT_TRUE(engine.play());
        // The first pass and two more of the longest loop.
        ASSERT_TRUE(waitFor([&] { return disk.samples().size() >= size_t(5 * rate); }));
        ASSERT_TRUE(engine.stop());
        engine.free();
        // The one seek is play's, to the start.
        EXPECT_EQ(seeks, 1);

        const std::vector<int16_t> heard = fromFirstSound(disk.samples(), 2);
        const std::vector<Span> runs = heardRuns(heard);
        ASSERT_GE(runs.size(), 2u);
        EXPECT_EQ(runs.front(), (Span{0, loopStart + length - 1}));
        for (size_t i = 1; i + 1 < runs.size(); ++i)
            ASSERT_EQ(runs[i], (Span{loopStart, loopStart + length - 1})) << i;
        // Silence only after the last sound, where stop cut it.
        size_t lastSound = 0;
        for (size_t i = 0; i + 1 < heard.size(); i += 2)
            if (heard[i] != 0 || heard[i + 1] != 0)
                lastSound = i;
        size_t silent = 0;
        for (size_t i = 0; i < lastSound; i += 2)
            silent += heard[i] == 0 && heard[i + 1] == 0;
        EXPECT_EQ(silent, 0u);
    }
}

// A loop of one frame turns back after every read: play still answers at once and stop ends it.
TEST(Loop, AOneFrameLoopPlaysAndStops) {
    DiskAudio disk(fast);
    Engine engine;
    ASSERT_TRUE(engine.init());
    engine.setPlaybackOptions(VBMP3_OPTION_LOOP);
    ASSERT_TRUE(
        engine.open(std::make_unique<TaggedSource>(indexSource(rate, 4000), 100, 101), nullptr));
    ASSERT_TRUE(engine.play());
    ASSERT_TRUE(waitFor([&] { return heardFrame(engine) == 100; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(heardFrame(engine), 100);
    ASSERT_TRUE(engine.stop());
    engine.free();
    const std::vector<Span> runs = heardRuns(disk.samples());
    ASSERT_GE(runs.size(), 2u);
    EXPECT_EQ(runs.front(), (Span{0, 100}));
    for (size_t i = 1; i < runs.size(); ++i)
        EXPECT_EQ(runs[i], (Span{100, 100})) << i;
}

TEST(Loop, WithoutTheOptionLoopPointsPlayStraightThrough) {
    const int64_t frames = 4000;
    DiskAudio disk(fast);
    Engine engine;
    ASSERT_TRUE(engine.init());
    ASSERT_TRUE(engine.open(std::make_unique<TaggedSource>(indexSource(rate, frames), 1000, 3000),
                            nullptr));
    ASSERT_TRUE(engine.play());
    ASSERT_TRUE(waitFor([&] { return ended(engine); }));
    engine.free();
    EXPECT_EQ(heardRuns(disk.samples()), (std::vector<Span>{{0, frames - 1}}));
}

// The seek bar and the desktop read the position: it goes back to the loop's start once the
// turn is heard, never past the track's length, and a seek inside a loop lands where it says.
TEST(Loop, PositionGoesBackWithTheTurnAndSeeksLand) {
    const int64_t frames = 3 * rate;
    DiskAudio disk(fast);
    Engine engine;
    ASSERT_TRUE(engine.init());
    engine.setPlaybackOptions(VBMP3_OPTION_LOOP);
    ASSERT_TRUE(engine.open(
        std::make_unique<TaggedSource>(indexSource(rate, frames), rate / 2, 2 * rate), nullptr));
    ASSERT_TRUE(engine.play());
    int64_t highest = 0;
    int64_t lowestAfterTurn = frames;
    int turns = 0;
    int64_t last = 0;
    ASSERT_TRUE(waitFor([&] {
        const int64_t now = heardFrame(engine);
        highest = std::max(highest, now);
        if (now < last) {
            ++turns;
            lowestAfterTurn = std::min(lowestAfterTurn, now);
        }
        last = now;
        return turns >= 2;
    }));
    EXPECT_LE(highest, 2 * rate);
    EXPECT_GE(lowestAfterTurn, rate / 2);
    int32_t pos = -1;
    EXPECT_EQ(engine.state(&pos), Engine::Playing);
    EXPECT_LE(pos, 2);

    ASSERT_TRUE(engine.pause());
    engine.seek(1);
    EXPECT_EQ(heardFrame(engine), rate);
    ASSERT_TRUE(engine.restart());
    ASSERT_TRUE(waitForTurns(engine, 1));
    engine.setPlaybackOptions(0);
    ASSERT_TRUE(waitFor([&] { return ended(engine); }));
    engine.free();
    const std::vector<Span> runs = heardRuns(disk.samples());
    ASSERT_GE(runs.size(), 2u);
    EXPECT_EQ(runs.back().last, frames - 1);
}

// ReplayGain before the volume: the tag's gain, held below clipping by the peak; off, or with no
// gain in the tags, the samples pass untouched.
TEST(Loudness, TrackGainScalesTheSamplesUnlessThePeakWouldClip) {
    const int64_t frames = rate / 4;
    const double amplitude = 0.25;
    struct Case {
        const char* name;
        int32_t options;
        std::optional<double> gainDb;
        double peak;
        double expected; // factor on the samples
    } cases[] = {
        {"off", 0, -6.0, 0.25, 1.0},
        {"no gain", VBMP3_OPTION_TRACK_GAIN, std::nullopt, 0.0, 1.0},
        {"down", VBMP3_OPTION_TRACK_GAIN, -6.0, 0.25, std::pow(10.0, -6.0 / 20)},
        {"up", VBMP3_OPTION_TRACK_GAIN, 3.5, 0.25, std::pow(10.0, 3.5 / 20)},
        // Unknown, the peak may be full scale: raising is held at unity, lowering still lowers.
        {"up, peak unknown", VBMP3_OPTION_TRACK_GAIN, 2.0, 0.0, 1.0},
        {"down, peak unknown", VBMP3_OPTION_TRACK_GAIN, -6.0, 0.0, std::pow(10.0, -6.0 / 20)},
        {"would clip", VBMP3_OPTION_TRACK_GAIN, 20.0, 0.25, 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiskAudio disk(DiskAudio::realTime);
        Engine engine;
        ASSERT_TRUE(engine.init());
        engine.setPlaybackOptions(c.options);
        auto tone = toneSource(rate, 2, frames, 500, amplitude);
        std::vector<float> reference(frames * 2);
        tone->read(reference.data(), frames);
        tone->seek(0);
        ASSERT_TRUE(engine.open(
            std::make_unique<TaggedSource>(std::move(tone), -1, -1, c.gainDb, c.peak), nullptr));
        ASSERT_TRUE(engine.play());
        ASSERT_TRUE(waitFor([&] { return ended(engine); }));
        engine.free();
        // Silent frames left out of both: the tone's own, and any a loaded machine padded in.
        std::vector<double> want;
        for (float sample : reference)
            want.push_back(std::clamp(sample * c.expected * 32768.0, -32768.0, 32767.0));
        const auto sounding = [](auto samples) {
            decltype(samples) out;
            for (size_t i = 0; i + 1 < samples.size(); i += 2)
                if (samples[i] != 0 || samples[i + 1] != 0)
                    out.insert(out.end(), {samples[i], samples[i + 1]});
            return out;
        };
        want = sounding(want);
        const std::vector<int16_t> heard = sounding(disk.samples());
        ASSERT_GE(heard.size(), want.size());
        int mismatches = 0;
        for (size_t i = 0; i < want.size(); ++i)
            mismatches += std::abs(heard[i] - want[i]) > (c.expected == 1.0 ? 0.0 : 1.0);
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(PassMap, TellsTheTrackFrameOfEachClockFrame) {
    PassMap map;
    map.reset(100);
    EXPECT_EQ(map.trackFrame(150), 150);
    // Looping over [20, 60) from clock 200, where the track is at 40.
    map.follow(200, 40, 20, 60);
    EXPECT_EQ(map.trackFrame(199), 199);
    EXPECT_EQ(map.trackFrame(219), 59);
    EXPECT_EQ(map.trackFrame(220), 20);
    EXPECT_EQ(map.trackFrame(220 + 40 * 1000 + 7), 27);
    EXPECT_FALSE(map.turnsBetween(200, 220));
    EXPECT_TRUE(map.turnsBetween(200, 221));
    // Where the turns are: a jump of the track, then every loop's length from its end.
    EXPECT_EQ(map.nextTurn(150, 1000), 200);
    EXPECT_EQ(map.nextTurn(201, 1000), 220);
    EXPECT_EQ(map.nextTurn(221, 1000), 260);
    EXPECT_EQ(map.nextTurn(221, 260), -1);
    EXPECT_EQ(map.nextTurn(261 + 40 * 5, 100000), 300 + 40 * 5);
    // What the last stretch foresees adds nothing; a change does.
    map.follow(260, 20, 20, 60);
    map.follow(300, 20, -1, -1);
    EXPECT_EQ(map.trackFrame(299), 59);
    EXPECT_EQ(map.trackFrame(350), 70);
    map.forgetBefore(300);
    EXPECT_EQ(map.trackFrame(300), 20);
    EXPECT_FALSE(map.turnsBetween(300, 10000));
}
