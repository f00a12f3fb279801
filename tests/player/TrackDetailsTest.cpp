// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrackDetails.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// A title of "Ärger" plus 123 NUL characters is written as its 6 UTF-8 bytes followed by zeros, so
// a C-string read stops at "Ärger", but fromRecord reads the whole field back, trailing NULs
// included, and returns all 128 characters. An artist made only of NULs also comes back as 128
// characters. The numbers, including -1 and the largest int32, pass through unchanged.
TEST(TrackDetails, RecordRoundTripKeepsTextsAt128CharactersAndValues) {
    TrackDetails info;
    info.title = QString::fromUtf8("Ärger") + QString(123, QChar(0));
    info.artist = QString(128, QChar(0));
    info.sampleRate = 44100;
    info.channels = 2;
    info.bitrate = -1;
    info.length = 2147483647;
    const TrackInfo8 record = info.toRecord();
    EXPECT_STREQ(record.title, "Ärger");
    EXPECT_EQ(record.title[127], '\0');

    const TrackDetails back = TrackDetails::fromRecord(record);
    EXPECT_EQ(back.title, info.title);
    EXPECT_EQ(back.artist.size(), 128);
    EXPECT_EQ(back.sampleRate, 44100);
    EXPECT_EQ(back.channels, 2);
    EXPECT_EQ(back.bitrate, -1);
    EXPECT_EQ(back.length, 2147483647);
}

TEST(TrackDetails, OverlongTextIsCutAtACharacterBoundary) {
    TrackDetails info;
    // The record holds 128 bytes per text, so this title cannot fit.
    info.title = QString(128, QChar(0x6771)); // three UTF-8 bytes each: 384 bytes
    const TrackInfo8 record = info.toRecord();
    // A 43rd character would need bytes 126 to 128, one past the field, so the cut stops at 126
    // bytes instead of splitting a character.
    EXPECT_EQ(std::strlen(record.title), 126u); // 42 whole characters, then padding
    const TrackDetails back = TrackDetails::fromRecord(record);
    EXPECT_EQ(back.title.left(42), QString(42, QChar(0x6771)));
    EXPECT_EQ(back.title.mid(42), QString(128 - 42, QChar(0)));
}

// Each of the 128 invalid 0xff bytes becomes one U+FFFD. The all-'a' artist has no terminating
// NUL, and reading stops at the field's 128 bytes.
TEST(TrackDetails, InvalidAndUnterminatedBytesReadSafely) {
    TrackInfo8 record{};
    std::memset(record.title, '\xff', sizeof record.title);
    std::memset(record.artist, 'a', sizeof record.artist);
    const TrackDetails info = TrackDetails::fromRecord(record);
    EXPECT_EQ(info.title.size(), 128);
    EXPECT_EQ(info.title.count(QChar(0xFFFD)), 128);
    EXPECT_EQ(info.artist, QString(128, u'a'));
}

} // namespace
