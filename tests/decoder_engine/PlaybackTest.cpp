// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "AudioDriver.h"
#include "Engine.h"
#include "GeneratedSource.h"
#include "output/Volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <utility>
#include <vector>

using namespace vbmp3;

namespace {

// Positions are reported in whole seconds of this rate, so a frame maps to second frame / rate:
// frame 16000 is second 2.
constexpr int32_t rate = 8000;
// Disk pace: 2 ms for each 32 ms device buffer at 8 kHz.
constexpr int fast = 2;

// The track counts as finished only when the state is Stopped and the reported second is back at
// 0. Starting pos at -1 means a call that never writes it cannot pass.
bool ended(Engine& engine) {
    int32_t pos = -1;
    return engine.state(&pos) == Engine::Stopped && pos == 0;
}

} // namespace

// Lets gtest print a Span as [first..last] when an EXPECT_EQ on Spans or vectors of them fails.
[[maybe_unused]] std::ostream& operator<<(std::ostream& os, const Span& r) {
    return os << "[" << r.first << ".." << r.last << "]";
}

// 2 * 8000 + 123 = 16123 frames, a length that is not a whole number of seconds. A single run
// 0..16122 means no frame was skipped, repeated or reordered, the ragged tail included.
TEST(Playback, EveryFrameIsHeardOnceInOrderThenTheTrackEnds) {
    DiskAudio disk(fast);
    Engine engine;
    ASSERT_TRUE(engine.init());
    const int64_t frames = 2 * rate + 123;
    ASSERT_TRUE(engine.open(indexSource(rate, frames), nullptr));
    ASSERT_TRUE(engine.play());
    ASSERT_TRUE(waitFor([&] { return ended(engine); }));
    engine.free();
    EXPECT_EQ(heardRuns(disk.samples()), (std::vector<Span>{{0, frames - 1}}));
}

// A source whose stream ends before the length it claimed (a cut file): the position stays
// with what is heard, the track ends as soon as that has been heard, and the length becomes
// what played, for a replay too.
TEST(Playback, ASourceEndingEarlyEndsThereWithTheLengthItPlayed) {
    // Claims `claimed` frames through GeneratedSource, but read hands out at most real_ - at_
    // frames and then 0. For example, with at_ = 4070 of 4077 and maxFrames = 512, it returns 7
    // frames, and every read after that returns nothing.
    class EndsEarly : public GeneratedSource {
      public:
        EndsEarly(int64_t claimed, int64_t real)
            : GeneratedSource(rate, 2, claimed, [](int64_t, int) { return 0.25f; }), real_(real) {}
        size_t read(float* out, size_t maxFrames) override {
            // The max with 0 keeps `left` from going negative when a seek has put at_ past real_.
            const int64_t left = std::max<int64_t>(0, real_ - at_);
            const size_t n =
                GeneratedSource::read(out, size_t(std::min<int64_t>(left, int64_t(maxFrames))));
            // Counting what the base actually returned keeps at_ from running ahead of the frames
            // delivered.
            at_ += int64_t(n);
            return n;
        }
        // Resetting the counter on a seek means a replay, which seeks to the start, is cut off at
        // the same frame again.
        bool seek(int64_t frame) override {
            at_ = frame;
            return GeneratedSource::seek(frame);
        }

      private:
        int64_t real_;
        int64_t at_ = 0;
    };
    DiskAudio disk(fast);
    Engine engine;
    ASSERT_TRUE(engine.init());
    // 8000 / 2 + 77 = 4077 frames really play, against the 160000 (20 s) claimed.
    const int64_t real = rate / 2 + 77;
    ASSERT_TRUE(engine.open(std::make_unique<EndsEarly>(20 * rate, real), nullptr));
    // The second round checks that a replay after the early end stops at the same place and
    // reports the same length.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(engine.play());
        int64_t heard = 0;
        int64_t length = 0;
        int64_t mostHeard = 0;
        // A 5 s limit against a 20 s claimed length: reaching Stopped within it shows the engine
        // did not wait out the claimed length.
        ASSERT_TRUE(waitFor(
            [&] {
                // Keeps the highest position polled, since the position read once Stopped need not
                // be the furthest one heard.
                const Engine::State state = engine.timing(&heard, &length, nullptr);
                mostHeard = std::max(mostHeard, heard);
                return state == Engine::Stopped;
            },
            std::chrono::seconds(5)))
            << "still playing a length that never plays";
        EXPECT_LE(mostHeard, real);
        EXPECT_EQ(length, real);
    }
    engine.free();
}

