// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "AudioDriver.h"
#include "vbmp3.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string fixture(const char* name) {
    return std::string(ZEMPLAY_FIXTURE_DIR "/") + name;
}

// vbmp3_open takes a non-const char*, so the path is copied into a terminated, writable buffer; a
// null info gets a scratch record.
int16_t openFile(const std::string& path, TrackInfo8* info = nullptr) {
    TrackInfo8 scratch{};
    std::vector<char> copy(path.begin(), path.end());
    copy.push_back('\0');
    return vbmp3_open(copy.data(), info ? info : &scratch);
}

int32_t state(int32_t* pos = nullptr) {
    int32_t scratch = 0;
    return vbmp3_getState(pos ? pos : &scratch);
}

// Ended means stopped at position 0, which is how a track that played to its end reports, matching
// the stop state in the transition table.
bool ended() {
    int32_t pos = -1;
    return state(&pos) == 0 && pos == 0;
}

// Decodes the file with libsndfile into interleaved 16-bit samples, frames times channels long, as
// the bit-exact reference.
std::vector<int16_t> reference(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<int16_t> samples(static_cast<size_t>(info.frames * info.channels));
    sf_read_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    return samples;
}

class Api : public testing::Test {
  protected:
    // Runs after every test so that none leaves a track open or the library started; both calls
    // are harmless in any state.
    void TearDown() override {
        vbmp3_close();
        vbmp3_free();
    }
};

} // namespace

// Before init, every call must be harmless: actions return 0, outputs are zeroed, and the version
// is already readable. init and free may each be repeated.
TEST_F(Api, AnyOrderOfCallsIsSafe) {
    vbmp3_free(); // before init
    vbmp3_close();
    vbmp3_close();
    EXPECT_EQ(vbmp3_play(), 0);
    EXPECT_EQ(vbmp3_pause(), 0);
    EXPECT_EQ(vbmp3_restart(), 0);
    EXPECT_EQ(vbmp3_stop(), 0);
    vbmp3_seek(10);
    int32_t pos = 77;
    EXPECT_EQ(vbmp3_getState(&pos), 0);
    EXPECT_EQ(pos, 0);
    int32_t a[VBMP3_SPECTRUM_VALUES], b[VBMP3_SPECTRUM_VALUES];
    std::fill_n(a, VBMP3_SPECTRUM_VALUES, 5);
    std::fill_n(b, VBMP3_SPECTRUM_VALUES, 5);
    vbmp3_getSpectrum(a, b);
    EXPECT_EQ(*std::max_element(a, a + VBMP3_SPECTRUM_VALUES), 0);
    EXPECT_EQ(*std::max_element(b, b + VBMP3_SPECTRUM_VALUES), 0);
    vbmp3_setFftWindow(99);
    EXPECT_EQ(vbmp3_getVersion(), 100);

    useDummyAudio();
    EXPECT_NE(vbmp3_init(), 0);
    EXPECT_NE(vbmp3_init(), 0);
    EXPECT_EQ(vbmp3_play(), 0) << "no track";
    vbmp3_free();
    vbmp3_free();
    EXPECT_NE(vbmp3_init(), 0) << "again after free";
}

// With no usable sound driver, init and open still succeed; the failure appears only at play, and
// the state stays stopped.
TEST_F(Api, MissingSoundOutputFailsPlayNotInit) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_NE(vbmp3_init(), 0);
    ASSERT_NE(openFile(fixture("beat.wav")), 0);
    EXPECT_EQ(vbmp3_play(), 0);
    EXPECT_EQ(state(), 0);
    vbmp3_free();
    // Restores the dummy driver for the tests that follow in this process.
    useDummyAudio();
}

