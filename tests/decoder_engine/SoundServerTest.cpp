// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The output against a real PulseAudio server that the test starts, kills and starts again.
#include "AudioDriver.h"
#include "Engine.h"
#include "GeneratedSource.h"
#include "PulseServer.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <numbers>
#include <vector>

using namespace vbmp3;
using namespace std::chrono_literals;

namespace {

constexpr int32_t rate = PulseServer::rate;
// What "at once" may take on a busy machine; the bench measures the real figure.
constexpr int64_t quickFrames = rate / 4;

std::string describe(const std::vector<Span>& runs) {
    std::string text;
    for (const Span& r : runs)
        text += "[" + std::to_string(r.first) + ".." + std::to_string(r.last) + "] ";
    return text;
}

class SoundServer : public testing::Test {
  protected:
    void SetUp() override {
        // The package list installs the server: a machine that cannot start it fails here.
        ASSERT_TRUE(server_.start()) << "no PulseAudio server could be started:\n" << server_.log();
        ASSERT_TRUE(engine_.init());
    }
    void TearDown() override {
        engine_.free();
        unsetenv("PULSE_PROP");
    }

    int32_t position() {
        int32_t pos = -1;
        engine_.state(&pos);
        return pos;
    }

    // The monitor hears the sink with a latency of its own: recording ends once it has heard
    // lastFrame (or the wait gives up, and the runs then say what it heard instead).
    void recordUntilHeard(const std::string& name, int64_t lastFrame) {
        waitFor([&] {
            const std::vector<Span> runs = heardRuns(server_.recorded(name));
            return !runs.empty() && runs.back().last >= lastFrame;
        });
        server_.stopRecording();
    }

    PulseServer server_;
    Engine engine_;
};

} // namespace

TEST_F(SoundServer, TheMixerShowsZemplayPlayingTheTrackUnlessTheEnvironmentSaysOtherwise) {
    struct Case {
        const char* environment; // PULSE_PROP, or none
        const char* application;
        const char* media;
    } cases[] = {
        {nullptr, "zemplay", "generated"},
        {"media.name='My stream'", "zemplay", "My stream"},
        {"application.name=Mine", "Mine", "generated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment ? c.environment : "no PULSE_PROP");
        if (c.environment)
            setenv("PULSE_PROP", c.environment, 1);
        else
            unsetenv("PULSE_PROP");
        engine_.free(); // a new client, with the environment of now
        ASSERT_TRUE(engine_.init());
        ASSERT_TRUE(engine_.open(indexSource(rate, 4 * rate), nullptr));
        ASSERT_TRUE(engine_.play());
        const std::string inputs = server_.pactl("list sink-inputs");
        const auto has = [&](const std::string& text) {
            return inputs.find(text) != std::string::npos;
        };
        EXPECT_TRUE(has("application.name = \"" + std::string(c.application) + "\"")) << inputs;
        EXPECT_TRUE(has("application.icon_name = \"zemplay\"")) << inputs;
        EXPECT_TRUE(has("media.name = \"" + std::string(c.media) + "\"")) << inputs;
        EXPECT_TRUE(has("media.role = \"music\"")) << inputs;
        // Handed to the server directly: the process's environment stays the user's.
        const char* now = std::getenv("PULSE_PROP");
        EXPECT_EQ(now ? std::string(now) : "", c.environment ? c.environment : "");
        engine_.close();
    }
}

// A source deeper than 16 bits is not rounded to 16 bits on its way: the server gets floats. A
// 16-bit one stays 16-bit. Either plays every frame in order.
TEST_F(SoundServer, ADeepSourceReachesTheServerAsFloats) {
    struct Case {
        int bits;
        const char* format;
    } cases[] = {{16, "s16le"}, {24, "float32le"}};
    const int64_t frames = rate / 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        auto source = indexSource(rate, frames);
        static_cast<GeneratedSource&>(*source).setBitsPerSample(c.bits);
        ASSERT_TRUE(engine_.open(std::move(source), nullptr));
        server_.startRecording("deep.raw");
        ASSERT_TRUE(engine_.play());
        const std::string inputs = server_.pactl("list sink-inputs");
        EXPECT_NE(inputs.find(std::string("Sample Specification: ") + c.format), std::string::npos)
            << inputs;
        ASSERT_TRUE(waitFor([&] { return engine_.state(nullptr) == Engine::Stopped; }));
        recordUntilHeard("deep.raw", frames - 1);
        const std::vector<Span> runs = heardRuns(server_.recorded("deep.raw"));
        ASSERT_EQ(runs.size(), 1u) << describe(runs);
        EXPECT_LT(runs.front().first, quickFrames) << describe(runs);
        EXPECT_EQ(runs.front().last, frames - 1) << describe(runs);
        engine_.close();
    }
}

