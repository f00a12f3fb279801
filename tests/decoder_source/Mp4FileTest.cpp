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

// The payload of the first box named `name` (found by its name alone).
size_t boxPayload(const Bytes& mp4, const char* name) {
    const auto at = std::search(mp4.begin(), mp4.end(), name, name + 4);
    return at == mp4.end() ? 0 : size_t(at - mp4.begin()) + 4;
}

// Sizes and tables that claim more than the file holds are bounded by it: what is there plays,
// with the length it has, and what holds nothing playable is refused.
TEST(Mp4Files, DamagedTablesAndSizesAreBoundedByTheFile) {
    const Bytes plain = contentsOf(fixture("aac_lc.m4a")); // ftyp, free, mdat, moov
    const Bytes fragmented = contentsOf(fixture("aac_lc_frag.m4a"));
    auto reference = openFixture("aac_lc.m4a");
    ASSERT_TRUE(reference);
    const std::vector<float> whole = readAll(*reference);
    struct Case {
        const char* what;
        Bytes file;
        int64_t frames; // -1: refused; 0: some, fewer than the whole
    };
    // A field at `at` from the box's payload; -8 is its size.
    auto edited = [](Bytes mp4, const char* box, std::ptrdiff_t at, uint32_t value) {
        const size_t payload = boxPayload(mp4, box);
        EXPECT_NE(payload, 0u) << box;
        if (payload)
            putBe32(mp4.data() + std::ptrdiff_t(payload) + at, value);
        return mp4;
    };
    const Case cases[] = {
        {"sample count past the table", edited(plain, "stsz", 8, 0xffffffffu), 88200},
        {"durations past the samples", edited(plain, "stts", 4, 0xffffffffu), 88200},
        {"chunk offset past the file", edited(plain, "stco", 8, 0x7fffffffu), -1},
        {"chunk offset before the media data", edited(plain, "stco", 8, 8), -1},
        {"one-byte samples without end",
         edited(edited(plain, "stsz", 4, 1), "stsz", 8, 0xffffffffu), -1},
        {"samples per chunk without end", edited(plain, "stsc", 12, 0xffffffffu), 88200},
        {"media data past the file", edited(plain, "mdat", -8, 0xfffffff0u), -1},
        {"cut in its fragments", Bytes(fragmented.begin(), fragmented.begin() + 20000), 0},
        {"a fragment's run past the file", edited(fragmented, "trun", 4, 0xffffffu), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = writeTemp("damaged.m4a", c.file);
        auto src = vbmp3::openSource(path.c_str());
        fs::remove(path);
        if (c.frames < 0) {
            EXPECT_FALSE(src);
            continue;
        }
        ASSERT_TRUE(src);
        const std::vector<float> samples = readAll(*src);
        EXPECT_EQ(int64_t(samples.size()), src->meta().frames * 2);
        if (c.frames > 0) {
            EXPECT_EQ(src->meta().frames, c.frames);
            EXPECT_TRUE(samples == whole);
        } else {
            EXPECT_GT(src->meta().frames, 0);
            EXPECT_LE(src->meta().frames, 88200 + 1024);
        }
    }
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
