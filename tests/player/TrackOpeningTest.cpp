// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlayerFixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <string>

namespace {

// The shown title is the library's text up to its first NUL. If that is empty, or is exactly
// "WAVE_FORMAT_PCM" (same case, whole string), the part of the path after the last '/' or '\' is
// shown instead. A path ending in a separator therefore shows an empty title.
TEST(TrackOpening, TitleIsTheTracksOrTheFileName) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string title; // bytes as the library writes them
        QString path;
        QString shown;
    } table[] = {
        {"title", "Song", "/music/a.mp3", "Song"},
        {"placeholder", "WAVE_FORMAT_PCM", "/music/a.wav", "a.wav"},
        {"placeholder other case", "wave_format_pcm", "/music/a.wav", "wave_format_pcm"},
        {"placeholder prefix", "WAVE_FORMAT_PCMX", "/music/a.wav", "WAVE_FORMAT_PCMX"},
        {"empty", "", "/music/a.mp3", "a.mp3"},
        {"first byte NUL", "\0Hidden"s, "/music/a.mp3", "a.mp3"},
        {"cut at NUL", "Song\0rest"s, "/music/a.mp3", "Song"},
        {"full 128 bytes", std::string(128, 'x'), "/music/a.mp3", QString(128, u'x')},
        {"backslashes", "", "C:\\music\\dir\\b.mp3", "b.mp3"},
        {"mixed separators", "", "C:\\music/dir\\sub/c.mp3", "c.mp3"},
        {"no separator", "", "plain.mp3", "plain.mp3"},
        {"ends in a separator", "", "/music/dir/", ""},
        {"non-ASCII title", "Ça ira — 東京", "/music/a.mp3", QString::fromUtf8("Ça ira — 東京")},
        {"non-ASCII name", "", QString::fromUtf8("/müsik/Ärger ♪.mp3"),
         QString::fromUtf8("Ärger ♪.mp3")},
        {"invalid bytes", "\xff\xfeok", "/music/a.mp3", QString::fromUtf8("\uFFFD\uFFFDok")},
        {"64 two-byte characters",
         [] {
             // 64 copies of the two-byte "é" fill the 128-byte field exactly, with no room for a
             // NUL, and must still decode to 64 characters.
             std::string s;
             for (int i = 0; i < 64; ++i)
                 s += "é";
             return s;
         }(),
         "/music/a.mp3", QString(64, QChar(0xE9))},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        PlayerFixture p;
        QSignalSpy shown(&p.player, &Player::titleChanged);
        // The fake writes these bytes into the record as the title when open is called.
        p.fake.openTitle = c.title;
        p.open(c.path);
        EXPECT_EQ(p.player.title(), c.shown);
        EXPECT_FALSE(p.player.titleShowsFailure());
        // Each successful open emits titleChanged exactly once, with the text the title now shows.
        ASSERT_EQ(shown.count(), 1);
        EXPECT_EQ(shown.at(0).at(0).toString(), c.shown);
    }
}

// Here open returns 0 after a good track has played. The old track is closed first, play is never
// called, and the failure text and path are stored and reported.
TEST(TrackOpening, RefusedFileShowsTheFailureAndLeavesNoTrackOpen) {
    PlayerFixture p;
    p.open(QStringLiteral("/music/good.mp3"));
    p.tick(30);
    p.fake.result("open", 0);
    p.fake.openFailure = "not a sound file: a JPEG image";
    QSignalSpy transport(&p.player, &Player::transportEnabledChanged);
    QSignalSpy refused(&p.player, &Player::openFailed);
    p.player.openFile(QStringLiteral("/music/bad.mp3"));
    EXPECT_EQ(p.changes(), "close open(/music/bad.mp3)");
    EXPECT_EQ(p.player.title(), "(Sorry, I can't play.)");
    EXPECT_EQ(p.player.openFailure(), "not a sound file: a JPEG image");
    ASSERT_EQ(refused.count(), 1);
    // openFailed carries the path as a byte array and the library's reason as a string.
    EXPECT_EQ(refused.at(0).at(0).toByteArray(), "/music/bad.mp3");
    EXPECT_EQ(refused.at(0).at(1).toString(), "not a sound file: a JPEG image");
    EXPECT_TRUE(p.player.titleShowsFailure());
    EXPECT_EQ(p.player.fileName(), "/music/bad.mp3");
    EXPECT_FALSE(p.player.trackOpen());
    EXPECT_FALSE(p.player.polling());
    EXPECT_FALSE(p.player.seekEnabled());
    EXPECT_EQ(transport.count(), 1);
    EXPECT_FALSE(transport.at(0).at(0).toBool());

    // No track is open now: the next open closes nothing.
    p.fake.result("open", 1);
    p.fake.clear();
    p.player.openFile(QStringLiteral("/music/good.mp3"));
    EXPECT_EQ(p.changes(), "open(/music/good.mp3) play");
    EXPECT_FALSE(p.player.titleShowsFailure());
    EXPECT_EQ(p.player.openFailure(), "");
    EXPECT_EQ(refused.count(), 1);
}

// The path goes to the library as UTF-8. fileName() then reports what the library left in the
// buffer after the call, not the text that was passed, and this holds even when the open fails.
TEST(TrackOpening, PathCrossesAsUtf8AndIsReadBackAfterTheCall) {
    PlayerFixture p;
    p.fake.openPathBack = "/music/short.mp3";
    p.fake.result("open", 0); // read back even when the open fails
    p.player.openFile(QString::fromUtf8("/müsik/lång name.mp3"));
    EXPECT_EQ(p.fake.calls.at(0).text, "/müsik/lång name.mp3");
    EXPECT_EQ(p.player.fileName(), "/music/short.mp3");
}

TEST(TrackOpening, LibrarySeesThePreviousRecordWhichIsReadBackEvenOnFailure) {
    PlayerFixture p;
    p.fake.openTitle = "First";
    p.open(QStringLiteral("/music/a.mp3"), 300);
    // The record handed to open still holds the previous track's title and length. The fake checks
    // them and then changes the length.
    p.fake.openFill = [](char*, TrackInfo8* info) {
        EXPECT_STREQ(info->title, "First");
        EXPECT_EQ(info->length, 300);
        info->length = 77;
    };
    p.fake.result("open", 0);
    p.player.openFile(QStringLiteral("/music/b.mp3"));
    // The record is read back after a failed open as well. Its title comes back as the full 128
    // characters because the NUL padding is read too.
    EXPECT_EQ(p.player.track().length, 77);
    EXPECT_EQ(p.player.track().title.size(), 128);
}

// Opening over a playing track closes it, opens and plays the new one, resets the bar to 0, and
// sets its maximum to the new length.
TEST(TrackOpening, NewTrackWhilePlayingClosesTheOldOneAndStartsFromZero) {
    PlayerFixture p;
    p.open(QStringLiteral("/music/a.mp3"), 300);
    p.tick(120);
    p.fake.clear();
    p.fake.openLength = 90;
    p.player.openFile(QStringLiteral("/music/b.mp3"));
    EXPECT_EQ(p.changes(), "close open(/music/b.mp3) play");
    EXPECT_EQ(p.player.seekValue(), 0);
    EXPECT_EQ(p.player.seekMaximum(), 90);
    EXPECT_TRUE(p.player.polling());
}

} // namespace