// Every kind of file says the depth it decodes: a deep one reaches the server as floats, whatever
// reader opened it; lossy kinds and 8- or 16-bit files as 16-bit samples.
TEST_F(SoundServer, EachKindReachesTheServerAtItsOwnDepth) {
    const std::filesystem::path dir =
        std::filesystem::path(testing::TempDir()) / ("vbmp3-depths-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string in = "cd '" + dir.string() + "' && ";
    const auto sox = [](int bits, const char* encoding, const char* file) {
        return "sox -R -n -r 48000 -c 2 -b " + std::to_string(bits) + " -e " + encoding + " " +
               file + " synth 0.3 sine 440 vol 0.5";
    };
    struct Case {
        const char* file;
        std::string make;
        const char* format;
    } cases[] = {
        {"s8.wav", sox(8, "unsigned-integer", "s8.wav"), "s16le"},
        {"s16.wav", sox(16, "signed-integer", "s16.wav"), "s16le"},
        {"s24.wav", sox(24, "signed-integer", "s24.wav"), "float32le"},
        {"s32.wav", sox(32, "signed-integer", "s32.wav"), "float32le"},
        {"f32.wav", sox(32, "floating-point", "f32.wav"), "float32le"},
        {"ulaw.wav", sox(8, "u-law", "ulaw.wav"), "s16le"},
        {"s16.aiff", sox(16, "signed-integer", "s16.aiff"), "s16le"},
        {"s24.aiff", sox(24, "signed-integer", "s24.aiff"), "float32le"},
        {"s16.flac", sox(16, "signed-integer", "s16f.wav") + " && flac -s -o s16.flac s16f.wav",
         "s16le"},
        {"s24.flac", sox(24, "signed-integer", "s24f.wav") + " && flac -s -o s24.flac s24f.wav",
         "float32le"},
        {"s24.m4a",
         sox(24, "signed-integer", "s24m.wav") +
             " && ffmpeg -loglevel error -y -i s24m.wav -c:a alac s24.m4a",
         "float32le"},
        {"s16.m4a",
         sox(16, "signed-integer", "s16m.wav") +
             " && ffmpeg -loglevel error -y -i s16m.wav -c:a alac s16.m4a",
         "s16le"},
        {"lossy.mp3", sox(24, "signed-integer", "l3.wav") + " && lame --quiet l3.wav lossy.mp3",
         "s16le"},
        {"lossy.ogg", sox(24, "signed-integer", "lv.wav") + " && oggenc -Q -o lossy.ogg lv.wav",
         "s16le"},
        {"lossy.opus",
         sox(24, "signed-integer", "lo.wav") + " && opusenc --quiet lo.wav lossy.opus", "s16le"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(std::system((in + c.make).c_str()), 0) << c.make;
        const std::string path = (dir / c.file).string();
        ASSERT_TRUE(engine_.open(path.c_str(), nullptr));
        ASSERT_TRUE(engine_.play());
        const std::string inputs = server_.pactl("list sink-inputs");
        EXPECT_NE(inputs.find(std::string("Sample Specification: ") + c.format), std::string::npos)
            << inputs;
        engine_.close();
    }
    std::filesystem::remove_all(dir);
}

TEST_F(SoundServer, PausedTheStreamIsCorkedAndResumeLosesNothing) {
    const int64_t frames = 3 * rate;
    ASSERT_TRUE(engine_.open(indexSource(rate, frames), nullptr));
    server_.startRecording("heard.raw");
    ASSERT_TRUE(engine_.play());
    ASSERT_TRUE(waitFor([&] { return position() >= 1; }));
    ASSERT_TRUE(engine_.pause());
    const int64_t pausedAt = engine_.heardFrames();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(engine_.heardFrames(), pausedAt);
    EXPECT_NE(server_.pactl("list sink-inputs").find("Corked: yes"), std::string::npos);
    ASSERT_TRUE(engine_.restart());
    ASSERT_TRUE(waitFor([&] { return engine_.state(nullptr) == Engine::Stopped; }));
    recordUntilHeard("heard.raw", frames - 1);
    EXPECT_EQ(server_.streams(), 0) << "kept when stopped";

    // In order, to the end. The monitor hears what the sink mixed ahead of what it played, so
    // around the pause it may hear a few frames twice (the disk driver's test checks every
    // frame).
    const std::vector<Span> runs = heardRuns(server_.recorded("heard.raw"));
    ASSERT_FALSE(runs.empty());
    EXPECT_LT(runs.front().first, quickFrames) << "the monitor may miss a stream's first frames";
    EXPECT_EQ(runs.back().last, frames - 1) << describe(runs);
    for (size_t i = 1; i < runs.size(); ++i)
        EXPECT_LT(std::abs(runs[i].first - runs[i - 1].last), rate / 20) << describe(runs);
}

// The change is heard about as soon as it is asked for, with half a second in the server's
// buffer: measured against the frame the library says is heard when it is asked.
TEST_F(SoundServer, PauseSeekAndVolumeAreHeardAtOnce) {
    enum Change { Pause, Seek, Silence };
    for (Change change : {Pause, Seek, Silence}) {
        SCOPED_TRACE(change == Pause ? "pause" : change == Seek ? "seek" : "volume 0");
        const int64_t frames = 6 * rate;
        ASSERT_TRUE(engine_.open(indexSource(rate, frames), nullptr));
        engine_.setVolume(100, 100);
        server_.startRecording("change.raw");
        // A null sink left alone renders up to 2 s ahead and takes the listener's latency only
        // after that; a hardware sink rewinds instead.
        if (change == Pause)
            std::this_thread::sleep_for(2500ms);
        ASSERT_TRUE(engine_.play());
        ASSERT_TRUE(waitFor([&] { return position() >= 1; }));
        const int64_t asked = engine_.heardFrames();
        if (change == Pause)
            ASSERT_TRUE(engine_.pause());
        else if (change == Seek)
            engine_.seek(4);
        else
            engine_.setVolume(0, 0);
        // A seek is heard once the monitor has its landing; a pause or silence by what does
        // not follow it.
        if (change == Seek)
            recordUntilHeard("change.raw", 4 * rate + quickFrames);
        else
            std::this_thread::sleep_for(600ms);
        server_.stopRecording();
        engine_.close();

        // The monitor may drop a few frames now and then: runs are read as a whole.
        const std::vector<Span> runs = heardRuns(server_.recorded("change.raw"));
        ASSERT_FALSE(runs.empty());
        EXPECT_LT(runs.front().first, quickFrames) << describe(runs);
        int64_t lastBefore = -1;
        int64_t landing = -1;
        for (const Span& r : runs) {
            if (r.first < 4 * rate)
                lastBefore = std::max(lastBefore, r.last);
            else if (landing < 0)
                landing = r.first;
        }
        EXPECT_LT(lastBefore - asked, quickFrames) << describe(runs) << " asked at " << asked;
        EXPECT_GT(lastBefore - asked, -quickFrames) << describe(runs) << " asked at " << asked;
        // The monitor hears the sink's mix before it rewinds: the first frames after a seek are
        // hidden behind the old ones it heard in their place.
        if (change == Seek) {
            EXPECT_GE(landing, 4 * rate) << describe(runs);
            EXPECT_LT(landing, 4 * rate + quickFrames) << describe(runs);
        } else {
            EXPECT_EQ(landing, -1) << describe(runs);
        }
    }
}

TEST_F(SoundServer, AServerRestartMidTrackPlaysOnFromWhereItWas) {
    const int64_t frames = 4 * rate;
    ASSERT_TRUE(engine_.open(indexSource(rate, frames), nullptr));
    ASSERT_TRUE(engine_.play());
    ASSERT_TRUE(waitFor([&] { return position() >= 1; }));

    testing::internal::CaptureStderr();
    server_.kill();
    const int32_t lostAt = position();
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(server_.start()) << server_.log();
    server_.startRecording("after.raw");
    // Never taken for the end of the track meanwhile: still playing, never back at 0.
    bool steady = true;
    ASSERT_TRUE(waitFor([&] {
        int32_t pos = -1;
        steady = steady && engine_.state(&pos) == Engine::Playing && pos >= lostAt;
        return !steady || server_.streams() == 1;
    }));
    EXPECT_TRUE(steady);
    ASSERT_TRUE(waitFor([&] {
        int32_t pos = -1;
        const Engine::State state = engine_.state(&pos);
        steady = steady && (state == Engine::Stopped || pos >= lostAt);
        return state == Engine::Stopped;
    }));
    EXPECT_TRUE(steady);
    recordUntilHeard("after.raw", frames - 1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("the sound output went away"), std::string::npos) << said;

    // The rest of the track, from about where the server went.
    const std::vector<Span> runs = heardRuns(server_.recorded("after.raw"));
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back().last, frames - 1);
    EXPECT_GE(runs.front().first, lostAt * rate - rate / 2);
    EXPECT_LE(runs.front().first, (lostAt + 2) * rate);
}

// A paused player is not woken to watch its stream: a server that went away meanwhile is found
// on resume, and the track plays on from where it was paused.
TEST_F(SoundServer, AServerRestartWhilePausedPlaysOnFromThePauseOnResume) {
    const int64_t frames = 3 * rate;
    ASSERT_TRUE(engine_.open(indexSource(rate, frames), nullptr));
    ASSERT_TRUE(engine_.play());
    ASSERT_TRUE(waitFor([&] { return position() >= 1; }));
    ASSERT_TRUE(engine_.pause());
    const int32_t pausedAt = position();

    testing::internal::CaptureStderr();
    server_.kill();
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(server_.start()) << server_.log();
    server_.startRecording("resumed.raw");
    ASSERT_TRUE(engine_.restart());
    ASSERT_TRUE(waitFor([&] { return engine_.state(nullptr) == Engine::Stopped; }));
    recordUntilHeard("resumed.raw", frames - 1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("the sound output went away"), std::string::npos) << said;

    const std::vector<Span> runs = heardRuns(server_.recorded("resumed.raw"));
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back().last, frames - 1);
    EXPECT_GE(runs.front().first, pausedAt * rate - rate / 2);
    EXPECT_LE(runs.front().first, (pausedAt + 1) * rate);
}

TEST_F(SoundServer, AServerGoneLongerThanTheWaitLeavesTheTrackPausedWhereItWas) {
    engine_.setDeviceTimes(3s, 500ms);
    const int64_t frames = 10 * rate;
    ASSERT_TRUE(engine_.open(indexSource(rate, frames), nullptr));
    ASSERT_TRUE(engine_.play());
    ASSERT_TRUE(waitFor([&] { return position() >= 1; }));
    testing::internal::CaptureStderr();
    server_.kill();
    const int64_t lostAt = engine_.heardFrames();
    ASSERT_TRUE(waitFor([&] { return engine_.state(nullptr) != Engine::Playing; }));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("the sound output went away"), std::string::npos) << said;
    int32_t pos = -1;
    EXPECT_EQ(engine_.state(&pos), Engine::Paused);
    EXPECT_EQ(pos, lostAt / rate);
    int64_t heard = -1;
    EXPECT_EQ(engine_.timing(&heard, nullptr, nullptr), Engine::Paused);
    EXPECT_EQ(heard, lostAt);

    // A seek meanwhile moves the position and the heard frame alike, and playback goes on
    // from there.
    const int32_t target = static_cast<int32_t>(lostAt / rate) + 2;
    const int64_t resumeAt = int64_t{target} * rate;
    engine_.seek(target);
    EXPECT_EQ(engine_.timing(&heard, nullptr, nullptr), Engine::Paused);
    EXPECT_EQ(heard, resumeAt);
    EXPECT_EQ(engine_.state(&pos), Engine::Paused);
    EXPECT_EQ(pos, target);

    // With no server, resuming fails and changes nothing; SDL's own drivers find no device
    // either here.
    setenv("SDL_AUDIODRIVER", "dummy_none", 1);
    EXPECT_FALSE(engine_.restart());
    unsetenv("SDL_AUDIODRIVER");
    EXPECT_EQ(engine_.state(&pos), Engine::Paused);
    EXPECT_EQ(pos, target);

    // Once it is back, play goes on from there to the end.
    ASSERT_TRUE(server_.start()) << server_.log();
    server_.startRecording("resumed.raw");
    ASSERT_TRUE(engine_.restart());
    EXPECT_EQ(engine_.state(nullptr), Engine::Playing);
    ASSERT_TRUE(waitFor([&] { return engine_.state(nullptr) == Engine::Stopped; }));
    recordUntilHeard("resumed.raw", frames - 1);
    // From where it was sought (the monitor may miss a stream's first frames), in order.
    const std::vector<Span> runs = heardRuns(server_.recorded("resumed.raw"));
    ASSERT_EQ(runs.size(), 1u) << describe(runs);
    EXPECT_GE(runs.front().first, resumeAt) << describe(runs);
    EXPECT_LT(runs.front().first, resumeAt + quickFrames) << describe(runs);
    EXPECT_EQ(runs.front().last, frames - 1) << describe(runs);
}

