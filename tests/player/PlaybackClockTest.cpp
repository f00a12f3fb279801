// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlaybackClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>

namespace {

using namespace std::chrono_literals;
using TimePoint = PlaybackClock::TimePoint;

// Set 1000 s past the clock's zero so that the row read 5 s before the reading (t0 - 5s) is still
// an ordinary time point.
const TimePoint t0 = TimePoint{} + 1000s;

TimingReading reading(int32_t state, int64_t heard, int64_t length, int32_t rate = 1000) {
    return {state, heard, length, rate, t0};
}

// Each row's expected value traced: 3456 ms plus 500 ms gives 3956000 us; 44100 frames at 44100 is
// 1 s, plus 250 ms gives 1250000; 299.9 s plus 5 s stops at the 300 s length; a length of 0 sets
// no cap, so 1 s plus 2 s gives 3 s; a stopped reading shown as playing counts as the whole 4.2 s
// track; a rate of 0 gives 0; a time before the reading does not go back past 3.456 s.
TEST(PlaybackClock, RunsOnFromTheLastReadingOnlyWhilePlaying) {
    const struct {
        const char* name;
        TimingReading reading;
        int32_t shownState;
        std::chrono::microseconds later;
        int64_t heardUs;
    } table[] = {
        {"playing, read just now", reading(1, 3456, 300000), 1, 0us, 3456000},
        {"playing, half a second on", reading(1, 3456, 300000), 1, 500ms, 3956000},
        {"CD rate, in frames", reading(1, 44100, 44100 * 60, 44100), 1, 250ms, 1250000},
        {"never past the end", reading(1, 299900, 300000), 1, 5s, 300000000},
        {"no length known: runs on", reading(1, 1000, 0), 1, 2s, 3000000},
        {"paused stands still", reading(2, 3456, 300000), 2, 5s, 3456000},
        {"stopped", reading(0, 0, 300000), 0, 5s, 0},
        {"ended, not yet polled: all of it", reading(0, 0, 4200), 1, 5s, 4200000},
        {"no rate: nothing", reading(1, 3456, 300000, 0), 1, 5s, 0},
        {"a clock read before the reading", reading(1, 3456, 300000), 1, -5s, 3456000},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        PlaybackClock clock;
        // A fresh clock per row, holding a single reading, so nothing carries over from the row
        // before.
        clock.take(row.reading);
        EXPECT_EQ(clock.heardMicroseconds(row.shownState, t0 + row.later), row.heardUs);
    }
}

// Each row starts from 10 s of a 300 s track read at t0; a command replaces the reading with one
// taken at the command's own time, for example a pause at t0 + 2s holds 12 s, and a resume at t0 +
// 10s runs on from those 12 s.
TEST(PlaybackClock, CommandsMoveItUntilTheNextReading) {
    const struct {
        const char* name;
        std::function<void(PlaybackClock&)> command;
        int32_t shownState;
        int64_t heardUsASecondLater;
    } table[] = {
        {"seek", [](PlaybackClock& c) { c.jumpTo(120, t0 + 1s); }, 1, 121000000},
        {"seek past the end", [](PlaybackClock& c) { c.jumpTo(400, t0); }, 1, 300000000},
        {"played from the start", [](PlaybackClock& c) { c.startFromZero(t0 + 2s); }, 1, 1000000},
        {"paused", [](PlaybackClock& c) { c.pause(t0 + 2s); }, 2, 12000000},
        {"paused and resumed",
         [](PlaybackClock& c) {
             c.pause(t0 + 2s);
             c.resume(t0 + 10s);
         },
         1, 13000000},
        {"stopped", [](PlaybackClock& c) { c.stop(); }, 0, 0},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        PlaybackClock clock;
        clock.take(reading(1, 10000, 300000));
        row.command(clock);
        // Asked one second after whatever time the command left as `readAt`: the seek at t0 + 1s
        // to 120 s reads 121 s here, and the pause at t0 + 2s still reads 12 s.
        EXPECT_EQ(clock.heardMicroseconds(row.shownState, clock.reading().readAt + 1s),
                  row.heardUsASecondLater);
    }
}

TEST(PlaybackClock, FramesToMicroseconds) {
    // 132300 + 4410 frames at 44100 a second are 3.1 s; one frame at 11025 a second is 90.7 us,
    // truncated to 90.
    EXPECT_EQ(framesToMicroseconds(44100 * 3 + 4410, 44100), 3100000);
    EXPECT_EQ(framesToMicroseconds(1, 11025), 90);
    // Multiplying 2^50 by 1000000 first would pass the int64 range, yet the exact 2^50 * 125 comes
    // back.
    EXPECT_EQ(framesToMicroseconds(int64_t(1) << 50, 8000), 140737488355328000);
    // A negative frame count or a negative rate gives 0, not a negative time.
    EXPECT_EQ(framesToMicroseconds(-5, 1000), 0);
    EXPECT_EQ(framesToMicroseconds(5, -1), 0);
    // Lengths no file can have still answer the longest time, never a wrapped one.
    const int64_t longest = std::numeric_limits<int64_t>::max();
    EXPECT_EQ(framesToMicroseconds(longest, 1000), longest);
    EXPECT_EQ(framesToMicroseconds(longest - 1, 1), longest);
    // 2^62 * 1000000 / 768000 is 6004799503160661333.3: still inside int64, so the exact truncated
    // value is returned rather than the longest one.
    EXPECT_EQ(framesToMicroseconds(int64_t(1) << 62, 768000), 6004799503160661333);
    PlaybackClock clock;
    // No length is known, so nothing caps the running-on from near the int64 limit and only the
    // saturation keeps the result from wrapping.
    clock.take(reading(1, longest - 10, 0));
    EXPECT_EQ(clock.heardMicroseconds(1, t0 + 10s), longest);
}

} // namespace
