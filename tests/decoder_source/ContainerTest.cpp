// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The kinds of file beside MPEG and PCM WAV: FLAC, Ogg Vorbis, Opus, AIFF, MP4 (AAC, ALAC),
// RF64, Wave64 and the WAV codecs.
#include "SourceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct KindCase {
    const char* file;
    int rate;
    int channels;
    int64_t frames;    // of the source
    int64_t tolerance; // frames: 0 for lossless, a millisecond for lossy kinds
    const char* title;
    const char* artist;
};

const KindCase kKinds[] = {
    {"sine.flac", 44100, 2, 88200, 0, "Flac Title ♪", "Flac Artist"},
    {"id3_then.flac", 44100, 2, 88200, 0, "Flac Title ♪", "Flac Artist"},
    {"hires_24_192.flac", 192000, 2, 192000, 0, "", ""},
    {"sine.ogg", 44100, 2, 88200, 44, "Vorbis Title", "Vorbis Artist"},
    {"sine.opus", 48000, 2, 96000, 48, "Opus Title", "Opus Artist"},
    {"sine.aiff", 44100, 2, 88200, 0, "Aiff Title", "Aiff Artist"},
    {"sine.aifc", 44100, 2, 88200, 0, "", ""},
    {"sine_aac.m4a", 44100, 2, 88200, 44, "Aac Title", "Aac Artist"},
    {"sine_itunsmpb.m4a", 44100, 2, 88200, 44, "", ""},
    {"sine_alac.m4a", 44100, 2, 88200, 0, "Alac Title", "Alac Artist"},
    {"sine_rf64.wav", 44100, 2, 88200, 0, "", ""},
    {"sine.w64", 44100, 2, 88200, 0, "", ""},
    {"sine_alaw.wav", 44100, 2, 88200, 0, "", ""},
    {"sine_ulaw.wav", 44100, 2, 88200, 0, "", ""},
    {"sine_ima.wav", 44100, 2, 88200, 0, "", ""},
    {"sine_msadpcm.wav", 44100, 2, 88200, 0, "", ""},
    {"sine_gsm.wav", 8000, 1, 16000, 0, "", ""},
    {"sine_f64.wav", 44100, 2, 88200, 0, "", ""},
    {"surround.wav", 48000, 2, 144000, 0, "", ""},
    {"surround.flac", 48000, 2, 144000, 0, "", ""},
    {"surround.ogg", 48000, 2, 144000, 48, "", ""},
    {"surround.m4a", 48000, 2, 144000, 48, "", ""},
};

void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.file;
}

std::string testName(const std::string& file) {
    std::string n = file;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
}

class Kinds : public testing::TestWithParam<KindCase> {};