// Opening a file by name gets the server's connection under way; a server that went away or
// came back between the open and play is reached afresh, and the whole track is heard.
TEST_F(SoundServer, AServerThatChangedBetweenOpenAndPlayIsReachedAfresh) {
    const int64_t frames = rate / 2;
    const std::string path =
        testing::TempDir() + "vbmp3-index-" + std::to_string(getpid()) + ".wav";
    {
        const auto source = indexSource(rate, frames);
        std::vector<float> samples(static_cast<size_t>(frames) * 2);
        source->read(samples.data(), static_cast<size_t>(frames));
        std::vector<int16_t> pcm(samples.size());
        std::transform(samples.begin(), samples.end(), pcm.begin(),
                       [](float v) { return static_cast<int16_t>(std::lround(v * 32768.0f)); });
        const auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<char*>(&v), 4); };
        const auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<char*>(&v), 2); };
        const uint32_t bytes = static_cast<uint32_t>(pcm.size() * 2);
        std::ofstream out(path, std::ios::binary);
        out << "RIFF" << u32(36 + bytes) << "WAVEfmt " << u32(16) << u16(1) << u16(2) << u32(rate)
            << u32(rate * 4) << u16(4) << u16(16) << "data" << u32(bytes);
        out.write(reinterpret_cast<const char*>(pcm.data()), bytes);
        ASSERT_TRUE(out.good());
    }
    struct Case {
        const char* name;
        bool upAtOpen;
    } cases[] = {{"restarted after the open", true}, {"gone at the open", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.upAtOpen)
            server_.kill();
        ASSERT_TRUE(engine_.open(path.c_str(), nullptr));
        std::this_thread::sleep_for(300ms);
        if (c.upAtOpen)
            server_.kill();
        ASSERT_TRUE(server_.start()) << server_.log();
        server_.startRecording("played.raw");
        ASSERT_TRUE(engine_.play());
        // Through the server's own client, not SDL's fallback.
        const std::string inputs = server_.pactl("list sink-inputs");
        EXPECT_NE(inputs.find("application.id = \"zemplay\""), std::string::npos) << inputs;
        ASSERT_TRUE(waitFor([&] { return engine_.state(nullptr) == Engine::Stopped; }));
        recordUntilHeard("played.raw", frames - 1);
        // The monitor may miss a stream's first frames.
        const std::vector<Span> runs = heardRuns(server_.recorded("played.raw"));
        ASSERT_EQ(runs.size(), 1u) << describe(runs);
        EXPECT_LT(runs.front().first, quickFrames) << describe(runs);
        EXPECT_EQ(runs.front().last, frames - 1) << describe(runs);
        engine_.close();
    }
    std::remove(path.c_str());
}

