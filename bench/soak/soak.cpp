// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A long, seeded random walk through the library's calls, against the real library and
// SDL2's dummy driver, checking after every call what callers rely on.
//
//   soak [--seconds N] [--seed S] [--fixtures DIR]
//
// Prints the calls made, resident memory at start and end, and every broken invariant (the
// first twenty in full); exits 1 when one was broken.

#include "vbmp3.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Returns the resident set size in kB. It takes the number from the line of /proc/self/status that
// starts with "VmRSS:"; atol skips the spaces after that six-character prefix and stops at " kB".
// When the file cannot be read or has no such line, it returns -1, and every RSS figure printed is
// then -1.
long residentKb() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// A model of what the library should be doing. initialized, open and length follow the calls made
// so far, and volume holds what getVolume must answer. Each check compares the library's answers
// with this model. good holds fixture paths that must open and bad holds paths that must fail.
struct Soak {
    std::mt19937_64 rng;
    std::vector<std::string> good, bad;
    // Counts each call by name, including the getState and getTiming calls the checks make
    // themselves. total() sums them, so a broken invariant is reported with the number of calls
    // made up to it.
    std::map<std::string, long> calls;
    long broken = 0;

    bool initialized = false;
    bool open = false;
    int32_t length = 0;
    int32_t volume[2] = {100, 100};

    explicit Soak(uint64_t seed) : rng(seed) {}

    // Returns a uniform value in 0..n-1. n must be at least 1, because a distribution whose
    // maximum lies below its minimum is undefined; openOne relies on main having checked that good
    // and bad are not empty.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

    // Every broken invariant is counted, but only the first twenty are printed, so a fault that
    // repeats on every call does not flood the output.
    void fail(const std::string& what) {
        ++broken;
        if (broken <= 20)
            std::printf("broken after call %ld: %s\n", total(), what.c_str());
    }
    void expect(bool ok, const std::string& what) {
        if (!ok)
            fail(what);
    }
    long total() const {
        long n = 0;
        for (const auto& [name, count] : calls)
            n += count;
        return n;
    }

    // The state and position as callers see them, with the checks that hold at any time.
    int32_t state() {
        ++calls["getState"];
        // -7 is a sentinel: if the library leaves the position unwritten while stopped, the pos ==
        // 0 check catches it.
        int32_t pos = -7;
        const int32_t s = vbmp3_getState(&pos);
        expect(s >= 0 && s <= 2, "state " + std::to_string(s) + " outside 0..2");
        if (s == 0)
            expect(pos == 0, "position " + std::to_string(pos) + " while stopped");
        if (open)
            expect(pos >= 0 && pos <= length,
                   "position " + std::to_string(pos) + " outside 0.." + std::to_string(length));
        // With no track or no library the state must be 0. This depends on step clearing open on
        // close and free.
        if (!open || !initialized)
            expect(s == 0, "state " + std::to_string(s) + " with no track open");
        // Every state check also runs the timing checks, so the clock is checked exactly as often
        // as the state.
        timing();
        return s;
    }

    // The clock: within the track, still while stopped, and the exact length the record's
    // whole seconds come from.
    void timing() {
        ++calls["getTiming"];
        // Sentinels again, so any output the library leaves unwritten fails the zero or range
        // checks below.
        int64_t heard = -7, frames = -7;
        int32_t rate = -7;
        const int32_t s = vbmp3_getTiming(&heard, &frames, &rate);
        expect(s >= 0 && s <= 2, "timing state " + std::to_string(s) + " outside 0..2");
        if (s == 0)
            expect(heard == 0, "heard " + std::to_string(heard) + " while stopped");
        if (!open) {
            expect(heard == 0 && frames == 0 && rate == 0, "timing with no track open");
            return;
        }
        // rate > 0 is tested first, so the integer division never divides by zero. The frames
        // truncate to the record's whole seconds: 441000 frames at 44100 Hz gives 10 and passes
        // with a length of 10, while 440999 frames gives 9 and fails.
        expect(rate > 0 && frames >= 0 && frames / rate == length,
               "length " + std::to_string(frames) + " frames at " + std::to_string(rate) +
                   " Hz for " + std::to_string(length) + " s");
        expect(heard >= 0 && heard <= frames,
               "heard " + std::to_string(heard) + " outside 0.." + std::to_string(frames));
    }