// Pause works only while playing, restart only while paused, and stop succeeds from any state
// while a track is open. Play while playing succeeds and stays at 1. After close, everything
// fails.
TEST_F(Api, StateTransitions) {
    useDummyAudio();
    ASSERT_NE(vbmp3_init(), 0);
    ASSERT_NE(openFile(fixture("beat.wav")), 0);
    enum Call { Play, Pause, Restart, Stop, Close };
    struct Step {
        Call call;
        bool succeeds;
        int32_t state;
    } steps[] = {
        {Pause, false, 0}, {Restart, false, 0}, {Play, true, 1},    {Restart, false, 1},
        {Pause, true, 2},  {Pause, false, 2},   {Restart, true, 1}, {Pause, true, 2},
        {Stop, true, 0},   {Stop, true, 0},     {Pause, false, 0},  {Play, true, 1},
        {Play, true, 1},   {Close, true, 0},    {Stop, false, 0},   {Play, false, 0},
    };
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(n++);
        // Starts nonzero so that Close, which returns nothing, counts as succeeded.
        int16_t result = 1;
        switch (s.call) {
        case Play:
            result = vbmp3_play();
            break;
        case Pause:
            result = vbmp3_pause();
            break;
        case Restart:
            result = vbmp3_restart();
            break;
        case Stop:
            result = vbmp3_stop();
            break;
        case Close:
            vbmp3_close();
            break;
        }
        EXPECT_EQ(result != 0, s.succeeds);
        int32_t pos = -1;
        EXPECT_EQ(vbmp3_getState(&pos), s.state);
        EXPECT_GE(pos, 0);
        if (s.state == 0) {
            EXPECT_EQ(pos, 0);
        }
    }
}

std::string openFailure() {
    char text[256];
    // When the text fits, the returned length must equal what was written.
    const int32_t length = vbmp3_getOpenFailure(text, sizeof text);
    EXPECT_EQ(length, int32_t(std::strlen(text)));
    return text;
}

// A file of these bytes in the test's folder, by name.
std::string madeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The pid keeps concurrent runs apart, and the "api-" part lets the loop below delete only
    // files made here.
    const std::string path = testing::TempDir() + "api-" + std::to_string(getpid()) + "-" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

std::vector<uint8_t> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// sine.flac up to its first audio frame: STREAMINFO, tags and padding, no audio.
std::vector<uint8_t> flacMetadataOnly() {
    // A FLAC file starts with a 4-byte marker, then blocks each led by a byte whose 0x80 bit marks
    // the last block and a 3-byte big-endian length. For example, STREAMINFO of length 34 moves at
    // from 4 to 42. Cutting after the last block leaves no audio frames.
    std::vector<uint8_t> b = bytesOf(fixture("sine.flac"));
    size_t at = 4;
    for (bool last = false; !last;) {
        last = b[at] & 0x80;
        at += 4 + (size_t(b[at + 1]) << 16 | size_t(b[at + 2]) << 8 | b[at + 3]);
    }
    b.resize(at);
    return b;
}

// A WAV file whose fmt chunk names `codec`, with a second of data.
std::vector<uint8_t> wavOfCodec(uint16_t codec) {
    std::vector<uint8_t> b = bytesOf(fixture("sine_s16_stereo.wav"));
    // In a fmt chunk, the 4-byte id and 4-byte size are followed by the format tag, 2 bytes
    // little-endian. For 0x1234, byte 8 gets 0x34 and byte 9 gets 0x12.
    const auto fmt = std::search(b.begin(), b.end(), "fmt ", "fmt " + 4);
    fmt[8] = uint8_t(codec);
    fmt[9] = uint8_t(codec >> 8);
    return b;
}

