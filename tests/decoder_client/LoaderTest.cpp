// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "LibraryDecoder.h"
#include "OpenFailure.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

namespace {

// Probes a library without loading it: with RTLD_NOLOAD, dlopen returns null unless the file is
// already mapped, so "(not loaded)" shows that the loader has let go of it.
std::string lastCall(const char* library) {
    void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return "(not loaded)";
    // stub_lastCall is looked up by name, so a library that lacks it reports "(no log)" instead of
    // failing.
    auto last = reinterpret_cast<const char* (*)()>(dlsym(handle, "stub_lastCall"));
    std::string call = last ? last() : "(no log)";
    // This releases the reference that the NOLOAD dlopen added, so the probe itself never keeps a
    // library mapped.
    dlclose(handle);
    return call;
}

} // namespace

// Each case runs one operation and then reads the stub's log. A pointer bound to the wrong symbol,
// or arguments passed on wrongly, shows up as a different log line. The stub's distinct return
// values (11, 21 to 24, and so on) catch swapped bindings as well.
TEST(Loader, EveryOperationReachesItsOwnFunction) {
    LibraryDecoder decoder({STUB_WHOLE});
    // 7 is what the stub's vbmp3_init returns, so this proves that init reached the library rather
    // than being answered by the loader.
    ASSERT_EQ(decoder.init(), 7);
    ASSERT_TRUE(decoder.loaded());
    char path[] = "/music/a.mp3";
    TrackInfo8 info{};
    int32_t a = 0, b = 0, specA[256] = {}, specB[256] = {};
    struct Case {
        const char* call;
        std::function<void()> run;
    } cases[] = {
        {"open /music/a.mp3",
         [&] {
             EXPECT_EQ(decoder.open(path, &info), 11);
             EXPECT_EQ(info.length, 55);
         }},
        {"play", [&] { EXPECT_EQ(decoder.play(), 21); }},
        {"stop", [&] { EXPECT_EQ(decoder.stop(), 22); }},
        {"pause", [&] { EXPECT_EQ(decoder.pause(), 23); }},
        {"restart", [&] { EXPECT_EQ(decoder.restart(), 24); }},
        {"getState",
         [&] {
             EXPECT_EQ(decoder.getState(&a), 2);
             EXPECT_EQ(a, 33);
         }},
        {"seek 17", [&] { decoder.seek(17); }},
        {"setVolume 3 4", [&] { decoder.setVolume(3, 4); }},
        {"getVolume",
         [&] {
             decoder.getVolume(&a, &b);
             EXPECT_EQ(a, 12);
             EXPECT_EQ(b, 34);
         }},
        {"getSpectrum",
         [&] {
             decoder.getSpectrum(specA, specB);
             EXPECT_EQ(specA[255], 9);
             EXPECT_EQ(specB[0], 8);
         }},
        {"setFftWindow 3", [&] { decoder.setFftWindow(3); }},
        {"getVersion", [&] { EXPECT_EQ(decoder.getVersion(), 142); }},
        {"getTiming",
         [&] {
             int64_t heard = 0, length = 0;
             EXPECT_EQ(decoder.getTiming(&heard, &length, &a), 1);
             EXPECT_EQ(heard, 66150);
             EXPECT_EQ(length, 5000000000LL);
             EXPECT_EQ(a, 44100);
         }},
        {"getOpenFailure",
         [&] {
             // openFailureOf reads the reason that the stub writes.
             EXPECT_EQ(openFailureOf(decoder), "not a sound file: a JPEG image");
             // Cut to the buffer, the whole length returned.
             char cut[4] = {'x', 'x', 'x', 'x'};
             // The stub returns snprintf's count of the whole text, "not a sound file: a JPEG
             // image", which is 30 characters. Into 4 bytes it writes only 3 characters and a
             // terminator, which gives "not".
             EXPECT_EQ(decoder.getOpenFailure(cut, 4), 30);
             EXPECT_STREQ(cut, "not");
         }},
        {"close", [&] { decoder.close(); }},
        {"free", [&] { decoder.free(); }},
    };
    // The log is read straight after each call, so it holds that call and no earlier one.
    for (const Case& c : cases) {
        c.run();
        EXPECT_EQ(lastCall(STUB_WHOLE), c.call);
    }
}

