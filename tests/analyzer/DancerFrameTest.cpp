// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "DancerFrame.h"
#include "DancerRandom.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

// Extremes of int32_t, used to push level arithmetic and bin sums past 32 bits.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// One spectrum bin to set: index picks the slot, a goes to the first array and b to the second;
// the dancer arithmetic adds the two.
struct Bin {
    int index;
    int32_t a;
    int32_t b;
};

// A pair of spectrum arrays as dancerFrame takes them, zero except for the bins a case lists.
struct Spectra {
    std::array<int32_t, VBMP3_SPECTRUM_VALUES> a{};
    std::array<int32_t, VBMP3_SPECTRUM_VALUES> b{};

    // A later Bin with the same index overwrites an earlier one; indexes must lie below
    // VBMP3_SPECTRUM_VALUES, since std::array's operator[] does no bounds check.
    explicit Spectra(const std::vector<Bin>& bins = {}) {
        for (const Bin& bin : bins) {
            a[bin.index] = bin.a;
            b[bin.index] = bin.b;
        }
    }
};

// One frame: starting state and run, the bins heard, the random value r, and the state and run
// expected back.
struct Case {
    std::string name;
    DancerState in;
    DancerRun runIn;
    std::vector<Bin> bins;
    float r;
    DancerState out;
    DancerRun runOut;
};

// A run after a silent bin 152 and bin 0: pose level -60 div 12, shake level -180 div 3.
constexpr int16_t kQuietA = -5;
// Cases that leave bin 152 or bin 0 at zero expect these values in the returned run.
constexpr int16_t kQuietB = -60;

