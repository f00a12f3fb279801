// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrackRecord.h"
#include "output/Output.h"
#include "output/RingBuffer.h"
#include "output/Spectrum.h"
#include "output/Volume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

using namespace vbmp3;

TEST(Volume, CurveEndsExactAndRisesStrictly) {
    EXPECT_EQ(volumeGain(0), 0.0f);
    EXPECT_EQ(volumeGain(100), 1.0f);
    EXPECT_EQ(volumeGain(-20), 0.0f);
    EXPECT_EQ(volumeGain(250), 1.0f);
    for (int v = 1; v <= 100; ++v)
        EXPECT_LT(volumeGain(v - 1), volumeGain(v)) << v;
    // Perceptual: half way is well below half the amplitude.
    EXPECT_LT(volumeGain(50), 0.25f);
}

TEST(Volume, UnityGainKeepsEverySixteenBitValue) {
    for (int v = -32768; v <= 32767; ++v)
        ASSERT_EQ(toPcm16(v / 32768.0f, 1.0f), v);
}

TEST(Volume, RoundsHalfToEven) {
    struct Case {
        float scaled;
        int16_t sample;
    } cases[] = {{0.5f, 0},        {1.5f, 2},         {2.5f, 2},           {-0.5f, 0},
                 {-1.5f, -2},      {-2.5f, -2},       {0.49999997f, 0},    {100.75f, 101},
                 {-100.25f, -100}, {32766.5f, 32766}, {-32767.5f, -32768}, {32767.4f, 32767}};
    for (const Case& c : cases)
        EXPECT_EQ(toPcm16(c.scaled / 32768.0f, 1.0f), c.sample) << c.scaled;
}

TEST(Volume, ClipsOverloadAndSilencesNaN) {
    EXPECT_EQ(toPcm16(1.5f, 1.0f), 32767);
    EXPECT_EQ(toPcm16(-1.5f, 1.0f), -32768);
    EXPECT_EQ(toPcm16(std::nanf(""), 1.0f), 0);
    EXPECT_EQ(toPcm16(0.5f, 0.0f), 0);
}

TEST(Spectrum, ValueScale) {
    struct Case {
        float amplitude;
        int32_t value;
    } cases[] = {{1.0f, 100}, {0.1f, 80}, {2.0f, 106}, {1e-5f, 0},
                 {1e-7f, 0},  {0.0f, 0},  {-1.0f, 0},  {std::nanf(""), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(spectrumValue(c.amplitude), c.value) << c.amplitude;

    // Every level against the formula, from below -100 dBFS to far above full scale; only
    // amplitudes a hair from a rounding edge may land either side.
    for (int centiDb = -12000; centiDb <= 20000; ++centiDb) {
        const double db = centiDb / 100.0;
        const float amplitude = static_cast<float>(std::pow(10.0, db / 20.0));
        const double exact = 20.0 * std::log10(double(amplitude)) + 100.0;
        if (std::abs(exact - std::floor(exact) - 0.5) < 1e-4)
            continue;
        const int32_t expected = exact <= 0 ? 0 : int32_t(std::lround(exact));
        ASSERT_EQ(spectrumValue(amplitude), expected) << db << " dB";
    }
}

TEST(Spectrum, FullScaleSineOnABinReadsOneHundredInEveryWindow) {
    constexpr int bin = 40;
    std::vector<float> frames(Spectrum::referenceFrames * 2);
    for (int n = 0; n < Spectrum::referenceFrames; ++n) {
        frames[2 * n] = static_cast<float>(std::sin(2 * std::numbers::pi * bin * n / 512.0));
        frames[2 * n + 1] = 0.01f * frames[2 * n]; // -40 dB on the right
    }
    Spectrum spectrum;
    EXPECT_EQ(spectrum.window(), Spectrum::Blackman);
    for (int kind : {0, 1, 2, 3}) {
        spectrum.setWindow(kind);
        int32_t a[Spectrum::Bins], b[Spectrum::Bins];
        spectrum.compute(frames.data(), 2, a, b);
        EXPECT_EQ(a[bin], 100) << kind;
        EXPECT_EQ(b[bin], 60) << kind;
        EXPECT_LT(a[bin + 20], 50) << kind;
    }
    spectrum.setWindow(7); // ignored
    EXPECT_EQ(spectrum.window(), 3);
    spectrum.setWindow(-1);
    EXPECT_EQ(spectrum.window(), 3);
}

// A bin stands for the same pitch at every rate, as at 44.1 kHz: the dancer's thresholds are on
// bin indices.
TEST(Spectrum, ABinIsTheSamePitchAtEveryRate) {
    struct Case {
        int32_t rate;
        double hz;
        int bin;
    } cases[] = {
        {44100, 3445.3, 40},  {48000, 3445.3, 40},  {88200, 3445.3, 40}, {96000, 3445.3, 40},
        {192000, 3445.3, 40}, {768000, 3445.3, 40}, {22050, 3445.3, 40}, {48000, 13092, 152},
        {192000, 13092, 152}, {8000, 689, 8},       {192000, 86.1, 1},
    };
    Spectrum spectrum;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.hz << " Hz sine");
        spectrum.setRate(c.rate);
        const int n = spectrum.frames();
        EXPECT_NEAR(static_cast<double>(c.rate) / n, 44100.0 / 512, 0.9) << "bin width within 1 %";
        std::vector<float> frames(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            frames[i] =
                static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * c.hz * i / c.rate));
        int32_t a[Spectrum::Bins];
        spectrum.compute(frames.data(), 1, a, nullptr);
        EXPECT_EQ(std::max_element(a, a + Spectrum::Bins) - a, c.bin);
        EXPECT_GE(a[c.bin], 90);
    }
    // Above the Nyquist frequency of a low rate there is nothing.
    spectrum.setRate(8000);
    std::vector<float> noise(static_cast<size_t>(spectrum.frames()));
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = (i * 7919 % 200) / 100.0f - 1.0f;
    int32_t a[Spectrum::Bins];
    spectrum.compute(noise.data(), 1, a, nullptr);
    EXPECT_TRUE(std::all_of(a + spectrum.frames() / 2 + 1, a + Spectrum::Bins,
                            [](int32_t v) { return v == 0; }));
}