// Seeks take whole seconds. Out-of-range targets are clamped: 99 lands on 4 * 8000 = 32000, the
// start of the last part-second, and -3 lands on 0.
TEST(Playback, SeekLandsOnTheExactFrame) {
    const int64_t frames = 4 * rate + 500;
    struct Case {
        const char* name;
        bool paused;
        // Used only by cases that do not pause. "playing back" waits for second 2 so that seeking
        // to 1 goes backward.
        int32_t after; // seek once this second is heard
        int32_t to;
        int64_t landing;
    } cases[] = {
        {"paused forward", true, 0, 2, 2 * rate},
        {"playing back", false, 2, 1, rate},
        {"past the end", true, 0, 99, 4 * rate},
        {"before the start", true, 0, -3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiskAudio disk(fast);
        Engine engine;
        ASSERT_TRUE(engine.init());
        ASSERT_TRUE(engine.open(indexSource(rate, frames), nullptr));
        ASSERT_TRUE(engine.play());
        int32_t pos = 0;
        // Pausing straight after play, before anything may have been heard.
        if (c.paused) {
            ASSERT_TRUE(engine.pause());
        } else {
            // Waits until state returns 1 with the position at or past `after`.
            ASSERT_TRUE(waitFor([&] { return engine.state(&pos) == 1 && pos >= c.after; }));
        }
        engine.seek(c.to);
        // The seek must leave the state as it was and report the landing second at once, for
        // example 16000 / 8000 = 2.
        EXPECT_EQ(engine.state(&pos), c.paused ? Engine::Paused : Engine::Playing);
        EXPECT_EQ(pos, c.landing / rate);
        if (c.paused) {
            // Only the paused cases need restart to resume before the end can be heard.
            ASSERT_TRUE(engine.restart());
        }
        ASSERT_TRUE(waitFor([&] { return ended(engine); }));
        engine.free();

        // Expected: an optional first run starting at 0 (what played before the seek), then the
        // landing to the end. For "past the end" that last run is 32000..32499.
        const std::vector<Span> runs = heardRuns(disk.samples());
        // Pausing at once may come before anything was heard.
        ASSERT_FALSE(runs.empty());
        EXPECT_EQ(runs.back(), (Span{c.landing, frames - 1}));
        ASSERT_LE(runs.size(), 2u);
        if (runs.size() == 2) {
            EXPECT_EQ(runs.front().first, 0);
        }
    }
}

// A seek into what the source cannot reach (damage there) leaves playback going on from where it
// was heard, and the position says so: the stream never ends while the seek seemed to work.
TEST(Playback, ASeekThatCannotLandGoesOnFromWhereItWas) {
    // Refuses every seek to frame 16000 or later without touching the inner source, so its read
    // position stays where it was. Earlier frames pass through.
    class DamagedAfter : public Source {
      public:
        explicit DamagedAfter(int64_t frames) : inner_(indexSource(rate, frames)) {}
        const TrackMeta& meta() const override { return inner_->meta(); }
        size_t read(float* out, size_t maxFrames) override { return inner_->read(out, maxFrames); }
        bool seek(int64_t frame) override { return frame < 2 * rate && inner_->seek(frame); }

      private:
        std::unique_ptr<Source> inner_;
    };
    const int64_t frames = 4 * rate;
    DiskAudio disk(DiskAudio::realTime);
    Engine engine;
    ASSERT_TRUE(engine.init());
    ASSERT_TRUE(engine.open(std::make_unique<DamagedAfter>(frames), nullptr));
    ASSERT_TRUE(engine.play());
    // Half a second is heard first, so there is a position to keep.
    ASSERT_TRUE(waitFor([&] { return engine.heardFrames() >= rate / 2; }));
    ASSERT_TRUE(engine.pause());
    const int64_t heard = engine.heardFrames();
    // Second 3 is frame 24000, in the part this source refuses.
    engine.seek(3);
    int32_t pos = -1;
    EXPECT_EQ(engine.state(&pos), Engine::Paused);
    // The heard frame is unchanged, and the reported second stays 0 because playback is still
    // within its first 8000 frames.
    EXPECT_EQ(engine.heardFrames(), heard);
    EXPECT_EQ(pos, 0);
    ASSERT_TRUE(engine.restart());
    ASSERT_TRUE(waitFor([&] { return ended(engine); }));
    engine.free();
    // Every frame once, in order: the seek changed nothing heard.
    const std::vector<Span> runs = heardRuns(disk.samples());
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back().last, frames - 1);
    // Runs may split, but each must start no later than one past the previous run's end, so no
    // frame was skipped.
    for (size_t i = 1; i < runs.size(); ++i)
        EXPECT_LE(runs[i].first, runs[i - 1].last + 1);
}

