// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "AudioDriver.h"
#include "vbmp3.h"

#include <gtest/gtest.h>

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string fixture(const char* name) {
    return std::string(ZEMPLAY_FIXTURE_DIR "/") + name;
}

struct Decoded {
    int channels = 0;
    std::vector<int16_t> samples;
};

// What a correct player makes of the file: mpg123 alone, gapless, float output rounded to the
// nearest 16-bit value (ties to even, as the default rounding mode does) and clamped.
// Playback starts with a seek to the start, and after one mpg123 computes some streams (the
// MPEG-2 mono one) along another float path: values move by about 1e-3 of a step, enough to
// turn a few near-ties the other way. Seeking here too keeps the comparison exact.
Decoded reference(const std::string& path) {
    Decoded out;
    int err = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (!mh)
        return out;
    mpg123_param2(mh, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    // Every rate allowed, so mpg123 never resamples.
    mpg123_format_none(mh);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    long rate = 0;
    int encoding = 0;
    if (mpg123_open(mh, path.c_str()) == MPG123_OK &&
        mpg123_getformat(mh, &rate, &out.channels, &encoding) == MPG123_OK &&
        encoding == MPG123_ENC_FLOAT_32 && mpg123_seek(mh, 0, SEEK_SET) == 0) {
        std::vector<float> buffer(4096);
        for (;;) {
            size_t bytes = 0;
            const int r = mpg123_read(mh, buffer.data(), buffer.size() * sizeof(float), &bytes);
            for (size_t i = 0; i < bytes / sizeof(float); ++i) {
                const long v = std::lrint(double(buffer[i]) * 32768.0);
                out.samples.push_back(int16_t(std::clamp<long>(v, -32768, 32767)));
            }
            if (r != MPG123_OK && r != MPG123_NEW_FORMAT)
                break;
        }
    }
    mpg123_close(mh);
    mpg123_delete(mh);
    return out;
}

int16_t openFile(const std::string& path) {
    TrackInfo8 info{};
    std::vector<char> copy(path.begin(), path.end());
    copy.push_back('\0');
    return vbmp3_open(copy.data(), &info);
}

bool ended() {
    int32_t pos = -1;
    return vbmp3_getState(&pos) == 0 && pos == 0;
}

struct Case {
    const char* file;
    int channels;
    int64_t frames; // 0: as many as mpg123 gives (no gapless information in the file)
};

class MpegOutput : public testing::TestWithParam<Case> {};

} // namespace

TEST_P(MpegOutput, WhatIsHeardIsTheDecodeSampleForSample) {
    const Case& c = GetParam();
    const std::string path = fixture(c.file);
    const Decoded file = reference(path);
    ASSERT_EQ(file.channels, c.channels);
    ASSERT_FALSE(file.samples.empty());
    if (c.frames > 0) {
        ASSERT_EQ(int64_t(file.samples.size()), c.frames * c.channels) << "gapless reference";
    }

    DiskAudio disk(DiskAudio::realTime);
    ASSERT_NE(vbmp3_init(), 0);
    vbmp3_setVolume(100, 100);
    ASSERT_NE(openFile(path), 0);
    ASSERT_NE(vbmp3_play(), 0);
    ASSERT_TRUE(waitFor(ended));
    vbmp3_close();
    vbmp3_free();

    const std::vector<int16_t> heard = fromFirstSound(disk.samples(), c.channels);
    const std::vector<int16_t> expected = fromFirstSound(file.samples, c.channels);
    ASSERT_GE(heard.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(heard[i], expected[i]) << "sample " << i << " of " << expected.size();
    EXPECT_TRUE(std::all_of(heard.begin() + expected.size(), heard.end(), [](int16_t s) {
        return s == 0;
    })) << "nothing after the last frame";
}

INSTANTIATE_TEST_SUITE_P(Files, MpegOutput,
                         testing::Values(Case{"cbr_plain.mp3", 2, 88200},
                                         Case{"mpeg2_22k.mp3", 1, 22050}, Case{"sine.mp2", 2, 0}),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.file;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });
