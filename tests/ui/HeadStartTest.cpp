// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "HeadStart.h"
#include "HeadStartDecoder.h"
#include "SavedLoudness.h"
#include "StartDefaults.h"
#include "WindowFixture.h"

#include <QLineEdit>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

struct Outcome {
    std::string calls;
    QString title;
    bool timer = false;
    QString failure;
};

void startAhead(HeadStartDecoder& decoder, const std::string& line) {
    ::startAhead(decoder, line, kLibraryStart, kVolumeMaximum);
}

Outcome startPlain(const QByteArray& line, const std::function<void(FakeDecoder&)>& setUp) {
    WindowFixture s;
    setUp(s.fake);
    s.w->start(line);
    return {s.fake.trace(), s.player().title(), s.player().polling(), s.player().openFailure()};
}

// The program's own start: the library called ahead, then the window over what waits.
Outcome startAheadThenWindow(const QByteArray& line, const std::function<void(FakeDecoder&)>& setUp,
                             std::string& callsAhead, size_t& leftWaiting) {
    FakeDecoder library;
    setUp(library);
    HeadStartDecoder decoder(library);
    startAhead(decoder, line.toStdString());
    callsAhead = library.trace();
    WindowFixture s(&decoder);
    s.w->start(line);
    leftWaiting = decoder.waiting();
    return {library.trace(), s.player().title(), s.player().polling(), s.player().openFailure()};
}

TEST(HeadStart, TheLibraryGetsTheWindowsOwnCallsOnceAndTheWindowTheirResults) {
    const auto none = [](FakeDecoder&) {};
    const struct {
        const char* name;
        QByteArray line;
        std::function<void(FakeDecoder&)> setUp;
        const char* ahead;
    } table[] = {
        {"plays", "/music/a b.mp3",
         [](FakeDecoder& f) {
             f.openTitle = "Song";
             f.openLength = 90;
         },
         "init setFftWindow(3) getVolume open(/music/a b.mp3) getState play"},
        // The reason is the library's for the open made ahead.
        {"open fails", "/music/bad.mp3",
         [](FakeDecoder& f) {
             f.result("open", 0);
             f.openFailure = "damaged FLAC file";
         },
         "init setFftWindow(3) getVolume open(/music/bad.mp3)"},
        {"play fails", "/music/a.mp3", [](FakeDecoder& f) { f.result("play", 0); },
         "init setFftWindow(3) getVolume open(/music/a.mp3) getState play"},
        // The slider would send this volume back before the file opens.
        {"other volume", "/music/a.mp3", [](FakeDecoder& f) { f.volume = 40; },
         "init setFftWindow(3) getVolume"},
        // The launcher makes it absolute first; anything else is left to the window.
        {"volume the bar cannot show", "/music/a.mp3", [](FakeDecoder& f) { f.volume = 101; },
         "init setFftWindow(3) getVolume open(/music/a.mp3) getState play"},
        // Names are bytes: the window passes them on as the head start did.
        {"not UTF-8", "/m/\xff\xfe.mp3", none,
         "init setFftWindow(3) getVolume open(/m/\xff\xfe.mp3) getState play"},
        {"overlong and surrogate", "/m/\xc0\xaf\xed\xa0\x80.mp3", none,
         "init setFftWindow(3) getVolume open(/m/\xc0\xaf\xed\xa0\x80.mp3) getState play"},
        // The launcher makes it absolute first; anything else is left to the window.
        {"relative path", "a.mp3", none, ""},
        {"no file", QByteArray(), none, ""},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        const Outcome plain = startPlain(row.line, row.setUp);
        std::string ahead;
        size_t waiting = 99;
        const Outcome early = startAheadThenWindow(row.line, row.setUp, ahead, waiting);
        EXPECT_EQ(ahead, row.ahead);
        EXPECT_EQ(early.calls, plain.calls);
        EXPECT_EQ(waiting, 0u);
        EXPECT_EQ(early.title, plain.title);
        EXPECT_EQ(early.timer, plain.timer);
        EXPECT_EQ(early.failure, plain.failure);
    }
}