// A seek into damage lands on the first whole frame after it: playback goes on from there, and
// the position says where it is, not where it was asked to be.
TEST(Playback, ASeekIntoDamageGoesOnFromWhereItLanded) {
    // Any seek into [8000, 16000) lands on 16000 and reports that through landedAt; other seeks go
    // where asked and report -1. For example, seek(8000) sets landed_ = 16000.
    class DamagedMiddle : public Source {
      public:
        explicit DamagedMiddle(int64_t frames) : inner_(indexSource(rate, frames)) {}
        const TrackMeta& meta() const override { return inner_->meta(); }
        size_t read(float* out, size_t maxFrames) override { return inner_->read(out, maxFrames); }
        bool seek(int64_t frame) override {
            landed_ = frame >= rate && frame < 2 * rate ? 2 * rate : -1;
            return inner_->seek(landed_ >= 0 ? landed_ : frame);
        }
        int64_t landedAt() const override { return landed_; }

      private:
        std::unique_ptr<Source> inner_;
        int64_t landed_ = -1;
    };
    const int64_t frames = 3 * rate;
    DiskAudio disk(DiskAudio::realTime);
    Engine engine;
    ASSERT_TRUE(engine.init());
    ASSERT_TRUE(engine.open(std::make_unique<DamagedMiddle>(frames), nullptr));
    ASSERT_TRUE(engine.play());
    ASSERT_TRUE(waitFor([&] { return engine.heardFrames() >= rate / 4; }));
    ASSERT_TRUE(engine.pause());
    // Second 1 is frame 8000, inside the damaged stretch: the heard frame becomes 16000 and the
    // reported second 2.
    engine.seek(1);
    int32_t pos = -1;
    EXPECT_EQ(engine.state(&pos), Engine::Paused);
    EXPECT_EQ(engine.heardFrames(), 2 * rate);
    EXPECT_EQ(pos, 2);
    ASSERT_TRUE(engine.restart());
    ASSERT_TRUE(waitFor([&] { return ended(engine); }));
    engine.free();
    // What was heard before the seek, then the frames from the landing to the end, once each.
    const std::vector<Span> runs = heardRuns(disk.samples());
    // The first run is what played before the seek. The last must start exactly at the landing,
    // 16000, and reach the final frame, 23999.
    ASSERT_GE(runs.size(), 2u);
    EXPECT_EQ(runs.front().first, 0);
    EXPECT_EQ(runs.back().first, 2 * rate);
    EXPECT_EQ(runs.back().last, frames - 1);
}

// A track that cannot go to its first frame does not play, rather than ending at once as if it
// had.
TEST(Playback, PlayFailsWhenTheSourceCannotSeekToTheStart) {
    // Every seek fails, the one play makes to the first frame included, so play must fail and the
    // state stay Stopped.
    class Unseekable : public GeneratedSource {
      public:
        using GeneratedSource::GeneratedSource;
        bool seek(int64_t) override { return false; }
    };
    DiskAudio disk(fast);
    Engine engine;
    ASSERT_TRUE(engine.init());
    ASSERT_TRUE(engine.open(
        std::make_unique<Unseekable>(rate, 2, rate, [](int64_t, int) { return 0.5f; }), nullptr));
    EXPECT_FALSE(engine.play());
    EXPECT_EQ(engine.state(nullptr), Engine::Stopped);
}

// Without play, a seek is ignored and the position stays 0. Pause and restart return false, while
// stop returns true even though nothing is playing.
TEST(Playback, SeekAndPauseDoNothingWhenStopped) {
    useDummyAudio();
    Engine engine;
    ASSERT_TRUE(engine.init());
    ASSERT_TRUE(engine.open(indexSource(rate, 3 * rate), nullptr));
    engine.seek(2);
    int32_t pos = -1;
    EXPECT_EQ(engine.state(&pos), Engine::Stopped);
    EXPECT_EQ(pos, 0);
    EXPECT_FALSE(engine.pause());
    EXPECT_FALSE(engine.restart());
    EXPECT_TRUE(engine.stop());
}