TEST_F(Api, FailedOpenLeavesRecordAndNothingOpenAndSaysWhy) {
    useDummyAudio();
    ASSERT_NE(vbmp3_init(), 0);
    EXPECT_EQ(openFailure(), "");
    const std::string folder = std::filesystem::temp_directory_path().string();
    std::vector<uint8_t> streamInfoOnly = flacMetadataOnly();
    // Keeps the marker, one block header and STREAMINFO's 34 bytes.
    streamInfoOnly.resize(4 + 4 + 34);
    streamInfoOnly[4] |= 0x80; // the last block
    std::vector<uint8_t> noRate = streamInfoOnly;
    // 8 skips the marker and the block header. STREAMINFO's 20-bit sample rate starts at byte 10,
    // so clearing bytes 10 and 11 and the top nibble of byte 12 gives a rate of 0.
    noRate[8 + 10] = noRate[8 + 11] = 0;
    noRate[8 + 12] &= 0x0f;
    // Rates no real file has are refused too: nothing to hear, or buffers that grow with the
    // rate.
    const struct {
        std::string path;
        std::string failure;
    } cases[] = {
        {fixture("no_such_file.mp3"), "no such file"},
        {fixture("sine_s16_stereo.wav/inside"), "no such file"},
        {folder, "a folder"},
        {fixture("text.mp3"), "not a sound file"},
        {fixture("empty.mp3"), "empty file"},
        {fixture("rate_500.wav"), "unplayable format: 500 Hz, 1 channels"},
        {fixture("rate_999.wav"), "unplayable format: 999 Hz, 1 channels"},
        {fixture("rate_768001.wav"), "unplayable format: 768001 Hz, 1 channels"},
        // The readers' own words, where they know better than "damaged file".
        {madeFile("photo.mp3", {0xff, 0xd8, 0xff, 0xe0, 0, 16, 'J', 'F', 'I', 'F', 0}),
         "not a sound file: a JPEG image"},
        {fixture("png_then_mp3.png"), "not a sound file: a PNG image"},
        {madeFile("metadata_only.flac", flacMetadataOnly()), "FLAC file without audio"},
        {madeFile("streaminfo_only.flac", streamInfoOnly), "FLAC file without audio"},
        {madeFile("no_rate.flac", noRate), "damaged FLAC header"},
        {madeFile("codec.wav", wavOfCodec(0x1234)), "unsupported WAV codec 0x1234"},
        {madeFile("g721.wav", wavOfCodec(0x0040)), "unsupported WAV codec 0x0040"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A good file is opened first, so each failed open must also close it and clear the
        // earlier reason.
        ASSERT_NE(openFile(fixture("sine_s16_stereo.wav")), 0);
        EXPECT_EQ(openFailure(), "");
        TrackInfo8 info;
        // The record is filled with 0x5a so that memcmp proves a failed open writes nothing into
        // it.
        std::memset(&info, 0x5a, sizeof info);
        const TrackInfo8 before = info;
        EXPECT_EQ(openFile(c.path, &info), 0);
        EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
        EXPECT_EQ(openFailure(), c.failure);
        EXPECT_EQ(vbmp3_stop(), 0) << "the earlier track is closed too";
        EXPECT_EQ(vbmp3_play(), 0);
        if (c.path.find("/api-") != std::string::npos)
            std::remove(c.path.c_str());
    }
    // A null path is reported as a missing file, and a null record isn't written to.
    EXPECT_EQ(vbmp3_open(nullptr, nullptr), 0);
    EXPECT_EQ(openFailure(), "no such file");
    // Cut to the room given, and still says how long the whole is.
    char small[5];
    // "no such file" is 12 characters; a 5-byte buffer takes "no s" and its terminator.
    EXPECT_EQ(vbmp3_getOpenFailure(small, sizeof small), 12);
    EXPECT_STREQ(small, "no s");
}

// Every codec a WAV file may carry plays, as well as it opens.
TEST_F(Api, EveryWavCodecPlays) {
    useDummyAudio();
    ASSERT_NE(vbmp3_init(), 0);
    for (const char* file : {"sine_alaw.wav", "sine_ulaw.wav", "sine_ima.wav", "sine_msadpcm.wav",
                             "sine_gsm.wav", "float32.wav", "extensible.wav"}) {
        SCOPED_TRACE(file);
        ASSERT_NE(openFile(fixture(file)), 0);
        EXPECT_NE(vbmp3_play(), 0);
        EXPECT_EQ(state(), 1);
        vbmp3_close();
    }
}

// Opening needs no init. The path buffer is writable, yet it must come back unchanged. length is
// in whole seconds, unlike getTiming's frames.
TEST_F(Api, RecordIsFilled) {
    TrackInfo8 info{};
    char path[512];
    std::snprintf(path, sizeof path, "%s", fixture("cbr_id3v2.mp3").c_str());
    const std::string before = path;
    ASSERT_NE(vbmp3_open(path, &info), 0);
    EXPECT_EQ(std::string(path), before) << "the path is only read";
    EXPECT_STREQ(info.title, "Grüße ♪");
    EXPECT_STREQ(info.artist, "Künstler");
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.bitrate, 128);
    EXPECT_EQ(info.length, 2);
}

