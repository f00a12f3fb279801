// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "SourceTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Each parameter is a fixture name; the fixture is decoded in full, then compared with its own
// tail after seeks.
class Seek : public testing::TestWithParam<const char*> {};

// After seek(N) the samples are the ones a plain decode gives from frame N on (within float
// rounding: the synthesis filter keeps some history across a seek; a sample off would differ
// by far more).
TEST_P(Seek, LandsOnTheExactSample) {
    auto src = openFixture(GetParam());
    ASSERT_TRUE(src);
    const auto ch = size_t(src->meta().channels);
    const int64_t frames = src->meta().frames;
    const std::vector<float> whole = readAll(*src);
    // The whole decode must give exactly meta().frames frames, because the seek targets and the
    // expected tail lengths are sized from it.
    ASSERT_EQ(int64_t(whole.size()), frames * int64_t(ch));

    // The targets are unordered and end with 0, so each seek starts from wherever the previous
    // read-to-end left the decoder. frames - 100 needs a fixture of at least 100 frames.
    for (int64_t n : {frames / 2 + 1, int64_t(1), frames / 3, frames - 100, int64_t(0)}) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(src->seek(n));
        const std::vector<float> rest = readAll(*src);
        ASSERT_EQ(rest.size(), whole.size() - size_t(n) * ch);
        size_t i = 0;
        while (i < rest.size() && std::abs(rest[i] - whole[size_t(n) * ch + i]) < 1e-6f)
            ++i;
        EXPECT_EQ(i, rest.size()) << "first difference at frame " << n + int64_t(i / ch);
    }
    float block[64];
    // Seeking to the end or past it must succeed and then read nothing. Asking for 32 / ch frames
    // keeps the request at or under 32 floats, well inside block.
    for (int64_t end : {frames, frames + 1000}) {
        EXPECT_TRUE(src->seek(end));
        EXPECT_EQ(src->read(block, 32 / ch), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(OpenSource, Seek,
                         testing::Values("sine_s16_stereo.wav", "mono_u8.wav", "cbr_plain.mp3",
                                         "vbr_noheader.mp3", "sine.mp2", "sine.mp1",
                                         "mpeg25_8k.mp3", "riff_mpeg.wav", "freeformat.mp3",
                                         "xing_frames_1.mp3", "joined.mp3",
                                         "damaged_64k_inserted.mp3", "damaged_64k_over.mp3",
                                         "junk_between_frames.mp3", "data_size_zero.wav",
                                         "sine.flac", "hires_24_192.flac", "surround.flac",
                                         "sine.aiff", "sine_alac.m4a", "sine_rf64.wav", "sine.w64",
                                         "sine_ima.wav", "sine_msadpcm.wav", "surround.wav"),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so every
                             // other character of the file name becomes '_'.
                             std::string n = info.param;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

} // namespace