// The shake cases fit a level of (S0 − 180) / 3, truncated toward zero: 201 gives 7, 189 gives 3,
// 176 gives −4/3, which becomes −1. The swing side flips every frame. x is 8 minus or plus
// amplitude × r on the new side, rounded half to even: 8 − 3.5 = 4.5 gives 4, 8 + 3.5 = 11.5 gives
// 12, and 8 − 1.5 = 6.5 gives 6. With silence, amplitude 5 drops to 4, so x = 8 + 4 × 0.999 rounds
// to 12.
TEST(DancerFrame, OneFrameFollowsTheArithmetic) {
    // Pose cases fit (S152 − 60) / 12 clamped to 7, with pose falling by at most one per frame:
    // 144 gives 7, and 71 gives 0, so pose 3 drops to 2. Height sums bins 40, 56, 72, 88, 104 and
    // 120 into s. The new y is the smaller of y + 1 and 50 − (s − 96) / 16, so 912 gives 50 − 51 =
    // −1. If a level leaves 32 or 16 bits, the old run value is kept and used. If y would leave 16
    // bits, it is kept: 525200 would give −32769.
    const std::vector<Case> cases = {
        // Shake, swing and rounding: ties go to the even neighbour.
        {"S0=201 shakes fully, left swing",
         {8, 50, 0, 0},
         {0, 0, 1},
         {{0, 100, 101}},
         0.5f,
         {4, 50, 0, 7},
         {kQuietA, 7, -1}},
        {"S0=201 shakes fully, right swing",
         {8, 50, 0, 0},
         {0, 0, -1},
         {{0, 201, 0}},
         0.5f,
         {12, 50, 0, 7},
         {kQuietA, 7, 1}},
        {"6.5 rounds to 6",
         {8, 50, 0, 0},
         {0, 0, 1},
         {{0, 189, 0}},
         0.5f,
         {6, 50, 0, 3},
         {kQuietA, 3, -1}},
        {"9.5 rounds to 10",
         {8, 50, 0, 0},
         {0, 0, -1},
         {{0, 189, 0}},
         0.5f,
         {10, 50, 0, 3},
         {kQuietA, 3, 1}},
        {"jitter decays, swing uses the new amplitude",
         {3, 50, 0, 5},
         {0, 0, -1},
         {},
         0.999f,
         {12, 50, 0, 4},
         {kQuietA, kQuietB, 1}},
        {"b divides toward zero",
         {8, 50, 0, 0},
         {0, 0, 1},
         {{0, 176, 0}},
         0.0f,
         {8, 50, 0, 0},
         {kQuietA, -1, -1}},
        {"b over 16 bits keeps its value",
         {8, 50, 0, 0},
         {0, 3, 1},
         {{0, 180 + 3 * 32768, 0}},
         0.0f,
         {8, 50, 0, 3},
         {kQuietA, 3, -1}},

        // Pose.
        {"S152=144 is the highest pose",
         {8, 50, 0, 0},
         {0, 0, 1},
         {{152, 100, 44}},
         0.0f,
         {8, 50, 7, 0},
         {7, kQuietB, -1}},
        {"S152=200 clamps a at 7",
         {8, 50, 2, 0},
         {0, 0, 1},
         {{152, 200, 0}},
         0.0f,
         {8, 50, 7, 0},
         {7, kQuietB, -1}},
        {"S152=71 gives a=0, pose decays",
         {8, 50, 3, 0},
         {0, 0, 1},
         {{152, 71, 0}},
         0.0f,
         {8, 50, 2, 0},
         {0, kQuietB, -1}},
        {"S152=72 gives a=1",
         {8, 50, 0, 0},
         {0, 0, 1},
         {{152, 72, 0}},
         0.0f,
         {8, 50, 1, 0},
         {1, kQuietB, -1}},
        {"a divides toward zero",
         {8, 50, 0, 0},
         {0, 0, 1},
         {{152, 47, 0}},
         0.0f,
         {8, 50, 0, 0},
         {-1, kQuietB, -1}},
        {"S152 over 32 bits keeps a",
         {8, 50, 1, 0},
         {3, 0, 1},
         {{152, kMax, 1}},
         0.0f,
         {8, 50, 3, 0},
         {3, kQuietB, -1}},
        {"S152-60 under 32 bits keeps a",
         {8, 50, 1, 0},
         {3, 0, 1},
         {{152, kMin, 59}},
         0.0f,
         {8, 50, 3, 0},
         {3, kQuietB, -1}},
        {"a over 16 bits keeps its value, not 7",
         {8, 50, 0, 0},
         {2, 0, 1},
         {{152, 60 + 12 * 32768, 0}},
         0.0f,
         {8, 50, 2, 0},
         {2, kQuietB, -1}},

        // Height.
        {"s=96 gives no lift",
         {8, 50, 0, 0},
         {0, 0, 1},
         {{40, 96, 0}},
         0.0f,
         {8, 50, 0, 0},
         {kQuietA, kQuietB, -1}},
        {"s=111 still no lift",
         {8, 50, 0, 0},
         {0, 0, 1},
         {{40, 111, 0}},
         0.0f,
         {8, 50, 0, 0},
         {kQuietA, kQuietB, -1}},
        {"s=112 over two bins lifts to 49",
         {8, 50, 0, 0},
         {0, 0, 1},
         {{40, 50, 0}, {120, 0, 62}},
         0.0f,
         {8, 49, 0, 0},
         {kQuietA, kQuietB, -1}},
        {"bins between the six are ignored",
         {8, 50, 0, 0},
         {0, 0, 1},
         {{41, 5000, 0}, {32, 5000, 0}},
         0.0f,
         {8, 50, 0, 0},
         {kQuietA, kQuietB, -1}},
        {"falls one pixel",
         {8, 30, 0, 0},
         {0, 0, 1},
         {{40, 96, 0}},
         0.0f,
         {8, 31, 0, 0},
         {kQuietA, kQuietB, -1}},
        {"s=912 goes above the box",
         {8, 50, 0, 0},
         {0, 0, 1},
         {{104, 912, 0}},
         0.0f,
         {8, -1, 0, 0},
         {kQuietA, kQuietB, -1}},
        {"s=1152",
         {8, 50, 0, 0},
         {0, 0, 1},
         {{56, 1000, 152}},
         0.0f,
         {8, -16, 0, 0},
         {kQuietA, kQuietB, -1}},
        {"s=525199 is the last that fits",
         {8, 50, 0, 0},
         {0, 0, 1},
         {{88, 525199, 0}},
         0.0f,
         {8, -32768, 0, 0},
         {kQuietA, kQuietB, -1}},
        {"s=525200 keeps y, does not fall",
         {8, 20, 0, 0},
         {0, 0, 1},
         {{88, 525200, 0}},
         0.0f,
         {8, 20, 0, 0},
         {kQuietA, kQuietB, -1}},
        {"32-bit overflow stops the sum",
         {8, 50, 0, 0},
         {0, 0, 1},
         {{40, 800, 0}, {56, kMax, 0}, {72, 1600, 0}},
         0.0f,
         {8, 6, 0, 0},
         {kQuietA, kQuietB, -1}},
        {"overflow in a bin's second half drops the bin",
         {8, 50, 0, 0},
         {0, 0, 1},
         {{40, 800, 0}, {56, 100, kMax}},
         0.0f,
         {8, 6, 0, 0},
         {kQuietA, kQuietB, -1}},
    };

    // In the overflow cases s stays 800, so y = 50 − (800 − 96) / 16 = 6; the 1600 in bin 72 and
    // the bin holding kMax are not counted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Spectra spectra(c.bins);
        // Every case starts from fresh spectra. Only the state, the run and r carry information
        // into the frame.
        const DancerFrame frame = dancerFrame(c.in, c.runIn, spectra.a, spectra.b, c.r);
        EXPECT_EQ(frame.state, c.out);
        EXPECT_EQ(frame.run, c.runOut);
        // The erase copy always takes the tile at source (0, 128) and puts it where the dancer
        // stood before the frame, not where it moves to.
        EXPECT_EQ(frame.erase, (TileCopy{0, 128, c.in.x, c.in.y}));
        // The draw copy must agree with dancerTile on the expected state, so these cases also
        // cover the tile choice.
        EXPECT_EQ(frame.draw, dancerTile(c.out));
    }
}