TEST(HeadStart, ADifferentCallUndoesWhatWaitsLatestFirst) {
    FakeDecoder library;
    HeadStartDecoder decoder(library);
    startAhead(decoder, "/music/a.mp3");
    library.clear();
    WindowFixture s(&decoder);
    s.w->start(QByteArray("/music/b.mp3"));
    EXPECT_EQ(library.trace(), "stop close open(/music/b.mp3) getState play getTiming");
    EXPECT_EQ(library.state, 1);
    EXPECT_EQ(decoder.waiting(), 0u);

    FakeDecoder other;
    HeadStartDecoder early(other);
    startAhead(early, "/music/a.mp3");
    other.clear();
    early.getVersion();
    EXPECT_EQ(other.trace(), "stop close setFftWindow(3) free getVersion");
}

// Loudness saved on: the gain is set before the file opens, so the first sample has it; the
// window's own setting of it later changes nothing.
TEST(HeadStart, SavedPlaybackOptionsAreSetBeforeTheTrackOpens) {
    FakeDecoder library;
    HeadStartDecoder decoder(library);
    ::startAhead(decoder, "/music/a.mp3", kLibraryStart, kVolumeMaximum, VBMP3_OPTION_TRACK_GAIN);
    EXPECT_EQ(library.trace(),
              "init setFftWindow(3) getVolume setPlaybackOptions(2) open(/music/a.mp3) getState "
              "play");
}

// What the launcher reads of the settings file, as the window reads it.
TEST(HeadStart, LoudnessIsReadFromTheSettingsAsTheWindowReadsThem) {
    const struct {
        const char* text;
        bool on;
    } table[] = {
        {"", false},
        {"[Setting]\nLoudness=true\n", true},
        {"[Setting]\nDirectory=/m\nLoudness = true\r\n", true},
        {"[Setting]\nLoudness=false\n", false},
        {"[Setting]\nLoudness=0\n", false},
        {"[Setting]\nLoudness=1\n", true},
        {"[Setting]\nLoudness=TRUE\n", true},
        {"[Setting]\nLoudness=\n", false},
        {"[Other]\nLoudness=true\n", false},
        {"[Setting]\nLoudness=true\n[Other]\nLoudness=false\n", true},
        {"; comment\n[Setting]\nLoudness=true", true},
        // Not a settings file: the window sets it aside and starts with Loudness off.
        {"[Setting]\nLoudness=true\njunk line\n", false},
        {"[Setting]\nLoudness=true\n=x\n", false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(loudnessInSettings(row.text), row.on);
    }
    std::string large = "[Setting]\nLoudness=true\n";
    large += "; " + std::string(64 * 1024, 'x') + "\n";
    EXPECT_FALSE(loudnessInSettings(large));
    EXPECT_FALSE(loudnessInSettings(std::string("[Setting]\nLoudness=true\n\0", 25)));
}

// One command line for the head start and the window, from argv as given: nothing is taken out
// as a toolkit option, and a relative path names a file in the folder the program started in.
TEST(HeadStart, CommandLineIsTheArgumentsJoinedAndMadeAbsolute) {
    const struct {
        std::vector<std::string> arguments;
        const char* line;
    } table[] = {
        {{}, ""},
        {{"/music/a.mp3"}, "/music/a.mp3"},
        {{"/music/a", "b.mp3"}, "/music/a b.mp3"},
        {{"-reverse"}, "/start/-reverse"},
        {{"song.mp3"}, "/start/song.mp3"},
        {{"sub/song.mp3"}, "/start/sub/song.mp3"},
        {{"\"/music/a b.mp3\""}, "/start/\"/music/a b.mp3\""},
    };
    for (const auto& row : table) {
        std::vector<std::string> storage = {"zemplay"};
        storage.insert(storage.end(), row.arguments.begin(), row.arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : storage)
            argv.push_back(argument.data());
        EXPECT_EQ(commandLineOf(int(argv.size()), argv.data(), "/start"), row.line);
    }
    char program[] = "zemplay";
    char relative[] = "a.mp3";
    char* argv[] = {program, relative};
    EXPECT_EQ(commandLineOf(2, argv, "/"), "/a.mp3");
    EXPECT_EQ(commandLineOf(2, argv, ""), "a.mp3"); // no start folder known: left as it is
}

} // namespace