// The clock behind the desktop's position: exact lengths in frames, even under a second, and
// the heard frame at a seek's target at once.
TEST_F(Api, TimingIsTheHeardFrameAndTheExactLength) {
    useDummyAudio();
    ASSERT_NE(vbmp3_init(), 0);
    struct Timing {
        int32_t state = -1;
        int64_t heard = -1;
        int64_t length = -1;
        int32_t rate = -1;
    };
    const auto timing = [] {
        Timing t;
        t.state = vbmp3_getTiming(&t.heard, &t.length, &t.rate);
        return t;
    };
    // Every field starts at -1, so a zero sum means all four were set to 0.
    Timing none = timing();
    EXPECT_EQ(none.state + none.heard + none.length + none.rate, 0) << "no track";
    // Null output pointers are accepted, here all at once.
    EXPECT_EQ(vbmp3_getTiming(nullptr, nullptr, nullptr), 0);

    const struct {
        const char* file;
        int64_t length;
        int32_t rate;
    } table[] = {
        {"sine_s16_stereo.wav", 88200, 44100},
        {"mono_22k.wav", 22050, 22050},
        {"data_overclaim.wav", 4000, 8000}, // half a second: 0 whole seconds
        {"cbr_plain.mp3", 88200, 44100},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.file);
        ASSERT_NE(openFile(fixture(row.file)), 0);
        Timing opened = timing();
        EXPECT_EQ(opened.state, 0);
        EXPECT_EQ(opened.heard, 0);
        EXPECT_EQ(opened.length, row.length);
        EXPECT_EQ(opened.rate, row.rate);

        ASSERT_NE(vbmp3_play(), 0);
        ASSERT_NE(vbmp3_pause(), 0);
        Timing paused = timing();
        EXPECT_EQ(paused.state, 2);
        EXPECT_GE(paused.heard, 0);
        EXPECT_LE(paused.heard, row.length);
        // Seeks go to whole seconds: a track under one has only its start.
        vbmp3_seek(1);
        // A seek to second 1 lands on frame rate when the track is at least that long, otherwise
        // on 0. For example, data_overclaim has 4000 frames at 8000 Hz, so the seek lands on 0.
        const int64_t target = row.length >= row.rate ? row.rate : 0;
        EXPECT_EQ(timing().heard, target);
        int64_t heard = -1;
        // The outputs may be null one by one, and the return value is the state: 2 while paused.
        EXPECT_EQ(vbmp3_getTiming(&heard, nullptr, nullptr), 2);
        EXPECT_EQ(heard, target) << "paused: the clock stands";

        ASSERT_NE(vbmp3_stop(), 0);
        Timing stopped = timing();
        EXPECT_EQ(stopped.heard, 0);
        EXPECT_EQ(stopped.length, row.length);
        vbmp3_close();
        // Once closed, there is no length to report.
        EXPECT_EQ(timing().length, 0);
    }
}

TEST_F(Api, VolumeIsClampedAndOutlivesTracks) {
    // Volume is clamped into 0..100 on each side; it lives outside any track and survives close
    // and open.
    vbmp3_setVolume(-5, 130);
    int32_t left = -1, right = -1;
    vbmp3_getVolume(&left, &right);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 100);
    vbmp3_setVolume(37, 37);
    ASSERT_NE(openFile(fixture("sine_s16_stereo.wav")), 0);
    vbmp3_close();
    ASSERT_NE(openFile(fixture("mono_u8.wav")), 0);
    vbmp3_getVolume(&left, &right);
    EXPECT_EQ(left, 37);
    EXPECT_EQ(right, 37);
    vbmp3_setVolume(100, 100);
}

TEST_F(Api, WhatIsHeardIsTheFileSampleForSample) {
    struct Case {
        int32_t volume;
        double gain;
    } cases[] = {{100, 1.0}, {50, 0.125}};
    const std::string path = fixture("extensible.wav"); // 1 s, 16-bit stereo
    const std::vector<int16_t> file = reference(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        DiskAudio disk(DiskAudio::realTime);
        ASSERT_NE(vbmp3_init(), 0);
        vbmp3_setVolume(c.volume, c.volume);
        ASSERT_NE(openFile(path), 0);
        ASSERT_NE(vbmp3_play(), 0);
        ASSERT_TRUE(waitFor(ended));
        vbmp3_close();
        vbmp3_free();
        // Puts the volume back, since it outlives the library's free and would carry into the next
        // case.
        vbmp3_setVolume(100, 100);

        const std::vector<int16_t> heard = fromFirstSound(disk.samples(), 2);
        const std::vector<int16_t> expected = fromFirstSound(file, 2);
        ASSERT_GE(heard.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            if (c.gain == 1.0) {
                ASSERT_EQ(heard[i], expected[i]) << i;
            } else {
                ASSERT_NEAR(heard[i], expected[i] * c.gain, 0.5) << i;
            }
        }
        // After the file's samples, only silence may follow.
        EXPECT_TRUE(std::all_of(heard.begin() + expected.size(), heard.end(),
                                [](int16_t s) { return s == 0; }));
    }
}

