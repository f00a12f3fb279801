// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later

// MP4 files as old QuickTime writers made them, and text longer than the record.
#include "SourceTestSupport.h"
#include "TrackRecord.h"
#include "input/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string writeTemp(const std::string& name, const Bytes& bytes) {
    const std::string path =
        testing::TempDir() + "zemplay_mp4_" + std::to_string(getpid()) + "_" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// The file without its first `count` top-level boxes, its chunk offsets moved to match.
Bytes withoutLeadingBoxes(Bytes mp4, int count) {
    size_t removed = 0;
    for (int i = 0; i < count; ++i)
        removed += be32(&mp4[removed]);
    mp4.erase(mp4.begin(), mp4.begin() + std::ptrdiff_t(removed));
    const char* table = "stco";
    const auto at = std::search(mp4.begin(), mp4.end(), table, table + 4);
    EXPECT_NE(at, mp4.end()) << "a chunk offset table";
    if (at == mp4.end())
        return mp4;
    const size_t entries = be32(&*(at + 8));
    for (size_t i = 0; i < entries; ++i) {
        uint8_t* entry = &*(at + 12) + 4 * i;
        putBe32(entry, be32(entry) - uint32_t(removed));
    }
    return mp4;
}

TEST(Mp4Files, WithoutAnFtypBoxTheyOpenAsOldQuickTimeFilesStart) {
    auto reference = openFixture("sine_s16_stereo.wav");
    ASSERT_TRUE(reference);
    const std::vector<float> source = readAll(*reference);
    const Bytes plain = contentsOf(fixture("sine_alac.m4a")); // ftyp, free, mdat, moov
    const Bytes moovFirst = contentsOf(fixture("sine_alac_faststart.m4a")); // ftyp, moov, ...
    ASSERT_EQ(std::string(plain.begin() + 4, plain.begin() + 8), "ftyp");
    Bytes wideFirst = plain; // ftyp turned into a wide and a free box of the same size
    const uint32_t ftypBytes = be32(plain.data());
    std::memcpy(&wideFirst[0], "\0\0\0\x08wide", 8);
    putBe32(&wideFirst[8], ftypBytes - 8);
    std::memcpy(&wideFirst[12], "free", 4);
    struct Case {
        const char* first;
        Bytes file;
    };
    const Case cases[] = {
        {"moov", withoutLeadingBoxes(moovFirst, 1)},
        {"free", withoutLeadingBoxes(plain, 1)},
        {"mdat", withoutLeadingBoxes(plain, 2)},
        {"wide", wideFirst},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        ASSERT_EQ(std::string(c.file.begin() + 4, c.file.begin() + 8), c.first);
        const std::string path = writeTemp("no_ftyp.m4a", c.file);
        auto src = vbmp3::openSource(path.c_str());
        fs::remove(path);
        ASSERT_TRUE(src);
        EXPECT_EQ(src->meta().frames, 88200);
        EXPECT_EQ(src->meta().title, "Alac Title");
        EXPECT_TRUE(readAll(*src) == source);
    }

    // Still only MP4: other bytes behind such a box are refused.
    Bytes notMp4(4096, 0x42);
    std::memcpy(notMp4.data(), "\0\0\0\x10moov", 8);
    const std::string path = writeTemp("not.m4a", notMp4);
    EXPECT_FALSE(vbmp3::openSource(path.c_str()));
    fs::remove(path);
}

// 600 × "é" is cut before a character, never inside one, and stays UTF-8 (never read as
// Latin-1), in the reader and in the library's 128-byte record.
TEST(Mp4Files, LongMultibyteTextIsCutAtACharacter) {
    auto src = openFixture("long_title.m4a");
    ASSERT_TRUE(src);
    const std::string& title = src->meta().title;
    const std::string& artist = src->meta().artist;
    EXPECT_TRUE(vbmp3::isValidUtf8(title));
    EXPECT_TRUE(vbmp3::isValidUtf8(artist));
    EXPECT_GE(title.size(), 1000u);
    std::string accents;
    while (accents.size() < title.size())
        accents += "é";
    EXPECT_EQ(title, accents);
    EXPECT_EQ(artist.substr(0, 3), "aé");

    TrackInfo8 record{};
    vbmp3::fillTrackInfo(src->meta(), record);
    for (const std::string_view field :
         {std::string_view(record.title), std::string_view(record.artist)}) {
        EXPECT_TRUE(vbmp3::isValidUtf8(field));
        EXPECT_GE(field.size(), 125u);
    }
}

TEST(TagText, CutsAndInvalidBytes) {
    struct Case {
        std::string in;
        std::string cut;  // withoutCutCharacter
        std::string utf8; // utf8TagText
    };
    const Case cases[] = {
        {"abc", "abc", "abc"},
        {"ab\xc3", "ab", "ab\xef\xbf\xbd"},
        {"ab\xc3\xa9", "ab\xc3\xa9", "ab\xc3\xa9"},
        {"a\xe2\x99", "a", "a\xef\xbf\xbd\xef\xbf\xbd"},
        {"a\xf0\x9f\x8e", "a", "a\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"a\xf0\x9f\x8e\xb5", "a\xf0\x9f\x8e\xb5", "a\xf0\x9f\x8e\xb5"},
        {"caf\xe9", "caf", "caf\xef\xbf\xbd"}, // a Latin-1 letter that starts like one
        {"\x80\x80\x80\x80\x80", "\x80\x80\x80\x80\x80",
         "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {std::string("t\0junk", 6) + "", std::string("t\0junk", 6), "t"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(vbmp3::withoutCutCharacter(c.in), c.cut);
        EXPECT_EQ(vbmp3::utf8TagText(c.in), c.utf8);
    }
}

} // namespace