// Opens with its tags, and plays exactly the length it reports: the source's length, or
// within a millisecond of it for lossy kinds (encoder delay and padding left out).
TEST_P(Kinds, OpensWithItsTagsAndPlaysItsLength) {
    const KindCase& c = GetParam();
    auto src = openFixture(c.file);
    ASSERT_TRUE(src);
    const vbmp3::TrackMeta& m = src->meta();
    EXPECT_EQ(m.title, c.title);
    EXPECT_EQ(m.artist, c.artist);
    EXPECT_EQ(m.rate, c.rate);
    EXPECT_EQ(m.channels, c.channels);
    EXPECT_NEAR(double(m.frames), double(c.frames), double(c.tolerance));
    EXPECT_GT(m.bitrateKbps, 0);

    const std::vector<float> samples = readAll(*src);
    EXPECT_EQ(int64_t(samples.size()), m.frames * m.channels);
    float peak = 0;
    for (float s : samples)
        peak = std::max(peak, std::abs(s));
    EXPECT_GT(peak, 0.1f) << "silence";
    EXPECT_LE(peak, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(OpenSource, Kinds, testing::ValuesIn(kKinds),
                         [](const auto& info) { return testName(info.param.file); });

// Lossless kinds decode to the very samples of the WAV they were made from.
TEST(Kinds, LosslessKindsAreTheSourceSampleForSample) {
    auto wav = openFixture("sine_s16_stereo.wav");
    ASSERT_TRUE(wav);
    const std::vector<float> source = readAll(*wav);
    for (const char* file : {"sine.flac", "id3_then.flac", "sine.aiff", "sine.aifc",
                             "sine_alac.m4a", "sine_rf64.wav", "sine.w64", "sine_f64.wav"}) {
        SCOPED_TRACE(file);
        auto src = openFixture(file);
        ASSERT_TRUE(src);
        EXPECT_TRUE(readAll(*src) == source);
    }
}

// 5.1 to stereo: the front channels to their side, centre to both at -3 dB, the surrounds to
// their side at -3 dB, LFE left out, all scaled so that nothing can clip. One channel sounds
// per half second, so each half second shows one channel's gains, whatever order the
// container keeps its channels in.
TEST(Kinds, SurroundIsMixedDownWithTheStandardGains) {
    const float g = 0.5f / (1.0f + 2 * 0.70710678f);
    const float expected[6][2] = {{g, 0}, {0, g},           {0.7071f * g, 0.7071f * g},
                                  {0, 0}, {0.7071f * g, 0}, {0, 0.7071f * g}};
    for (const char* file : {"surround.wav", "surround.flac", "surround.ogg", "surround.m4a"}) {
        SCOPED_TRACE(file);
        auto src = openFixture(file);
        ASSERT_TRUE(src);
        ASSERT_EQ(src->meta().channels, 2);
        const std::vector<float> s = readAll(*src);
        const bool lossy = std::string(file).find(".wav") == std::string::npos &&
                           std::string(file).find(".flac") == std::string::npos;
        const float tolerance = lossy ? 0.03f : 0.002f;
        for (size_t k = 0; k < 6; ++k) {
            SCOPED_TRACE(k);
            float peak[2] = {0, 0};
            // The middle of each half second: codecs smear the edges.
            for (size_t f = k * 24000 + 4000; f < (k + 1) * 24000 - 4000 && 2 * f + 1 < s.size();
                 ++f)
                for (size_t ch = 0; ch < 2; ++ch)
                    peak[ch] = std::max(peak[ch], std::abs(s[2 * f + ch]));
            EXPECT_NEAR(peak[0], expected[k][0], tolerance);
            EXPECT_NEAR(peak[1], expected[k][1], tolerance);
        }
    }
}

// Lossy kinds cannot give the same values after a seek as in one run (the decoder starts over
// from fewer frames), but they land on the same sample: a 1 kHz tone one sample off differs
// by 0.07.
TEST(Kinds, LossySeeksLandOnTheSample) {
    for (const char* file : {"sine.ogg", "sine.opus", "sine_aac.m4a", "sine_itunsmpb.m4a"}) {
        SCOPED_TRACE(file);
        auto src = openFixture(file);
        ASSERT_TRUE(src);
        const int64_t frames = src->meta().frames;
        const std::vector<float> whole = readAll(*src);
        for (int64_t n : {frames / 2 + 1, int64_t(1), frames / 3, frames - 100, int64_t(0)}) {
            SCOPED_TRACE(n);
            ASSERT_TRUE(src->seek(n));
            const std::vector<float> rest = readAll(*src);
            ASSERT_EQ(rest.size(), whole.size() - size_t(n) * 2);
            float worst = 0;
            for (size_t i = 0; i < rest.size(); ++i)
                worst = std::max(worst, std::abs(rest[i] - whole[size_t(n) * 2 + i]));
            EXPECT_LT(worst, 0.02f);
        }
    }
}

// A recording past 4 GiB, its sizes written as a 32-bit recorder leaves them, or as RF64
// says them. Sparse files: nothing but the header and a marker near the end is written.
TEST(Kinds, RecordingsPastFourGibPlayWholeAndSeekNearTheEnd) {
    const int64_t dataBytes = int64_t(4500) * 1000 * 1000; // 7 h 5 min of 16-bit stereo
    const int64_t frames = dataBytes / 4;
    const int64_t marker = frames - 44100 * 3 + 17; // 3 s before the end
    struct Case {
        const char* name;
        bool rf64;
        uint32_t riffSize;
        uint32_t dataSize;
    } cases[] = {
        {"all ones", false, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"zero", false, 0, 0},
        {"wrapped", false, uint32_t(dataBytes + 36), uint32_t(dataBytes)},
        {"rf64", true, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> h;
        auto tag = [&](const char* t) { h.insert(h.end(), t, t + 4); };
        auto le = [&](uint64_t v, int bytes) {
            for (int i = 0; i < bytes; ++i)
                h.push_back(uint8_t(v >> (8 * i)));
        };
        tag(c.rf64 ? "RF64" : "RIFF");
        le(c.riffSize, 4);
        tag("WAVE");
        if (c.rf64) {
            tag("ds64");
            le(28, 4);
            le(uint64_t(dataBytes) + 36 + 36, 8);
            le(uint64_t(dataBytes), 8);
            le(uint64_t(frames), 8);
            le(0, 4);
        }
        tag("fmt ");
        le(16, 4);
        le(1, 2);
        le(2, 2);
        le(44100, 4);
        le(44100 * 4, 4);
        le(4, 2);
        le(16, 2);
        tag("data");
        le(c.dataSize, 4);
        const std::string path = testing::TempDir() + "zemplay_big_" + std::to_string(getpid());
        const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        const int16_t mark[4] = {1000, -1000, 2000, -2000};
        const bool written =
            ::pwrite(fd, h.data(), h.size(), 0) == ssize_t(h.size()) &&
            ::ftruncate(fd, off_t(h.size()) + dataBytes) == 0 &&
            ::pwrite(fd, mark, sizeof mark, off_t(h.size()) + marker * 4) == ssize_t(sizeof mark);
        ::close(fd);
        ASSERT_TRUE(written);

        auto src = vbmp3::openSource(path.c_str());
        fs::remove(path);
        ASSERT_TRUE(src);
        EXPECT_EQ(src->meta().frames, frames);
        ASSERT_TRUE(src->seek(marker - 3));
        float got[16] = {};
        ASSERT_EQ(src->read(got, 8), 8u);
        const float expected[10] = {
            0, 0, 0, 0, 0, 0, 1000 / 32768.0f, -1000 / 32768.0f, 2000 / 32768.0f, -2000 / 32768.0f};
        for (size_t i = 0; i < 10; ++i)
            EXPECT_EQ(got[i], expected[i]) << i;
        ASSERT_TRUE(src->seek(frames - 10));
        EXPECT_EQ(src->read(got, 8), 8u);
        EXPECT_EQ(src->read(got, 8), 2u);
        EXPECT_EQ(src->read(got, 8), 0u);
    }
}

// Editors and recorders put chunks of their own before the sound; however many there are, the
// sound after them plays whole.
TEST(Kinds, ThousandsOfChunksBeforeTheSoundCostNothing) {
    Bytes bytes = contentsOf(fixture("sine_s16_stereo.wav"));
    ASSERT_GT(bytes.size(), 44u);
    std::vector<uint8_t> chunks;
    for (int i = 0; i < 20000; ++i) {
        const uint8_t size = uint8_t(i % 5);
        chunks.insert(chunks.end(), {'J', 'U', 'N', 'K', size, 0, 0, 0});
        chunks.resize(chunks.size() + size + (size & 1), uint8_t(i));
    }
    bytes.insert(bytes.begin() + 12, chunks.begin(), chunks.end());
    const uint32_t riff = uint32_t(bytes.size() - 8);
    for (int i = 0; i < 4; ++i)
        bytes[4 + size_t(i)] = uint8_t(riff >> (8 * i));
    const std::string path = testing::TempDir() + "zemplay_chunks_" + std::to_string(getpid());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    auto src = vbmp3::openSource(path.c_str());
    fs::remove(path);
    ASSERT_TRUE(src);
    auto plain = openFixture("sine_s16_stereo.wav");
    ASSERT_TRUE(plain);
    EXPECT_EQ(src->meta().frames, plain->meta().frames);
    EXPECT_TRUE(readAll(*src) == readAll(*plain));
}

} // namespace