// None of these setups binds a library: a path that doesn't exist, a stub missing
// vbmp3_getVersion, a stub missing vbmp3_getTiming, a folder, and an empty candidate list. Every
// call must then return 0 and zero its outputs.
TEST(Loader, MissingLibraryOrFunctionLeavesEveryCallHarmless) {
    const std::vector<std::vector<std::string>> setups = {
        {"/nonexistent/libvbmp3.so"},
        {STUB_PARTIAL},
        {STUB_UNTIMED},
        {std::filesystem::temp_directory_path().string()},
        {},
    };
    for (const auto& candidates : setups) {
        SCOPED_TRACE(candidates.empty() ? "none" : candidates.front());
        LibraryDecoder decoder(candidates);
        EXPECT_EQ(decoder.init(), 0);
        EXPECT_FALSE(decoder.loaded());
        char path[] = "/music/a.mp3";
        TrackInfo8 info{};
        EXPECT_EQ(decoder.open(path, &info), 0);
        EXPECT_EQ(info.length, 0);
        EXPECT_EQ(decoder.play(), 0);
        EXPECT_EQ(decoder.stop(), 0);
        EXPECT_EQ(decoder.pause(), 0);
        EXPECT_EQ(decoder.restart(), 0);
        // The outputs start nonzero (99, 5, 9) so that the checks prove the decoder writes zeros
        // instead of leaving them untouched.
        int32_t a = 99, b = 99, specA[256], specB[256];
        std::fill_n(specA, 256, 5);
        std::fill_n(specB, 256, 5);
        EXPECT_EQ(decoder.getState(&a), 0);
        EXPECT_EQ(a, 0);
        decoder.getVolume(&a, &b);
        EXPECT_EQ(a + b, 0);
        decoder.getSpectrum(specA, specB);
        EXPECT_TRUE(std::all_of(specA, specA + 256, [](int32_t v) { return v == 0; }));
        EXPECT_TRUE(std::all_of(specB, specB + 256, [](int32_t v) { return v == 0; }));
        EXPECT_EQ(decoder.getVersion(), 0);
        int64_t heard = 9, length = 9;
        a = 9;
        EXPECT_EQ(decoder.getTiming(&heard, &length, &a), 0);
        EXPECT_EQ(heard + length + a, 0);
        // The buffer starts as "x", so the empty result below shows that a terminator was written.
        char reason[8] = "x";
        EXPECT_EQ(decoder.getOpenFailure(reason, sizeof reason), 0);
        EXPECT_STREQ(reason, "");
        decoder.seek(3);
        decoder.setVolume(1, 1);
        decoder.setFftWindow(3);
        decoder.close();
        decoder.free();
    }
    // The incomplete library was never started.
    EXPECT_EQ(lastCall(STUB_PARTIAL), "(not loaded)");
    EXPECT_EQ(lastCall(STUB_UNTIMED), "(not loaded)");
}

// A library from before the refusal's reason plays all the same; its refusals just say nothing.
TEST(Loader, AnOlderLibraryWithoutTheReasonLoadsAndGivesAnEmptyOne) {
    // This library loads and plays even though the reason call gives 0 and an empty text.
    LibraryDecoder decoder({STUB_UNREASONED});
    EXPECT_EQ(decoder.init(), 7);
    EXPECT_TRUE(decoder.loaded());
    char reason[8] = "x";
    EXPECT_EQ(decoder.getOpenFailure(reason, sizeof reason), 0);
    EXPECT_STREQ(reason, "");
    EXPECT_EQ(openFailureOf(decoder), "");
    EXPECT_EQ(decoder.play(), 21);
}

// The candidates are a missing file, a stub without vbmp3_getVersion, a stub reporting version
// 200, and finally the whole stub. Only the last one passes, which init's 7 and the version 142
// confirm.
TEST(Loader, TriesCandidatesInOrderPastIncompleteOnes) {
    LibraryDecoder decoder(
        {"/nonexistent/libvbmp3.so", STUB_PARTIAL, STUB_OTHER_VERSION, STUB_WHOLE});
    EXPECT_EQ(decoder.init(), 7);
    EXPECT_EQ(decoder.getVersion(), 142);
    // The errors from the earlier candidates are dropped once a later candidate is accepted.
    EXPECT_TRUE(decoder.loadError().empty());
    // The rejected version-200 library was closed again and not kept mapped.
    EXPECT_EQ(lastCall(STUB_OTHER_VERSION), "(not loaded)");
}