// The dancer reads what is heard, not what was last handed to the server half a second ahead.
TEST_F(SoundServer, TheSpectrumIsThatOfTheHeardFrames) {
    constexpr int64_t toneFrom = 2 * rate;
    constexpr int bin = 10; // 870 Hz at this rate
    const double hz = bin * rate / static_cast<double>(Spectrum::framesFor(rate));
    ASSERT_TRUE(engine_.open(std::make_unique<GeneratedSource>(
                                 rate, 2, 4 * rate,
                                 [&](int64_t f, int) {
                                     return f < toneFrom
                                                ? 0.0f
                                                : static_cast<float>(std::sin(2 * std::numbers::pi *
                                                                              hz * f / rate));
                                 }),
                             nullptr));
    ASSERT_TRUE(engine_.play());
    int32_t a[VBMP3_SPECTRUM_VALUES], b[VBMP3_SPECTRUM_VALUES];
    int64_t heard = 0;
    ASSERT_TRUE(waitFor([&] {
        engine_.spectrum(a, b);
        heard = engine_.heardFrames();
        return a[bin] >= 90;
    }));
    EXPECT_GE(heard, toneFrom) << "the tone was shown before it was heard";
    EXPECT_LE(heard, toneFrom + rate * 30 / 1000);
}

// A server that takes the connection and never answers holds play for the open's time limit,
// no longer; play then fails as for no device.
TEST(SilentSoundServer, PlayGivesUpAfterTheOpenLimit) {
    const std::string path = testing::TempDir() + "vbmp3-silent-" + std::to_string(getpid());
    std::remove(path.c_str());
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    setenv("PULSE_SERVER", ("unix:" + path).c_str(), 1);
    unsetenv("SDL_AUDIODRIVER");

    Engine engine;
    ASSERT_TRUE(engine.init());
    ASSERT_TRUE(engine.open(indexSource(rate, rate), nullptr));
    auto played = std::async(std::launch::async, [&] { return engine.play(); });
    ASSERT_EQ(played.wait_for(20s), std::future_status::ready) << "play hangs";
    EXPECT_FALSE(played.get());
    EXPECT_EQ(engine.state(nullptr), Engine::Stopped);
    engine.free();
    close(listener);
    std::remove(path.c_str());
}
