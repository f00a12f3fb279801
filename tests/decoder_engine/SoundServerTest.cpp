// The output against a real PulseAudio server that the test starts, kills and starts again.
#include "AudioDriver.h"
#include "Engine.h"
#include "GeneratedSource.h"
#include "PulseServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace vbmp3;
using namespace std::chrono_literals;

namespace {

constexpr int32_t rate = PulseServer::rate;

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
    void TearDown() override { engine_.free(); }

    int32_t position() {
        int32_t pos = -1;
        engine_.state(&pos);
        return pos;
    }

    PulseServer server_;
    Engine engine_;
};

} // namespace

TEST_F(SoundServer, TheMixerListsZemplayPlayingMusic) {
    ASSERT_TRUE(engine_.open(indexSource(rate, 4 * rate), nullptr));
    ASSERT_TRUE(engine_.play());
    const std::string inputs = server_.pactl("list sink-inputs");
    EXPECT_NE(inputs.find("application.name = \"zemplay\""), std::string::npos) << inputs;
    EXPECT_NE(inputs.find("media.name = \"zemplay\""), std::string::npos) << inputs;
    EXPECT_NE(inputs.find("media.role = \"music\""), std::string::npos) << inputs;
}

TEST_F(SoundServer, PausedOrStoppedTheDeviceIsReleasedAndResumeLosesNothing) {
    engine_.setDeviceTimes(300ms, 5s);
    const int64_t frames = 3 * rate;
    ASSERT_TRUE(engine_.open(indexSource(rate, frames), nullptr));
    server_.startRecording("heard.raw");
    ASSERT_TRUE(engine_.play());
    ASSERT_TRUE(waitFor([&] { return position() >= 1; }));
    ASSERT_TRUE(engine_.pause());
    const int32_t pausedAt = position();
    ASSERT_TRUE(waitFor([&] { return server_.streams() == 0; }, 10s)) << "kept while paused";
    EXPECT_EQ(position(), pausedAt);
    ASSERT_TRUE(engine_.restart());
    ASSERT_TRUE(waitFor([&] { return server_.streams() == 1; }, 10s)) << "taken again";
    ASSERT_TRUE(waitFor([&] { return engine_.state(nullptr) == Engine::Stopped; }));
    std::this_thread::sleep_for(200ms); // the monitor's own latency
    server_.stopRecording();

    // In order across the release, to the end. The server's monitor may drop a few frames
    // where a stream comes and goes (the disk driver's test checks every frame).
    const std::vector<Span> runs = heardRuns(server_.recorded("heard.raw"));
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back().last, frames - 1) << describe(runs);
    for (size_t i = 1; i < runs.size(); ++i) {
        EXPECT_GT(runs[i].first, runs[i - 1].last) << describe(runs);
        EXPECT_LT(runs[i].first - runs[i - 1].last, 512) << describe(runs);
    }

    ASSERT_TRUE(engine_.play());
    ASSERT_TRUE(waitFor([&] { return server_.streams() == 1; }, 10s));
    ASSERT_TRUE(engine_.stop());
    EXPECT_TRUE(waitFor([&] { return server_.streams() == 0; }, 10s)) << "kept while stopped";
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
    std::this_thread::sleep_for(200ms);
    server_.stopRecording();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("went away"), std::string::npos) << said;

    // The rest of the track, from about where the server went.
    const std::vector<Span> runs = heardRuns(server_.recorded("after.raw"));
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back().last, frames - 1);
    EXPECT_GE(runs.front().first, lostAt * rate - rate / 2);
    EXPECT_LE(runs.front().first, (lostAt + 2) * rate);
}

TEST_F(SoundServer, NoServerComingBackStopsCleanlyAndSaysWhy) {
    engine_.setDeviceTimes(3s, 500ms);
    ASSERT_TRUE(engine_.open(indexSource(rate, 10 * rate), nullptr));
    ASSERT_TRUE(engine_.play());
    ASSERT_TRUE(waitFor([&] { return position() >= 1; }));
    testing::internal::CaptureStderr();
    server_.kill();
    ASSERT_TRUE(waitFor([&] { return engine_.state(nullptr) == Engine::Stopped; }));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("playback stopped"), std::string::npos) << said;
    EXPECT_FALSE(engine_.play()) << "no device to play on";
}