TEST(Spectrum, MonoFillsBoth) {
    std::vector<float> frames(Spectrum::referenceFrames);
    for (int n = 0; n < Spectrum::referenceFrames; ++n)
        frames[n] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 10 * n / 512.0));
    Spectrum spectrum;
    int32_t a[Spectrum::Bins], b[Spectrum::Bins];
    spectrum.compute(frames.data(), 1, a, b);
    EXPECT_EQ(a[10], 94);
    EXPECT_TRUE(std::equal(a, a + Spectrum::Bins, b));
}

TEST(TrackRecord, TextIsCutAtACharacterBoundary) {
    struct Case {
        std::string text;
        size_t kept;
    } cases[] = {
        {"Title", 5},
        {std::string(127, 'a'), 127},
        {std::string(300, 'a'), 127},
        {std::string(126, 'a') + "\xC3\xA9", 126},              // two-byte character across the end
        {std::string(125, 'a') + "\xE2\x82\xAC" + "b", 125},    // three-byte character
        {std::string(124, 'a') + "\xE2\x82\xAC" + "b", 127},    // fits exactly
        {std::string(10, '\x80') + std::string(200, 'a'), 127}, // stray continuation bytes
    };
    for (const Case& c : cases) {
        char field[128];
        std::memset(field, 'x', sizeof field);
        copyText(c.text, field);
        EXPECT_EQ(std::strlen(field), c.kept) << c.text;
        EXPECT_EQ(std::string(field), c.text.substr(0, c.kept));
        for (size_t i = c.kept; i < sizeof field; ++i)
            ASSERT_EQ(field[i], 0);
    }
}

TEST(TrackRecord, FieldsAndLengthRoundDown) {
    TrackMeta meta;
    meta.title = "T";
    meta.artist = "A";
    meta.rate = 44100;
    meta.channels = 2;
    meta.bitrateKbps = 192;
    meta.frames = 44100 * 3 + 44099;
    TrackInfo8 info{};
    fillTrackInfo(meta, info);
    EXPECT_STREQ(info.title, "T");
    EXPECT_STREQ(info.artist, "A");
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.bitrate, 192);
    EXPECT_EQ(info.length, 3);
    meta.rate = 0;
    EXPECT_EQ(lengthSeconds(meta), 0);
}

TEST(PlayClock, HeardFrames) {
    struct Case {
        int64_t consumed, silence, latency, heard;
    } cases[] = {
        {0, 1024, 1024, 0},         // just started
        {1024, 0, 1024, 0},         // first buffer still in the device
        {10000, 0, 1024, 8976},     // steady playing
        {10000, 500, 1024, 9476},   // the end pushed half out by silence
        {10000, 5000, 1024, 10000}, // all heard
        {100, 0, 1024, 0},          // never negative
    };
    for (const Case& c : cases)
        EXPECT_EQ(heardFrames(c.consumed, c.silence, c.latency), c.heard) << c.consumed;
}