TEST(Loader, RefusesALibraryOfAnotherInterfaceVersionUncalled) {
    // Held open here as well, so that what the loader called stays readable after it lets go.
    void* held = dlopen(STUB_OTHER_VERSION, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(held, nullptr);
    {
        LibraryDecoder decoder({STUB_OTHER_VERSION});
        EXPECT_EQ(decoder.init(), 0);
        EXPECT_FALSE(decoder.loaded());
        // The accepted range is 100 to 199. The stub built for this test reports 200, and the
        // message starts with the file's path.
        EXPECT_EQ(decoder.loadError(), std::string(STUB_OTHER_VERSION) +
                                           ": interface version 200, 100 to 199 is needed");
        EXPECT_EQ(decoder.getVersion(), 0);
        char path[] = "/music/a.mp3";
        TrackInfo8 info{};
        EXPECT_EQ(decoder.open(path, &info), 0);
        // The last logged call is the version query, so neither init nor open was passed on to the
        // refused library.
        EXPECT_EQ(lastCall(STUB_OTHER_VERSION), "getVersion");
    }
    // Dropping the test's own reference unmaps the file, since the loader already closed its
    // handle.
    dlclose(held);
    // The loader's own handle was closed when it refused the library.
    EXPECT_EQ(lastCall(STUB_OTHER_VERSION), "(not loaded)");
}

// Each expected error is a prefix of the real one; starts_with leaves room for whatever detail
// follows, such as the dynamic linker's text for a missing file.
TEST(Loader, SaysWhyNothingWasLoadedNamingTheFile) {
    const struct {
        std::vector<std::string> candidates;
        std::string error;
    } cases[] = {
        {{STUB_PARTIAL}, std::string(STUB_PARTIAL) + ": no vbmp3_getVersion"},
        {{STUB_UNTIMED}, std::string(STUB_UNTIMED) + ": no vbmp3_getTiming"},
        // One that is there but unusable says more than the places it is missing from.
        {{"/nonexistent/libvbmp3.so", STUB_PARTIAL, "libvbmp3-nonexistent.so"},
         std::string(STUB_PARTIAL) + ": no vbmp3_getVersion"},
        {{"/nonexistent/libvbmp3.so"}, "/nonexistent/libvbmp3.so"},
    };
    for (const auto& c : cases) {
        LibraryDecoder decoder(c.candidates);
        EXPECT_EQ(decoder.init(), 0);
        // On failure, the full message is printed so that a mismatch can be read.
        EXPECT_TRUE(decoder.loadError().starts_with(c.error)) << decoder.loadError();
    }
}

// The default search order is the executable's folder, then the private library folder relative to
// the binary folder (normalized so that ".." parts collapse), then the bare name left to the
// dynamic linker's own search.
TEST(Loader, FindsTheRealLibraryBesideTheExecutable) {
    const auto candidates = LibraryDecoder::defaultCandidates();
    ASSERT_EQ(candidates.size(), 3u);
    const auto exeDir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    EXPECT_EQ(candidates[0], (exeDir / "libvbmp3.so").string());
    EXPECT_EQ(candidates[1],
              (exeDir / ZEMPLAY_PRIVATE_LIBDIR_FROM_BINDIR / "libvbmp3.so").lexically_normal());
    EXPECT_EQ(candidates[2], "libvbmp3.so");

    // SDL's dummy audio driver lets the real library initialize on a machine without a sound
    // device.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    LibraryDecoder decoder;
    ASSERT_NE(decoder.init(), 0);
    // 100 is the real library's interface version, and 100/100 is its starting volume.
    EXPECT_EQ(decoder.getVersion(), 100);
    int32_t left = 0, right = 0;
    decoder.getVolume(&left, &right);
    EXPECT_EQ(left, 100);
    EXPECT_EQ(right, 100);
    decoder.free();
}