// The cases include -7 and 180. The expected gains come from volumeGain itself, so the test
// follows whatever that does with out-of-range values.
TEST(Playback, VolumeScalesEachChannel) {
    struct Case {
        int32_t left, right;
    } cases[] = {{100, 100}, {100, 50}, {0, 100}, {0, 0}, {-7, 180}};
    const int64_t frames = rate / 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << "/" << c.right);
        DiskAudio disk(DiskAudio::realTime);
        Engine engine;
        ASSERT_TRUE(engine.init());
        // Set before open: the volume has to carry over to the track opened afterwards.
        engine.setVolume(c.left, c.right); // set while stopped, before the track
        auto source = toneSource(rate, 2, frames, 440, 0.9);
        std::vector<float> reference(frames * 2);
        source->read(reference.data(), frames);
        source->seek(0);
        ASSERT_TRUE(engine.open(std::move(source), nullptr));
        ASSERT_TRUE(engine.play());
        ASSERT_TRUE(waitFor([&] { return ended(engine); }));
        engine.free();

        std::vector<int16_t> out = disk.samples();
        // Skips leading frames where both channels are zero, so the comparison starts at the first
        // sound.
        size_t start = 0;
        while (start + 1 < out.size() && out[start] == 0 && out[start + 1] == 0)
            start += 2;
        const float gains[2] = {volumeGain(c.left), volumeGain(c.right)};
        // With both gains at zero no frame may sound, so the skip has to reach the end of the
        // output.
        if (gains[0] == 0 && gains[1] == 0) {
            EXPECT_EQ(start, out.size()) << "sound at volume 0";
            continue;
        }
        ASSERT_GE(out.size(), start + reference.size());
        for (size_t i = 0; i < reference.size(); ++i) {
            const double exact = reference[i] * 32768.0 * gains[i % 2];
            // At unity gain the match must be exact against truncation toward zero, for example
            // 0.9 * 32768 = 29491.2 gives 29491. Other gains may differ from the exact product by
            // half a step at most.
            if (gains[i % 2] == 1.0f) {
                ASSERT_EQ(out[start + i], static_cast<int16_t>(exact)) << i;
            } else {
                ASSERT_NEAR(out[start + i], exact, 0.5) << i;
            }
        }
        // Once the tone is over, only zeros may follow.
        for (size_t i = start + reference.size(); i < out.size(); ++i)
            ASSERT_EQ(out[i], 0) << "after the end";
    }
}

TEST(Playback, VolumeChangeIsHeardWithinFiftyMilliseconds) {
    DiskAudio disk(fast);
    Engine engine;
    ASSERT_TRUE(engine.init());
    ASSERT_TRUE(engine.open(indexSource(rate, 4 * rate), nullptr));
    ASSERT_TRUE(engine.play());
    int32_t pos = 0;
    ASSERT_TRUE(waitFor([&] { return engine.state(&pos) == 1 && pos >= 1; }));
    engine.setVolume(0, 0);
    int32_t after = 0;
    // The second read just after the change sets the bound: the last sounding frame must come
    // before (after + 1) * 8000 + 400, the 400 being 50 ms at 8 kHz. With after = 1 that is frame
    // 16400.
    engine.state(&after);
    int32_t left = -1, right = -1;
    // The new volume must be reported at once, before it is heard.
    engine.volume(&left, &right);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 0);
    ASSERT_TRUE(waitFor([&] { return ended(engine); }));
    engine.free();
    // Everything heard before the change sounded; nothing 50 ms after it did.
    const std::vector<Span> runs = heardRuns(disk.samples());
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.front().first, 0);
    EXPECT_GE(runs.back().last, rate - 1);
    EXPECT_LT(runs.back().last, (after + 1) * rate + rate / 20);
}

