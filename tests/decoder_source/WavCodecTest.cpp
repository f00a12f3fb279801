// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Every codec a WAV file may carry and the RIFF walk hands to the decoder: each opens, plays what
// ffmpeg decodes from the same bytes (up to the length the file itself gives), from the start
// again after its end, and from a seek.
#include "SourceTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct CodecCase {
    const char* file;
    uint16_t formatTag; // what the fixture's fmt chunk says, so that the row tests that codec
    float tolerance;    // the decoders' rounding: a sample off differs by far more
};

constexpr float kExact = 1e-7f;
// Decoders of the lossy codecs round their predictors differently (IMA ADPCM by up to 16 steps of
// 16 bits): a sample early or late, or another channel, is off by far more.
constexpr float kLossy = 100.0f / 32768;

const CodecCase kCodecs[] = {
    {"mono_u8.wav", 0x0001, kExact},    {"sine_s16_stereo.wav", 0x0001, kExact},
    {"mono_s24.wav", 0xfffe, kExact},   {"sine_s32.wav", 0xfffe, kExact},
    {"float32.wav", 0x0003, kExact},    {"sine_f64.wav", 0x0003, kExact},
    {"extensible.wav", 0xfffe, kExact}, {"sine_alaw.wav", 0x0006, kLossy},
    {"sine_ulaw.wav", 0x0007, kLossy},  {"sine_msadpcm.wav", 0x0002, kLossy},
    {"sine_ima.wav", 0x0011, kLossy},   {"sine_gsm.wav", 0x0031, kLossy},
};

void PrintTo(const CodecCase& c, std::ostream* os) {
    *os << c.file;
}

// The format tag of a plain RIFF file's fmt chunk.
uint16_t formatTagOf(const Bytes& b) {
    for (size_t at = 12; at + 10 <= b.size();) {
        const size_t bytes = size_t(b[at + 4]) | size_t(b[at + 5]) << 8 | size_t(b[at + 6]) << 16 |
                             size_t(b[at + 7]) << 24;
        if (std::memcmp(&b[at], "fmt ", 4) == 0)
            return uint16_t(b[at + 8] | b[at + 9] << 8);
        at += 8 + bytes + (bytes & 1);
    }
    return 0;
}

class WavCodec : public testing::TestWithParam<CodecCase> {};

TEST_P(WavCodec, PlaysWhatFfmpegPlaysFromTheStartAndFromASeek) {
    const CodecCase& c = GetParam();
    const std::string path = fixture(c.file);
    ASSERT_EQ(formatTagOf(contentsOf(path)), c.formatTag);
    auto src = vbmp3::openSource(path.c_str());
    ASSERT_TRUE(src) << "refused";
    const int channels = src->meta().channels;
    const int64_t frames = src->meta().frames;
    ASSERT_GT(frames, 0);

    // What ffmpeg plays, less the end of a last block that the file's own count leaves out.
    const std::vector<float> reference = ffmpegDecode(path);
    ASSERT_GE(int64_t(reference.size()), frames * channels);
    const std::vector<float> played = readAll(*src);
    ASSERT_EQ(int64_t(played.size()), frames * channels) << "the length reported is what plays";
    EXPECT_EQ(firstDifference(played, reference, channels, c.tolerance), size_t(frames));

    // As a play starts: from the start, and again after the end.
    ASSERT_TRUE(src->seek(0));
    EXPECT_TRUE(readAll(*src) == played);
    for (const int64_t target : {frames / 3 + 7, frames - 1, int64_t(0)}) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(src->seek(target));
        const std::vector<float> rest = readAll(*src);
        const std::vector<float> expected(played.begin() + std::ptrdiff_t(target * channels),
                                          played.end());
        EXPECT_TRUE(rest == expected);
    }
}

INSTANTIATE_TEST_SUITE_P(OpenSource, WavCodec, testing::ValuesIn(kCodecs), [](const auto& info) {
    std::string n = info.param.file;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

} // namespace