TEST(RingBuffer, KeepsOrderAcrossTheWrapAndRefusesOverfill) {
    RingBuffer ring(8);
    float in[6] = {1, 2, 3, 4, 5, 6};
    float out[8] = {};
    EXPECT_EQ(ring.write(in, 6), 6u);
    EXPECT_EQ(ring.read(out, 4), 4u);
    EXPECT_EQ(ring.write(in, 6), 6u); // wraps
    EXPECT_EQ(ring.write(in, 6), 0u); // full
    EXPECT_EQ(ring.read(out, 8), 8u);
    const float expected[8] = {5, 6, 1, 2, 3, 4, 5, 6};
    EXPECT_TRUE(std::equal(out, out + 8, expected));
    EXPECT_EQ(ring.read(out, 1), 0u);
}

// A stream made again after its output came back starts where it was heard; what is no longer
// kept cannot be played again, and the ring says where reading goes on instead.
TEST(RingBuffer, RereadsFromTheHeardPlaceOrTheOldestKept) {
    RingBuffer ring(8);
    const float in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    float out[8] = {};
    ASSERT_EQ(ring.write(in, 8), 8u);
    ASSERT_EQ(ring.readKeeping(out, 6), 6u);
    ring.release(2);
    struct Case {
        size_t heard, from;
        float next;
    } cases[] = {{4, 4, 5}, {2, 2, 3}, {0, 2, 3}, {7, 6, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heard);
        // Read up to 6 again, as the output had.
        ring.rereadFrom(2);
        ASSERT_EQ(ring.readKeeping(out, 4), 4u);
        EXPECT_EQ(ring.rereadFrom(c.heard), c.from);
        float next = 0;
        ASSERT_EQ(ring.readKeeping(&next, 1), 1u);
        EXPECT_EQ(next, c.next);
    }
}

// For an output that takes 16-bit samples they are rounded once, going in, as the output's own
// rounding at unity gain would; whoever looks at them again sees what is heard.
TEST(RingBuffer, SixteenBitStorageRoundsOnceGoingIn) {
    RingBuffer ring;
    ring.reset(6, RingBuffer::Storage::Pcm16);
    EXPECT_EQ(ring.capacity(), 6u);
    const float in[5] = {0.5f, -1.0f, 1.5f, 0.25f + 0.6f / 32768, -3e-6f};
    EXPECT_EQ(ring.write(in, 5), 5u);
    int16_t out[8] = {};
    EXPECT_EQ(ring.readKeeping(out, 3), 3u);
    EXPECT_EQ(ring.write(in, 5), 1u); // the kept samples still hold their room
    ring.release(3);
    EXPECT_EQ(ring.write(in + 1, 4), 3u); // wraps
    EXPECT_EQ(ring.readKeeping(out + 3, 5), 5u);
    const int16_t expected[8] = {16384, -32768, 32767, 8193, 0, 16384, -32768, 32767};
    EXPECT_TRUE(std::equal(out, out + 8, expected));
    float heard[3] = {};
    ASSERT_TRUE(ring.copyAt(5, heard, 3)); // across the wrap
    EXPECT_EQ(heard[0], 16384 / 32768.0f);
    EXPECT_EQ(heard[1], -1.0f);
    EXPECT_EQ(heard[2], 32767 / 32768.0f);

    // A stream that goes to an output of its own gain keeps its floats exact again.
    ring.reset(4, RingBuffer::Storage::Float);
    const float fine = 0.3f + 1e-7f;
    float back = 0;
    EXPECT_EQ(ring.write(&fine, 1), 1u);
    EXPECT_EQ(ring.read(&back, 1), 1u);
    EXPECT_EQ(back, fine);
}

TEST(RingBuffer, OneWriterOneReaderLoseNothing) {
    RingBuffer ring(1000);
    constexpr int total = 200000;
    std::thread writer([&] {
        float next = 0;
        while (next < total) {
            float block[37];
            for (int i = 0; i < 37; ++i)
                block[i] = next + i;
            next += static_cast<float>(ring.write(block, std::min<int>(37, total - next)));
        }
    });
    int expected = 0;
    float block[53];
    while (expected < total) {
        const size_t n = ring.read(block, 53);
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(block[i], static_cast<float>(expected++));
    }
    writer.join();
}