    void openOne() {
        // Two opens in three pick a good fixture; the third picks a path that must fail.
        const bool wantGood = pick(3) != 0;
        const auto& list = wantGood ? good : bad;
        // The path goes in a writable, terminated buffer because the library takes a char*; after
        // the call the buffer is compared with the path to catch any rewrite.
        std::string path = list[size_t(pick(int(list.size())))];
        std::vector<char> buf(path.begin(), path.end());
        buf.push_back(0);
        TrackInfo8 info;
        // Filling the record with 0x33 bytes lets a byte comparison with the saved copy show any
        // field that a failed open wrote.
        std::memset(&info, 0x33, sizeof info);
        const TrackInfo8 before = info;
        ++calls["open"];
        const int16_t ok = vbmp3_open(buf.data(), &info);
        expect(std::string(buf.data()) == path, "open changed the path");
        // Before init no open may succeed. The model is left as it was, and free has already
        // cleared it.
        if (!initialized) {
            expect(ok == 0, "open succeeded before init");
            return;
        }
        if (wantGood) {
            expect(ok != 0, "open failed: " + path);
        } else {
            expect(ok == 0, "open succeeded on a bad file: " + path);
            expect(std::memcmp(&info, &before, sizeof info) == 0,
                   "failed open changed the record: " + path);
        }
        // The model follows the library's answer, not wantGood. A good file that fails to open is
        // reported once, and later checks then assume no track is open.
        open = ok != 0;
        length = open ? info.length : 0;
        if (open) {
            // Title and artist must each hold a terminator within their first 128 bytes.
            expect(std::memchr(info.title, 0, 128) && std::memchr(info.artist, 0, 128),
                   "record texts not terminated: " + path);
            expect(info.length >= 0 && info.sampleRate > 0 &&
                       (info.channels == 1 || info.channels == 2),
                   "record values: " + path);
        }
        // Right after an open, whether it succeeded or failed, the library must be stopped.
        expect(state() == 0, "state not 0 after open: " + path);
    }