TEST(Playback, SpectrumOfWhatIsHeard) {
    useDummyAudio();
    Engine engine;
    ASSERT_TRUE(engine.init());
    int32_t a[VBMP3_SPECTRUM_VALUES], b[VBMP3_SPECTRUM_VALUES];
    engine.spectrum(a, b);
    EXPECT_EQ(*std::max_element(a, a + VBMP3_SPECTRUM_VALUES), 0) << "nothing playing";

    // Bin 32 is 2756.25 Hz at 44.1 kHz; a mono track at full scale.
    ASSERT_TRUE(engine.open(toneSource(44100, 1, 44100 * 5, 2756.25, 1.0), nullptr));
    ASSERT_TRUE(engine.play());
    // Polls until bin 32 reaches 99, on a scale the test caps at 100.
    ASSERT_TRUE(waitFor([&] {
        engine.spectrum(a, b);
        return a[32] >= 99; // once the start-up silence has left the window
    }));
    // Bin 64, away from the tone, must stay below 50. A mono track gives both channel arrays the
    // same values.
    EXPECT_LE(a[32], 100);
    EXPECT_TRUE(std::equal(a, a + VBMP3_SPECTRUM_VALUES, b)) << "mono fills both";
    EXPECT_LT(a[64], 50);

    // Pause and stop must each bring every bin back to zero.
    ASSERT_TRUE(engine.pause());
    engine.spectrum(a, b);
    EXPECT_EQ(*std::max_element(b, b + VBMP3_SPECTRUM_VALUES), 0) << "paused";
    ASSERT_TRUE(engine.restart());
    ASSERT_TRUE(engine.stop());
    engine.spectrum(a, b);
    EXPECT_EQ(*std::max_element(a, a + VBMP3_SPECTRUM_VALUES), 0) << "stopped";
}

// A fresh engine reports volume 100/100. Play fails with no track opened and no init.
TEST(Playback, DefaultsAndRejectedStreams) {
    Engine engine;
    int32_t left = 0, right = 0;
    engine.volume(&left, &right);
    EXPECT_EQ(left, 100);
    EXPECT_EQ(right, 100);
    EXPECT_FALSE(engine.play()) << "no track, no sound system";
    EXPECT_FALSE(engine.open(std::unique_ptr<Source>(), nullptr));
    TrackInfo8 info;
    // Filling info with 0x5a and comparing bytes afterwards proves a rejected open writes nothing
    // into it.
    std::memset(&info, 0x5a, sizeof info);
    const TrackInfo8 before = info;
    EXPECT_FALSE(engine.open(indexSource(0, 100), &info)) << "no rate";
    EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
    // 3 * 8000 + 5 frames is reported as length 3: the seconds are truncated.
    EXPECT_TRUE(engine.open(indexSource(rate, 3 * rate + 5), &info));
    EXPECT_STREQ(info.title, "generated");
    EXPECT_EQ(info.length, 3);
    // Open succeeds without init, but play still needs init.
    EXPECT_FALSE(engine.play()) << "sound system not started";
}

// Paused long enough, the device is closed (the disk driver's file stops growing) and taken again
// on resume (the driver starts a new file): the two files together hold every frame once.
TEST(Playback, ThePausedDeviceIsReleasedAndResumeLosesNoFrame) {
    using namespace std::chrono_literals;
    DiskAudio disk(fast);
    Engine engine;
    ASSERT_TRUE(engine.init());
    // The device timings that let a long pause release the device.
    engine.setDeviceTimes(200ms, 5s);
    const int64_t frames = 2 * rate;
    ASSERT_TRUE(engine.open(indexSource(rate, frames), nullptr));
    ASSERT_TRUE(engine.play());
    int32_t pos = 0;
    ASSERT_TRUE(waitFor([&] { return engine.state(&pos) == Engine::Playing && pos >= 1; }));
    ASSERT_TRUE(engine.pause());
    std::vector<int16_t> before;
    // Samples are taken 300 ms apart; an equal count means the first file has stopped growing
    // while paused. `before` keeps those samples.
    ASSERT_TRUE(waitFor([&] {
        const std::vector<int16_t> now = disk.samples();
        std::this_thread::sleep_for(300ms);
        before = disk.samples();
        return before.size() == now.size();
    })) << "the device kept running";
    ASSERT_TRUE(engine.restart());
    ASSERT_TRUE(waitFor([&] { return ended(engine); }));
    engine.free();

    std::vector<int16_t> heard = before;
    // After resuming, the samples come from the new file. Joined with `before`, they must form one
    // run 0..15999.
    const std::vector<int16_t> after = disk.samples();
    heard.insert(heard.end(), after.begin(), after.end());
    EXPECT_EQ(heardRuns(heard), (std::vector<Span>{{0, frames - 1}}));
}

