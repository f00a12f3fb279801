// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "AudioDriver.h"
#include "vbmp3.h"

#include <gtest/gtest.h>

#include <apetag.h>
#include <id3v2tag.h>
#include <mp4file.h>
#include <mp4tag.h>
#include <mpegfile.h>
#include <textidentificationframe.h>
#include <vorbisfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

// Real files of each kind, made here with the encoders and tagged with TagLib as taggers do,
// played through the C interface into SDL's disk driver.
namespace {

namespace fs = std::filesystem;

// 0.3 s of a 440 Hz tone starting at its peak (so the first frame is not silence) at 0.4.
const fs::path& folder() {
    static const fs::path dir = [] {
        const fs::path d =
            fs::path(testing::TempDir()) / ("vbmp3-loop-" + std::to_string(getpid()));
        fs::create_directories(d);
        const std::string in = "cd '" + d.string() + "' && ";
        const char* steps[] = {
            "sox -R -n -r 44100 -c 2 -b 16 tone.wav synth 0.3 sine 440 0 25 vol 0.4",
            "lame --quiet -b 192 tone.wav tone.mp3",
            "oggenc -Q -q 6 -o tone.ogg tone.wav",
            "ffmpeg -loglevel error -y -i tone.wav -c:a aac -b:a 192k tone.m4a",
            "flac --silent -o tone.flac tone.wav",
            "opusenc --quiet tone.wav tone.opus",
            // Gains in Vorbis comments: FLAC's, and Opus's R128 (-2560/256 + 5 = -5 dB).
            "flac --silent -T REPLAYGAIN_TRACK_GAIN=-5.00 -o gain.flac tone.wav",
            "opusenc --quiet --comment R128_TRACK_GAIN=-2560 tone.wav r128.opus",
            // The loop-point file: 0.1 s of intro at 300 Hz, then 0.2 s of body at 600 Hz.
            "sox -R -n -r 44100 -c 2 -b 16 intro.wav synth 0.1 sine 300 0 25 vol 0.4",
            "sox -R -n -r 44100 -c 2 -b 16 body.wav synth 0.2 sine 600 0 25 vol 0.4",
            "sox intro.wav body.wav introbody.wav",
            "oggenc -Q -q 6 -c LOOPSTART=4410 -c LOOPLENGTH=8820 -o loop.ogg introbody.wav",
        };
        for (const char* step : steps)
            if (std::system((in + step).c_str()) != 0)
                ADD_FAILURE() << step;
        return d;
    }();
    return dir;
}

std::string pathOf(const std::string& name) {
    return (folder() / name).string();
}

// A copy of `from` to tag.
std::string copyOf(const std::string& from, const std::string& to) {
    fs::copy_file(folder() / from, folder() / to, fs::copy_options::overwrite_existing);
    return pathOf(to);
}

bool open(const std::string& path) {
    TrackInfo8 info{};
    std::vector<char> copy(path.begin(), path.end());
    copy.push_back('\0');
    return vbmp3_open(copy.data(), &info) != 0;
}

int64_t heardFrame() {
    int64_t heard = 0;
    vbmp3_getTiming(&heard, nullptr, nullptr);
    return heard;
}

bool ended() {
    int32_t pos = -1;
    return vbmp3_getState(&pos) == 0;
}

// Plays the file once with these options, to its end or, looping, until the position has gone
// back `turns` times; what was heard from the first sound on.
std::vector<int16_t> play(const std::string& path, int32_t options, int turns, int paceMs) {
    DiskAudio disk(paceMs);
    EXPECT_NE(vbmp3_init(), 0);
    vbmp3_setPlaybackOptions(options);
    EXPECT_TRUE(open(path));
    EXPECT_NE(vbmp3_play(), 0);
    if (turns > 0) {
        int seen = 0;
        int64_t last = heardFrame();
        EXPECT_TRUE(waitFor([&] {
            const int64_t now = heardFrame();
            seen += now < last;
            last = now;
            return seen >= turns;
        }));
        // Half of the last pass is enough to compare, and leaves the turn in the output.
        vbmp3_stop();
    } else {
        EXPECT_TRUE(waitFor(ended));
    }
    vbmp3_close();
    vbmp3_setPlaybackOptions(0);
    vbmp3_free();
    return fromFirstSound(disk.samples(), 2);
}

// Samples of `heard` from `at` that are not `expected`.
int differences(const std::vector<int16_t>& heard, size_t at,
                const std::vector<int16_t>& expected) {
    int count = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        count += at + i >= heard.size() || heard[at + i] != expected[i];
    return count;
}

// Every file here is 0.3 s at 44.1 kHz, but Opus, which always plays at 48 kHz; after it the
// device plays silence.
constexpr size_t kTrackFrames = 13230;
constexpr size_t kOpusTrackFrames = 14400;

std::vector<int16_t> firstPass(std::vector<int16_t> heard, size_t frames = kTrackFrames) {
    EXPECT_GE(heard.size(), 2 * frames);
    heard.resize(2 * frames);
    return heard;
}

int16_t peakOf(const std::vector<int16_t>& samples) {
    int peak = 0;
    for (int16_t s : samples)
        peak = std::max(peak, std::abs(int(s)));
    return int16_t(std::min(peak, 32767));
}

} // namespace