TEST_F(Api, SpectrumOfASineOnABin) {
    useDummyAudio();
    ASSERT_NE(vbmp3_init(), 0);
    // The fixture's sine falls on bin 32, so nearly all of its energy lands in that bin; the
    // Blackman window keeps the leakage far away, such as bin 100, low.
    vbmp3_setFftWindow(VBMP3_WINDOW_BLACKMAN);
    ASSERT_NE(openFile(fixture("bin32_s16_stereo.wav")), 0);
    ASSERT_NE(vbmp3_play(), 0);
    int32_t a[VBMP3_SPECTRUM_VALUES], b[VBMP3_SPECTRUM_VALUES];
    // Amplitude 0.5 is -6 dB: 94.
    ASSERT_TRUE(waitFor([&] {
        vbmp3_getSpectrum(a, b);
        return a[32] >= 93;
    }));
    EXPECT_LE(a[32], 95);
    EXPECT_NEAR(b[32], 94, 1);
    EXPECT_LT(a[100], 40);
}

TEST_F(Api, TracksEndByThemselves) {
    for (const char* name : {"mono_u8.wav", "data_overclaim.wav", "truncated.mp3", "sine.mp1"}) {
        SCOPED_TRACE(name);
        // Paced so that the shortest track, 16 device buffers, lasts longer than a busy machine
        // may keep the test from asking about it.
        DiskAudio disk(10);
        ASSERT_NE(vbmp3_init(), 0);
        ASSERT_NE(openFile(fixture(name)), 0);
        ASSERT_NE(vbmp3_play(), 0);
        int32_t pos = 0;
        EXPECT_EQ(state(&pos), 1);
        ASSERT_TRUE(waitFor(ended));
        // A new play starts over.
        ASSERT_NE(vbmp3_play(), 0);
        EXPECT_EQ(state(&pos), 1);
        EXPECT_EQ(pos, 0);
        vbmp3_close();
        EXPECT_EQ(state(&pos), 0);
        vbmp3_free();
    }
}

// While paused, the copy is emptied and deleted; on restart, the reader finds no more data and
// playback must end early instead of hanging.
TEST_F(Api, AFileCutAwayWhilePlayingEndsPlayback) {
    const std::string copy =
        testing::TempDir() + "vbmp3-vanish-" + std::to_string(getpid()) + ".wav";
    std::filesystem::copy_file(fixture("beat.wav"), copy,
                               std::filesystem::copy_options::overwrite_existing);
    DiskAudio disk(2);
    ASSERT_NE(vbmp3_init(), 0);
    ASSERT_NE(openFile(copy), 0);
    ASSERT_NE(vbmp3_play(), 0);
    ASSERT_NE(vbmp3_pause(), 0);
    std::filesystem::resize_file(copy, 0);
    std::filesystem::remove(copy);
    ASSERT_NE(vbmp3_restart(), 0);
    ASSERT_TRUE(waitFor(ended));
    vbmp3_free();
    const std::vector<int16_t> heard = fromFirstSound(disk.samples(), 2);
    EXPECT_LT(heard.size(), reference(fixture("beat.wav")).size()) << "stopped short";
}

// The calls are serialized inside the library: two threads driving it at once, each through a
// fixed walk over every call, leave it whole (without the lock this crashes, and the thread
// sanitizer reports the races).
TEST_F(Api, TwoThreadsCallingAtOnceKeepItWhole) {
    useDummyAudio();
    const std::string paths[] = {fixture("beat.wav"), fixture("sine.mp1"), fixture("mono_u8.wav")};
    // Each walk picks 400 calls from a linear congruential sequence, (state >> 16) % 14, so seeds
    // 7 and 11 give two fixed, different walks.
    auto walk = [&](unsigned seed) {
        unsigned state = seed;
        auto next = [&state] {
            state = state * 1103515245u + 12345u;
            return (state >> 16) % 14;
        };
        for (int i = 0; i < 400; ++i) {
            int32_t pos = -1, a[VBMP3_SPECTRUM_VALUES], b[VBMP3_SPECTRUM_VALUES];
            switch (next()) {
            case 0:
                vbmp3_init();
                break;
            case 1:
                // free is taken only on every 50th step, so the library stays started for most of
                // the walk.
                if (i % 50 == 0)
                    vbmp3_free();
                break;
            case 2:
                openFile(paths[i % 3]);
                break;
            case 3:
                vbmp3_close();
                break;
            case 4:
            case 5:
                vbmp3_play();
                break;
            case 6:
                vbmp3_stop();
                break;
            case 7:
                vbmp3_pause();
                break;
            case 8:
                vbmp3_restart();
                break;
            case 9:
                vbmp3_seek(static_cast<int32_t>(i % 3));
                break;
            case 10:
                vbmp3_setVolume(i % 101, 100 - i % 101);
                break;
            case 11:
                vbmp3_getSpectrum(a, b);
                vbmp3_setFftWindow(i % 5);
                break;
            default: {
                const int32_t s = vbmp3_getState(&pos);
                // Even under contention, the state must be one of 0, 1 or 2, and the position must
                // never be negative.
                EXPECT_TRUE(s >= 0 && s <= 2) << s;
                EXPECT_GE(pos, 0);
            }
            }
        }
    };
    std::thread other(walk, 7u);
    walk(11u);
    other.join();
    // Afterwards, a normal start, open and play must still work.
    ASSERT_NE(vbmp3_init(), 0);
    ASSERT_NE(openFile(fixture("beat.wav")), 0);
    EXPECT_NE(vbmp3_play(), 0) << "still plays afterwards";
    EXPECT_EQ(state(), 1);
}