// Buffers follow from the rate: the lowest rates fill their small buffers, the highest ones are
// not starved, and every frame is heard to the end.
TEST(Playback, EveryAcceptedRatePlaysEveryFrameToTheEnd) {
    // Rates span 1000 Hz to 768000 Hz, with mono and stereo. 2999 frames at 1 kHz is just under
    // three seconds, leaving a part-filled buffer at the end.
    struct Case {
        int32_t rate;
        int32_t channels;
        int64_t frames;
    } cases[] = {
        {1000, 1, 1500}, {1000, 1, 2999},  {1000, 2, 1500},
        {2047, 2, 3000}, {11025, 1, 6000}, {768000, 2, 200000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels");
        DiskAudio disk(DiskAudio::realTime);
        Engine engine;
        ASSERT_TRUE(engine.init());
        // Mono carries the frame index in its one channel (up to 32767 frames).
        auto source =
            c.channels == 2
                ? indexSource(c.rate, c.frames)
                : std::make_unique<GeneratedSource>(c.rate, 1, c.frames, [](int64_t f, int) {
                      // Mono holds f + 1, so frame 0 becomes 1 and no frame is mistaken for
                      // silence when zeros are dropped. The value must stay below 32768.
                      return static_cast<float>(f + 1) / 32768.0f;
                  });
        ASSERT_TRUE(engine.open(std::move(source), nullptr));
        ASSERT_TRUE(engine.play());
        ASSERT_TRUE(waitFor([&] { return ended(engine); }, std::chrono::seconds(10)));
        engine.free();
        const std::vector<int16_t> out = disk.samples();
        if (c.channels == 2) {
            EXPECT_EQ(heardRuns(out), (std::vector<Span>{{0, c.frames - 1}}));
            continue;
        }
        // Dropping zeros removes any padding; what is left must be exactly 1..frames, in order.
        std::vector<int16_t> heard;
        std::copy_if(out.begin(), out.end(), std::back_inserter(heard),
                     [](int16_t s) { return s != 0; });
        ASSERT_EQ(heard.size(), static_cast<size_t>(c.frames));
        for (int64_t f = 0; f < c.frames; ++f)
            ASSERT_EQ(heard[f], f + 1) << f;
    }
}
// The lowest rate's smallest buffers, from a file through its reader: every frame is heard, the
// first and the last too.
TEST(Playback, AOneKilohertzMonoWavPlaysEveryFrame) {
    // The WAV header: a 16-byte fmt chunk, format 1, 1 channel, 1000 Hz, 2000 bytes per second
    // (1000 × 2), 2-byte frames, 16 bits. The RIFF size is 36 + 5998 data bytes.
    constexpr int64_t frames = 2999;
    // The process id in the name keeps concurrent test runs from sharing the file.
    const std::string path = testing::TempDir() + "vbmp3-1k-" + std::to_string(getpid()) + ".wav";
    {
        std::vector<int16_t> pcm(frames);
        for (int64_t f = 0; f < frames; ++f)
            pcm[static_cast<size_t>(f)] = static_cast<int16_t>(f + 1);
        const auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<char*>(&v), 4); };
        const auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<char*>(&v), 2); };
        const uint32_t bytes = static_cast<uint32_t>(pcm.size() * 2);
        std::ofstream out(path, std::ios::binary);
        out << "RIFF" << u32(36 + bytes) << "WAVEfmt " << u32(16) << u16(1) << u16(1) << u32(1000)
            << u32(2000) << u16(2) << u16(16) << "data" << u32(bytes);
        out.write(reinterpret_cast<const char*>(pcm.data()), bytes);
        ASSERT_TRUE(out.good());
    }
    DiskAudio disk(DiskAudio::realTime);
    Engine engine;
    ASSERT_TRUE(engine.init());
    // Opening by path makes the engine read the file through its file reader, not a generated
    // source.
    ASSERT_TRUE(engine.open(path.c_str(), nullptr));
    ASSERT_TRUE(engine.play());
    ASSERT_TRUE(waitFor([&] { return ended(engine); }, std::chrono::seconds(10)));
    engine.free();
    // The file is removed only after free, once the engine has closed it.
    std::remove(path.c_str());
    const std::vector<int16_t> out = disk.samples();
    std::vector<int16_t> heard;
    std::copy_if(out.begin(), out.end(), std::back_inserter(heard),
                 [](int16_t s) { return s != 0; });
    ASSERT_EQ(heard.size(), static_cast<size_t>(frames));
    for (int64_t f = 0; f < frames; ++f)
        ASSERT_EQ(heard[static_cast<size_t>(f)], f + 1) << f;
}