// Three passes heard as the single pass three times over, sample for sample: no frame of
// silence at the seam, none lost, and a decoder that goes back to the start gives what it gave
// the first time, lossy kinds included.
TEST(LoopFile, EachKindLoopsWithoutASeam) {
    for (const char* kind :
         {"tone.wav", "tone.mp3", "tone.ogg", "tone.m4a", "tone.flac", "tone.opus"}) {
        SCOPED_TRACE(kind);
        const size_t frames =
            std::string_view(kind).ends_with(".opus") ? kOpusTrackFrames : kTrackFrames;
        const std::vector<int16_t> once =
            firstPass(play(pathOf(kind), 0, 0, DiskAudio::realTime), frames);
        const std::vector<int16_t> looped =
            play(pathOf(kind), VBMP3_OPTION_LOOP, 2, DiskAudio::realTime);
        for (size_t pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            EXPECT_EQ(differences(looped, pass * once.size(), once), 0);
        }
        // The third pass was under way when playback stopped: its start.
        const std::vector<int16_t> start(once.begin(), once.begin() + 2 * 1000);
        EXPECT_EQ(differences(looped, 2 * once.size(), start), 0);
    }
}

// The intro once, then the body from LOOPSTART for LOOPLENGTH frames, again and again.
TEST(LoopFile, LoopPointsPlayTheIntroOnceThenTheBody) {
    const std::vector<int16_t> once =
        firstPass(play(pathOf("loop.ogg"), 0, 0, DiskAudio::realTime));
    const std::vector<int16_t> body(once.begin() + 2 * 4410, once.end());
    const std::vector<int16_t> looped =
        play(pathOf("loop.ogg"), VBMP3_OPTION_LOOP, 3, DiskAudio::realTime);
    EXPECT_EQ(differences(looped, 0, once), 0);
    EXPECT_EQ(differences(looped, once.size(), body), 0);
    EXPECT_EQ(differences(looped, once.size() + body.size(), body), 0);
}

// The ReplayGain of each tag format, heard: the level with the option on against off, within
// 0.1 dB of the tag's gain, or of what the peak allows.
TEST(LoopFile, TrackGainFromEachTagFormat) {
    const auto id3 = [](const std::string& path, const char* gain, const char* peak) {
        TagLib::MPEG::File file(path.c_str());
        TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
        for (auto [name, value] :
             {std::pair{"REPLAYGAIN_TRACK_GAIN", gain}, std::pair{"REPLAYGAIN_TRACK_PEAK", peak}}) {
            auto* frame = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::UTF8);
            frame->setDescription(name);
            frame->setText(value);
            tag->addFrame(frame);
        }
        return file.save(TagLib::MPEG::File::ID3v2);
    };
    const struct {
        const char* what;
        std::string path;
        bool tagged;
        double expectedDb;
    } cases[] = {
        {"ID3v2 TXXX", copyOf("tone.mp3", "id3.mp3"), id3(pathOf("id3.mp3"), "-6.50 dB", "0.40"),
         -6.5},
        {"APEv2", copyOf("tone.mp3", "ape.mp3"),
         [] {
             TagLib::MPEG::File file(pathOf("ape.mp3").c_str());
             file.APETag(true)->addValue("REPLAYGAIN_TRACK_GAIN", "-3.00 dB");
             return file.save(TagLib::MPEG::File::APE);
         }(),
         -3.0},
        {"MP4 freeform", copyOf("tone.m4a", "gain.m4a"),
         [] {
             TagLib::MP4::File file(pathOf("gain.m4a").c_str());
             file.tag()->setItem("----:com.apple.iTunes:replaygain_track_gain",
                                 TagLib::StringList("-4.25 dB"));
             return file.save();
         }(),
         -4.25},
        {"Vorbis comment", copyOf("tone.ogg", "gain.ogg"),
         [] {
             TagLib::Ogg::Vorbis::File file(pathOf("gain.ogg").c_str());
             file.tag()->addField("REPLAYGAIN_TRACK_GAIN", "+2.00 dB");
             file.tag()->addField("REPLAYGAIN_TRACK_PEAK", "0.5");
             return file.save();
         }(),
         2.0},
        // Without a peak (or with a peak of 0) any sample may be at full scale already: a
        // gain that raises is held at unity, one that lowers still lowers.
        {"raising gain, no peak", copyOf("tone.ogg", "nopeak.ogg"),
         [] {
             TagLib::Ogg::Vorbis::File file(pathOf("nopeak.ogg").c_str());
             file.tag()->addField("REPLAYGAIN_TRACK_GAIN", "+12.00 dB");
             return file.save();
         }(),
         0.0},
        {"raising gain, peak 0", copyOf("tone.mp3", "peak0.mp3"),
         id3(pathOf("peak0.mp3"), "+12 dB", "0"), 0.0},
        {"lowering gain, no peak", copyOf("tone.ogg", "lower.ogg"),
         [] {
             TagLib::Ogg::Vorbis::File file(pathOf("lower.ogg").c_str());
             file.tag()->addField("REPLAYGAIN_TRACK_GAIN", "-3.00 dB");
             return file.save();
         }(),
         -3.0},
        {"FLAC comment", pathOf("gain.flac"), true, -5.0},
        {"Opus R128", pathOf("r128.opus"), true, -5.0},
        // +12 dB would take the 0.4 tone to 1.6: the peak of 0.5 holds it at a factor of 2.
        {"peak that would clip", copyOf("tone.mp3", "clip.mp3"),
         id3(pathOf("clip.mp3"), "+12 dB", "0.5"), 20 * std::log10(2.0)},
    };
    // The disk driver's pace does not matter to a peak.
    constexpr int fast = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.tagged);
        const int16_t off = peakOf(play(c.path, 0, 0, fast));
        const int16_t on = peakOf(play(c.path, VBMP3_OPTION_TRACK_GAIN, 0, fast));
        ASSERT_GT(off, 10000);
        EXPECT_NEAR(20 * std::log10(double(on) / off), c.expectedDb, 0.1);
        EXPECT_LT(on, 32767);
    }
}