namespace {

// Unlike a dlopen probe, this searches the process's mapping list for a part of a file name, so
// "libavcodec" matches any version of it.
bool mapped(const char* library) {
    std::ifstream maps("/proc/self/maps");
    const std::string all((std::istreambuf_iterator<char>(maps)), {});
    return all.find(library) != std::string::npos;
}

} // namespace

// Lossless kinds other than WAV are heard as the very samples they hold, and their record
// says their title, artist and length.
TEST_F(Api, LosslessKindsAreHeardSampleForSample) {
    struct Case {
        const char* file;
        const char* title;
        const char* artist;
    } cases[] = {{"sine.flac", "Flac Title ♪", "Flac Artist"},
                 {"sine.aiff", "Aiff Title", "Aiff Artist"},
                 {"sine_alac.m4a", "Alac Title", "Alac Artist"},
                 {"sine.w64", "", ""},
                 {"sine_rf64.wav", "", ""}};
    const std::vector<int16_t> expected =
        fromFirstSound(reference(fixture("sine_s16_stereo.wav")), 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        DiskAudio disk(DiskAudio::realTime);
        ASSERT_NE(vbmp3_init(), 0);
        vbmp3_setVolume(100, 100);
        TrackInfo8 info{};
        ASSERT_NE(openFile(fixture(c.file), &info), 0);
        EXPECT_STREQ(info.title, c.title);
        EXPECT_STREQ(info.artist, c.artist);
        EXPECT_EQ(info.sampleRate, 44100);
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.length, 2);
        ASSERT_NE(vbmp3_play(), 0);
        ASSERT_TRUE(waitFor(ended));
        vbmp3_close();
        vbmp3_free();

        const std::vector<int16_t> heard = fromFirstSound(disk.samples(), 2);
        ASSERT_GE(heard.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(heard[i], expected[i]) << "sample " << i;
        EXPECT_TRUE(std::all_of(heard.begin() + std::ptrdiff_t(expected.size()), heard.end(),
                                [](int16_t s) { return s == 0; }));
    }
}

// FFmpeg costs nothing to a start that plays anything but ALAC: its module and libraries are
// loaded only when an ALAC file is opened; AAC is libfaad2's. Checked in a fresh run of this
// program, which has loaded nothing yet whatever ran before in this one.
TEST_F(Api, FfmpegIsLoadedOnlyForAlacFiles) {
    // The branch taken in the child run, where nothing has been opened before.
    if (std::getenv("ZEMPLAY_FRESH_PROCESS")) {
        for (const char* file : {"cbr_plain.mp3", "sine_s16_stereo.wav", "sine.flac", "sine.ogg",
                                 "sine.opus", "sine.aiff", "sine_aac.m4a", "sine_itunsmpb.m4a"})
            ASSERT_NE(openFile(fixture(file)), 0) << file;
        // After every non-ALAC kind has been opened, neither the mp4 module nor FFmpeg's libraries
        // may be mapped.
        EXPECT_FALSE(mapped("libvbmp3-mp4") || mapped("libavcodec") || mapped("libavformat"));
        ASSERT_NE(openFile(fixture("sine_alac.m4a")), 0);
        EXPECT_TRUE(mapped("libvbmp3-mp4") && mapped("libavcodec"));
        return;
    }
    // The test reruns its own executable through /proc/<pid>/exe with only this test selected and
    // the variable set; system returns 0 only if that child's checks all passed.
    const std::string command = "ZEMPLAY_FRESH_PROCESS=1 /proc/" + std::to_string(getpid()) +
                                "/exe --gtest_filter=Api.FfmpegIsLoadedOnlyForAlacFiles >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
}
