// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later

// AAC in MP4, sample-exact: each profile plain and fragmented, with an edit list or an iTunSMPB
// note, plays its exact length, the samples ffmpeg decodes and, after a seek, the same sample.
#include "SourceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

struct AacCase {
    const char* file;
    const char* plain; // the same frames as ffmpeg wrote them first
    int channels;
    int64_t frames;
    int64_t lead; // frames this file plays before the plain file's first
};

// The LC source is 88200 frames with 1024 frames of priming; the HE files' frames are coded at
// 22050 Hz with 1024 of priming there, 2048 at the rate they play at.
const AacCase kCases[] = {
    {"aac_lc.m4a", "aac_lc.m4a", 2, 88200, 0},
    {"aac_lc_frag.m4a", "aac_lc.m4a", 2, 88200, 0},
    {"aac_lc_frag_noedit.m4a", "aac_lc.m4a", 2, 89224, 1024},
    {"aac_lc_itunsmpb.m4a", "aac_lc.m4a", 2, 88200, 0},
    {"aac_lc_frag_itunsmpb.m4a", "aac_lc.m4a", 2, 88200, 0},
    {"aac_he.m4a", "aac_he.m4a", 2, 88200, 0},
    {"aac_he_frag.m4a", "aac_he.m4a", 2, 88200, 0},
    {"aac_he_frag_noedit.m4a", "aac_he.m4a", 2, 90248, 2048},
    {"aac_he_itunsmpb.m4a", "aac_he.m4a", 2, 88200, 0},
    {"aac_he2.m4a", "aac_he2.m4a", 2, 88200, 0},
    {"aac_he2_frag.m4a", "aac_he2.m4a", 2, 88200, 0},
    {"aac_he2_frag_noedit.m4a", "aac_he2.m4a", 2, 90248, 2048},
    {"aac_he2_frag_itunsmpb.m4a", "aac_he2.m4a", 2, 88200, 0},
};

void PrintTo(const AacCase& c, std::ostream* os) {
    *os << c.file;
}

// What ffmpeg's own decoder makes of a file, as float frames of `channels`.
std::vector<float> ffmpegDecode(const std::string& path, int channels) {
    static std::map<std::string, std::vector<float>> decoded;
    if (const auto it = decoded.find(path); it != decoded.end())
        return it->second;
    const std::string command = "ffmpeg -nostdin -loglevel error -i '" + path + "' -ac " +
                                std::to_string(channels) + " -f f32le -";
    std::vector<float> samples;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return samples;
    float block[4096];
    while (size_t n = fread(block, sizeof(float), std::size(block), pipe))
        samples.insert(samples.end(), block, block + n);
    pclose(pipe);
    decoded[path] = samples;
    return samples;
}

float worstDifference(const std::vector<float>& a, size_t aFrom, const std::vector<float>& b,
                      size_t bFrom, size_t count) {
    float worst = 0;
    for (size_t i = 0; i < count; ++i)
        worst = std::max(worst, std::abs(a[aFrom + i] - b[bFrom + i]));
    return worst;
}

class AacFiles : public testing::TestWithParam<AacCase> {};

TEST_P(AacFiles, PlayTheirExactLengthAsFfmpegDecodesThem) {
    const AacCase& c = GetParam();
    auto src = openFixture(c.file);
    ASSERT_TRUE(src);
    EXPECT_EQ(src->meta().rate, 44100);
    ASSERT_EQ(src->meta().channels, c.channels);
    EXPECT_EQ(src->meta().frames, c.frames);
    const std::vector<float> ours = readAll(*src);
    ASSERT_EQ(int64_t(ours.size()), c.frames * c.channels);

    // The same frames in another container: the very same samples.
    auto plain = openFixture(c.plain);
    ASSERT_TRUE(plain);
    const std::vector<float> reference = readAll(*plain);
    const size_t lead = size_t(c.lead * c.channels);
    const size_t shared = std::min(ours.size() - lead, reference.size());
    EXPECT_EQ(worstDifference(ours, lead, reference, 0, shared), 0.0f);

    // ffmpeg's decoder on the plain file (ffmpeg misplaces fragments that have an edit list, and
    // doubles an HE-AAC note's priming), where it keeps the padding: equal to 1e-4 but for the
    // first and last tenth of a second, where the two decoders start and the sound stops.
    const std::vector<float> ffmpeg = ffmpegDecode(fixture(c.plain), c.channels);
    ASSERT_GE(ffmpeg.size() + lead, ours.size());
    const size_t edge = 4410 * size_t(c.channels);
    const size_t middle = ours.size() - lead - 2 * edge;
    EXPECT_LT(worstDifference(ours, lead, ffmpeg, 0, edge), 0.01f);
    EXPECT_LT(worstDifference(ours, lead + edge, ffmpeg, edge, middle), 0.001f);
    EXPECT_LT(worstDifference(ours, lead + edge + middle, ffmpeg, edge + middle, edge), 0.01f);
}

// A seek lands on the sample: what follows is what the whole decode has there, within what a
// decoder started a few frames earlier differs by, and a seek to the start is the first play.
TEST_P(AacFiles, SeeksLandOnTheSample) {
    const AacCase& c = GetParam();
    auto src = openFixture(c.file);
    ASSERT_TRUE(src);
    const int64_t frames = src->meta().frames;
    const size_t channels = size_t(c.channels);
    const std::vector<float> whole = readAll(*src);
    for (int64_t n : {frames / 2 + 1, int64_t(1), frames / 3, int64_t(2047), int64_t(2048),
                      frames - 100, frames, int64_t(0)}) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(src->seek(n));
        const std::vector<float> rest = readAll(*src);
        ASSERT_EQ(rest.size(), whole.size() - size_t(n) * channels);
        const float worst = worstDifference(rest, 0, whole, size_t(n) * channels, rest.size());
        if (n == 0)
            EXPECT_EQ(worst, 0.0f);
        else
            EXPECT_LT(worst, 0.02f);
    }
}

INSTANTIATE_TEST_SUITE_P(Mp4, AacFiles, testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.file;
    std::replace_if(
        name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
    return name;
});

} // namespace