    void step() {
        // Sixteen cases with uneven weights: open, play and spectrum each get 2 in 16, and cases 8
        // and 9 both end in a volume read.
        switch (pick(16)) {
        case 0:
        case 1:
            openOne();
            break;
        case 2:
        case 3: {
            ++calls["play"];
            const int16_t ok = vbmp3_play();
            expect((ok != 0) == (open && initialized), "play result " + std::to_string(ok));
            const int32_t s = state();
            // A track of one whole second or less may already have played to its end when the
            // state is read, so 0 is accepted then.
            if (ok)
                expect(s == 1 || (s == 0 && length <= 1), "state after play " + std::to_string(s));
            break;
        }
        case 4: {
            const int32_t before = state();
            ++calls["pause"];
            const int16_t ok = vbmp3_pause();
            const int32_t after = state();
            if (ok)
                expect(before == 1 && after == 2, "pause succeeded from " + std::to_string(before) +
                                                      " to " + std::to_string(after));
            else
                // Only a track that ended between the two calls may refuse from 1.
                expect(before != 1 || after == 0, "pause refused while playing");
            // From stopped or paused, pause must refuse and leave the state exactly as it was.
            if (before != 1)
                expect(after == before, "refused pause changed the state");
            break;
        }
        case 5: {
            const int32_t before = state();
            ++calls["restart"];
            const int16_t ok = vbmp3_restart();
            const int32_t after = state();
            // Restart must succeed exactly when the track was paused. After success the state is
            // 1, or 0 if the track has already reached its end.
            expect((ok != 0) == (before == 2), "restart result " + std::to_string(ok) +
                                                   " from state " + std::to_string(before));
            if (ok)
                expect(after == 1 || after == 0, "state after restart " + std::to_string(after));
            else
                expect(after == before, "refused restart changed the state");
            break;
        }
        case 6: {
            ++calls["stop"];
            const int16_t ok = vbmp3_stop();
            expect((ok != 0) == (open && initialized), "stop result " + std::to_string(ok));
            expect(state() == 0, "state after stop");
            break;
        }
        case 7: {
            const int32_t before = state();
            // Targets run from 5 below zero to 5 past the length, so out-of-range seeks are made
            // too. The state() call after the seek checks that the position stays within
            // 0..length.
            const int32_t target = std::uniform_int_distribution<int32_t>(-5, length + 5)(rng);
            ++calls["seek"];
            vbmp3_seek(target);
            const int32_t after = state();
            // A seek must not start a paused or stopped track. From playing, the track may reach
            // its end, so no state is demanded then.
            if (before == 2)
                expect(after == 2, "seek while paused changed the state");
            if (before == 0)
                expect(after == 0, "seek while stopped changed the state");
            break;
        }
        case 8: {
            // Half the time both channels get the same value. Values below 0 and above 100 are
            // expected to be clamped, as the model does.
            const int32_t l = std::uniform_int_distribution<int32_t>(-50, 150)(rng);
            const int32_t r = pick(2) ? l : std::uniform_int_distribution<int32_t>(-50, 150)(rng);
            ++calls["setVolume"];
            vbmp3_setVolume(l, r);
            // The model changes only while the library is initialized; otherwise the volume read
            // below is not checked.
            if (initialized) {
                volume[0] = std::clamp(l, 0, 100);
                volume[1] = std::clamp(r, 0, 100);
            }
            // Falls through so that every setVolume is read back at once.
            [[fallthrough]];
        }
        case 9: {
            int32_t l = -1, r = -1;
            ++calls["getVolume"];
            vbmp3_getVolume(&l, &r);
            if (initialized)
                expect(l == volume[0] && r == volume[1],
                       "volume " + std::to_string(l) + "," + std::to_string(r) + " after setting " +
                           std::to_string(volume[0]) + "," + std::to_string(volume[1]));
            break;
        }
        case 10:
        case 11: {
            // Both arrays start at -1, so any value the library leaves unwritten fails the range
            // check.
            std::array<int32_t, VBMP3_SPECTRUM_VALUES> a, b;
            a.fill(-1);
            b.fill(-1);
            const int32_t before = state();
            ++calls["getSpectrum"];
            vbmp3_getSpectrum(a.data(), b.data());
            const int32_t after = state();
            bool inRange = true, zero = true;
            for (size_t i = 0; i < a.size(); ++i) {
                inRange = inRange && a[i] >= 0 && a[i] <= 130 && b[i] >= 0 && b[i] <= 130;
                zero = zero && a[i] == 0 && b[i] == 0;
            }
            expect(inRange, "spectrum value outside 0..130");
            // A track playing at either state read may have fed the spectrum, so all zeros are
            // required only when neither read saw state 1.
            if (before != 1 && after != 1)
                expect(zero, "spectrum not zero while not playing");
            break;
        }
        case 12:
            ++calls["setFftWindow"];
            // Passes kinds from -1 to 5 with no check on the result; the call must only leave
            // every later invariant intact.
            vbmp3_setFftWindow(pick(7) - 1);
            break;
        case 13:
            ++calls["getVersion"];
            expect(vbmp3_getVersion() == 100, "version");
            break;
        case 14:
            ++calls["close"];
            vbmp3_close();
            // The model is cleared whether or not a track was open, since close must leave no
            // track in either case.
            open = false;
            length = 0;
            expect(state() == 0, "state after close");
            break;
        case 15:
            // A whole library cycle now and then; twice in a row must be harmless too.
            if (pick(8) != 0) {
                state();
                break;
            }
            ++calls["free"];
            vbmp3_free();
            initialized = false;
            open = false;
            length = 0;
            // One time in four, a second free checks that free on a freed library does nothing
            // harmful.
            if (pick(4) == 0) {
                ++calls["free"];
                vbmp3_free();
            }
            // With initialized now false, this expects state 0 and all-zero timing.
            state();
            ++calls["init"];
            initialized = vbmp3_init() != 0;
            expect(initialized, "init after free failed");
            // One time in four, init is called again while the library is already initialized, and
            // it must still succeed.
            if (pick(4) == 0) {
                ++calls["init"];
                expect(vbmp3_init() != 0, "second init failed");
            }
            volume[0] = volume[1] = -1; // the volume after a new init is the library's choice
            {
                int32_t l = -1, r = -1;
                ++calls["getVolume"];
                vbmp3_getVolume(&l, &r);
                expect(l >= 0 && l <= 100 && r >= 0 && r <= 100, "volume after init");
                volume[0] = l;
                volume[1] = r;
            }
            break;
        }
    }
};

} // namespace

