/*
 * Checks that TrackInfo converts to and from the fixed-size TrackInfo8 record. Texts fill 128
 * characters, NUL padding included, and a cut never splits a UTF-8 character. Bytes that are
 * invalid or have no terminator are read only as far as the field.
 */
#include "TrackInfo.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

TEST(TrackInfo, RecordRoundTripKeepsTextsAt128CharactersAndValues) {
    TrackInfo info;
    // "Ärger" is 6 UTF-8 bytes and the 123 NULs are padding; fromRecord must return all 128
    // characters.
    info.Title = QString::fromUtf8("Ärger") + QString(123, QChar(0));
    info.Text2 = QString(128, QChar(0));
    info.Value1 = 44100;
    info.Value2 = 2;
    info.Value3 = -1;
    info.Length = 2147483647;
    const TrackInfo8 record = info.toRecord();
    EXPECT_STREQ(record.Title, "Ärger");
    EXPECT_EQ(record.Title[127], '\0');

    const TrackInfo back = TrackInfo::fromRecord(record);
    EXPECT_EQ(back.Title, info.Title);
    EXPECT_EQ(back.Text2.size(), 128);
    EXPECT_EQ(back.Value1, 44100);
    EXPECT_EQ(back.Value2, 2);
    EXPECT_EQ(back.Value3, -1);
    EXPECT_EQ(back.Length, 2147483647);
}

TEST(TrackInfo, OverlongTextIsCutAtACharacterBoundary) {
    TrackInfo info;
    info.Title = QString(128, QChar(0x6771)); // three UTF-8 bytes each: 384 bytes
    const TrackInfo8 record = info.toRecord();
    // 128 characters of three bytes each would take 384 bytes, and 43 of them would need 129
    // bytes, so only 42 fit.
    EXPECT_EQ(std::strlen(record.Title), 126u); // 42 whole characters, then padding
    const TrackInfo back = TrackInfo::fromRecord(record);
    EXPECT_EQ(back.Title.left(42), QString(42, QChar(0x6771)));
    EXPECT_EQ(back.Title.mid(42), QString(128 - 42, QChar(0)));
}

// The field's 128 bytes bound the read: each 0xff byte becomes one U+FFFD, and the unterminated
// 'a' run gives exactly 128 characters.
TEST(TrackInfo, InvalidAndUnterminatedBytesReadSafely) {
    TrackInfo8 record{};
    std::memset(record.Title, '\xff', sizeof record.Title);
    std::memset(record.Text2, 'a', sizeof record.Text2);
    const TrackInfo info = TrackInfo::fromRecord(record);
    EXPECT_EQ(info.Title.size(), 128);
    EXPECT_EQ(info.Title.count(QChar(0xFFFD)), 128);
    EXPECT_EQ(info.Text2, QString(128, u'a'));
}

} // namespace