// Target is the dancer's own x and y. The source row is pose × 16 (pose 3 gives 48, pose 7 gives
// 112). The source column is 16 for y up to 11 and 0 from y = 12.
TEST(DancerFrame, TileColumnFollowsHeight) {
    struct Row {
        DancerState state;
        TileCopy tile;
    };
    const std::vector<Row> rows = {
        {{8, 11, 3, 0}, {16, 48, 8, 11}},
        {{8, 12, 3, 0}, {0, 48, 8, 12}},
        {{1, -5, 7, 0}, {16, 112, 1, -5}},
        {{15, 50, 0, 0}, {0, 0, 15, 50}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(dancerTile(row.state), row.tile);
}

TEST(DancerFrame, SilenceSettlesAtRest) {
    const Spectra silence;
    DancerRandom random;
    // Starts far from rest: above the box at y = −20, top pose and full shake.
    DancerState state{15, -20, 7, 7};
    DancerRun run;
    // 100 frames is enough: y needs 70 one-pixel falls to reach 50, and pose and amplitude need 7
    // steps each.
    for (int i = 0; i < 100; ++i) {
        const DancerFrame frame = dancerFrame(state, run, silence.a, silence.b, random.next());
        // With silence, each frame falls one pixel and never past 50, and drops one pose and never
        // below 0.
        EXPECT_EQ(frame.state.y, std::min(state.y + 1, 50));
        EXPECT_EQ(frame.state.pose, std::max(state.pose - 1, 0));
        state = frame.state;
        run = frame.run;
    }
    // At rest x is back at 8, because amplitude 0 gives no swing whatever r is.
    EXPECT_EQ(state, (DancerState{8, 50, 0, 0}));
}

TEST(DancerFrame, FullShakeCoversOneToFifteen) {
    // With a steady S[0] = 201 the amplitude alternates 7, 6, 7, ... in step with the swing
    // side, so which side gets the full 7 depends on the frame the shake starts on.
    const Spectra silence;
    const Spectra loud({{0, 201, 0}});
    std::set<int> seen;
    // One silent frame first shifts which swing side lines up with amplitude 7, so the two runs
    // reach opposite far ends.
    for (int quietFrames : {0, 1}) {
        SCOPED_TRACE(quietFrames);
        DancerRandom random;
        DancerState state;
        DancerRun run;
        std::set<int> seenInRun;
        // 2000 random draws give every rounding of 8 ± amplitude × r a chance to occur.
        for (int i = 0; i < 2000; ++i) {
            const Spectra& spectra = i < quietFrames ? silence : loud;
            const DancerFrame frame = dancerFrame(state, run, spectra.a, spectra.b, random.next());
            // x never crosses 8 against the side it swings toward.
            if (frame.run.swingSide < 0)
                EXPECT_LE(frame.state.x, 8);
            else
                EXPECT_GE(frame.state.x, 8);
            seenInRun.insert(frame.state.x);
            state = frame.state;
            run = frame.run;
        }
        // Each run sees 14 of the 15 places, because only one side ever gets the full 7.
        EXPECT_EQ(seenInRun.size(), 14u);
        seen.insert(seenInRun.begin(), seenInRun.end());
    }
    std::set<int> oneToFifteen;
    for (int x = 1; x <= 15; ++x)
        oneToFifteen.insert(x);
    EXPECT_EQ(seen, oneToFifteen);
}

// Two fresh generators must give the same sequence, so a run can be replayed frame for frame.
TEST(DancerRandom, SameUniformSequenceEveryRun) {
    DancerRandom first;
    DancerRandom second;
    std::array<int, 10> buckets{};
    const int n = 100000;
    for (int i = 0; i < n; ++i) {
        const float r = first.next();
        ASSERT_EQ(r, second.next());
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
        // ASSERT_LT above ends the test before this line if r reaches 1, so int(r * 10) stays
        // within 0 to 9.
        ++buckets[int(r * 10)];
    }
    for (int count : buckets) {
        // Each tenth of [0, 1) must get within 5% of 10000 of the 100000 draws.
        EXPECT_GT(count, n / 10 * 0.95);
        EXPECT_LT(count, n / 10 * 1.05);
    }
}

} // namespace