// Options are read in name–value pairs. An unknown name is skipped together with its value, and a
// name left without a value at the end is ignored: "--seed 7 --seconds" runs with seed 7 for 60
// seconds.
int main(int argc, char** argv) {
    double seconds = 60;
    uint64_t seed = 1;
    std::string fixtures = ZEMPLAY_FIXTURE_DIR;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--seconds")
            seconds = std::atof(argv[i + 1]);
        else if (a == "--seed")
            seed = std::strtoull(argv[i + 1], nullptr, 10);
        else if (a == "--fixtures")
            fixtures = argv[i + 1];
    }
    // The last argument 0 keeps any driver already set in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    Soak soak(seed);
    // Fixtures with these names must fail to open; every other regular file in the folder must
    // open.
    const std::vector<std::string> badNames = {"text.mp3",    "random.mp3",
                                               "empty.mp3",   "truncated_header.wav",
                                               "hugetag.mp3", "corrupt_fmt.wav"};
    std::error_code ec;
    // The error_code overload leaves the loop empty instead of throwing when the folder is
    // missing, and the emptiness check below then reports it.
    for (const auto& e : std::filesystem::directory_iterator(fixtures, ec)) {
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file() || name.front() == '.')
            continue;
        const bool isBad = std::find(badNames.begin(), badNames.end(), name) != badNames.end();
        (isBad ? soak.bad : soak.good).push_back(e.path().string());
    }
    // Both lists must be non-empty for pick. Exit code 2 keeps setup failures apart from broken
    // invariants, which exit with 1.
    if (soak.good.empty() || soak.bad.empty()) {
        std::fprintf(stderr,
                     "soak: no fixtures in %s (run the test fixture step first: "
                     "ctest -R fixtures_generate)\n",
                     fixtures.c_str());
        return 2;
    }
    // Sorting makes the order of paths, and so the whole walk for a given seed, independent of
    // directory order.
    std::sort(soak.good.begin(), soak.good.end());
    std::sort(soak.bad.begin(), soak.bad.end());
    // Added after sorting: a missing file and the fixture folder itself, both of which must fail
    // to open.
    soak.bad.push_back(fixtures + "/no such file.mp3");
    soak.bad.push_back(fixtures);

    // Init is counted only after it succeeds; if it fails, the run stops with code 2 before any
    // step.
    soak.initialized = vbmp3_init() != 0;
    if (!soak.initialized) {
        std::fprintf(stderr, "soak: vbmp3_init failed\n");
        return 2;
    }
    ++soak.calls["init"];
    const long rssStart = residentKb();
    long rssPeak = rssStart;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    // A progress line about every 60 s. nextReport advances by fixed steps rather than from the
    // time the line is printed.
    auto nextReport = start + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        soak.step();
        // Mostly quick calls, with pauses long enough that tracks play on and end by
        // themselves.
        const int wait = soak.pick(100);
        // 3 steps in 100 sleep 300 to 1799 ms, 37 sleep 0 to 39 ms, and the other 60 go on at
        // once.
        if (wait >= 97)
            std::this_thread::sleep_for(std::chrono::milliseconds(300 + soak.pick(1500)));
        else if (wait >= 60)
            std::this_thread::sleep_for(std::chrono::milliseconds(soak.pick(40)));
        // The RSS is sampled after every step, so the peak reflects the whole run.
        rssPeak = std::max(rssPeak, residentKb());
        if (std::chrono::steady_clock::now() >= nextReport) {
            std::printf(
                "%4.0f s: %ld calls, RSS %ld kB, %ld broken\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                soak.total(), residentKb(), soak.broken);
            std::fflush(stdout);
            nextReport += std::chrono::seconds(60);
        }
    }
    // The end figure is read with no track open but the library still initialized.
    vbmp3_close();
    const long rssEnd = residentKb();
    vbmp3_free();

    std::printf("seed %llu, %.0f s, %ld calls:", static_cast<unsigned long long>(seed), seconds,
                soak.total());
    for (const auto& [name, count] : soak.calls)
        std::printf(" %s %ld", name.c_str(), count);
    std::printf("\nRSS start %ld kB, end %ld kB, peak %ld kB\n", rssStart, rssEnd, rssPeak);
    std::printf("invariants broken: %ld\n", soak.broken);
    // Exit code 0 when nothing broke, 1 otherwise; 2 has been kept for setup failures.
    return soak.broken == 0 ? 0 : 1;
}
