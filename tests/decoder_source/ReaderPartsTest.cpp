// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/CommentTags.h"
#include "input/Id3Tags.h"
#include "input/InputFile.h"
#include "input/Sniff.h"
#include "input/Text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <unistd.h>
#include <vector>

using namespace vbmp3;
using namespace std::string_literals;

namespace {

TEST(MpegHeader, SizesPerVersionAndLayer) {
    struct Case {
        uint8_t bytes[4];
        int version, layer, rate, channels, kbps, frameBytes, samples;
    };
    const Case cases[] = {
        {{0xff, 0xfb, 0x90, 0x44}, 10, 3, 44100, 2, 128, 417, 1152},
        {{0xff, 0xfb, 0x92, 0x44}, 10, 3, 44100, 2, 128, 418, 1152}, // padded
        {{0xff, 0xfd, 0xa4, 0x00}, 10, 2, 48000, 2, 192, 576, 1152},
        {{0xff, 0xff, 0x64, 0xc0}, 10, 1, 48000, 1, 192, 192, 384},
        {{0xff, 0xf3, 0x40, 0xc4}, 20, 3, 22050, 1, 32, 104, 576},
        {{0xff, 0xe3, 0x28, 0xc4}, 25, 3, 8000, 1, 16, 144, 576},
    };
    for (const Case& c : cases) {
        const auto h = parseMpegHeader(c.bytes);
        // ASSERT_TRUE leaves the whole test at the first refused row, since the field checks below
        // would otherwise read an empty optional.
        ASSERT_TRUE(h);
        EXPECT_EQ(h->version, c.version);
        EXPECT_EQ(h->layer, c.layer);
        EXPECT_EQ(h->rate, c.rate);
        EXPECT_EQ(h->channels, c.channels);
        EXPECT_EQ(h->bitrateKbps, c.kbps);
        EXPECT_EQ(h->frameBytes, c.frameBytes);
        EXPECT_EQ(h->samplesPerFrame, c.samples);
    }
}

TEST(MpegHeader, RefusesReservedFieldsButNotFreeFormatOrEmphasis) {
    // Each bad row differs from the valid header 0xff 0xfb 0x90 0x44 in a single byte, so a
    // refusal can only come from the field in that byte.
    const uint8_t bad[][4] = {
        {0xff, 0x7b, 0x90, 0x44}, // no sync
        {0xff, 0xeb, 0x90, 0x44}, // reserved version
        {0xff, 0xf9, 0x90, 0x44}, // reserved layer
        {0xff, 0xfb, 0xf0, 0x44}, // bad bitrate
        {0xff, 0xfb, 0x9c, 0x44}, // reserved rate
    };
    for (const auto& b : bad)
        EXPECT_FALSE(parseMpegHeader(b));

    // Other decoders play both: the frame size of free format comes from the next header.
    const uint8_t freeFormat[] = {0xff, 0xfb, 0x00, 0x44};
    // A frameBytes of 0 marks a size the header alone cannot give; probeMpegRun measures it from
    // the spacing of the following headers, as the free-format run test checks with 300.
    const auto h = parseMpegHeader(freeFormat);
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->freeFormat);
    EXPECT_EQ(h->frameBytes, 0);
    const uint8_t reservedEmphasis[] = {0xff, 0xfb, 0x90, 0x46};
    EXPECT_TRUE(parseMpegHeader(reservedEmphasis));
}

// Lays out count back-to-back copies of the unpadded 417-byte frame from the size table, each a
// header followed by 0x55 filler, so every header sits exactly where the previous one says the
// next begins.
std::vector<uint8_t> frames(int count) {
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i) {
        const size_t at = out.size();
        out.resize(at + 417, 0x55);
        const uint8_t header[] = {0xff, 0xfb, 0x90, 0x44};
        std::copy(header, header + 4, out.begin() + ptrdiff_t(at));
    }
    return out;
}

TEST(MpegStream, NeedsSeveralFramesInARow) {
    std::vector<uint8_t> data(1000, 0x11);
    // This is a sync pattern at offset 10 whose declared length lands in junk, so it must not be
    // taken; the first real run starts at 1000, where the frames are appended.
    data[10] = 0xff; // a lone header in junk
    data[11] = 0xfb;
    data[12] = 0x90;
    const auto run = frames(kMinMpegFrames);
    data.insert(data.end(), run.begin(), run.end());
    EXPECT_EQ(findMpegStream(data, false), std::optional<size_t>(1000));

    const auto two = frames(2);
    // With false, two frames fall short of kMinMpegFrames. With true, two frames that end exactly
    // at the data's end are enough, but one frame never is.
    EXPECT_FALSE(findMpegStream(two, false)) << "two frames of a longer stream";
    EXPECT_EQ(findMpegStream(two, true), std::optional<size_t>(0)) << "a whole two-frame file";
    EXPECT_FALSE(findMpegStream(frames(1), true));
}

// Works like frames, but with the bitrate byte zeroed and a caller-chosen layer byte and spacing,
// so only the distance between headers can give the frame size.
std::vector<uint8_t> freeFormatFrames(int count, uint8_t layerByte, size_t bytes) {
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i) {
        const size_t at = out.size();
        out.resize(at + bytes, 0x55);
        const uint8_t header[] = {0xff, layerByte, 0x00, 0x44};
        std::copy(header, header + 4, out.begin() + ptrdiff_t(at));
    }
    return out;
}

// The bytes of free-format headers are common in binaries: only a longer run counts, and
// never one of layer I.
TEST(MpegStream, FreeFormatNeedsALongerRunAndNeverLayerOne) {
    // One frame short of kMinFreeFormatFrames is refused even though every header lines up with
    // the next.
    EXPECT_FALSE(findMpegStream(freeFormatFrames(kMinFreeFormatFrames - 1, 0xfb, 300), false));
    // probeMpegRun reports the measured free-format size, which must equal the 300-byte spacing
    // the helper used.
    const auto run = probeMpegRun(freeFormatFrames(kMinFreeFormatFrames, 0xfb, 300), false);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->freeFormatBytes, 300);
    EXPECT_FALSE(findMpegStream(freeFormatFrames(40, 0xff, 300), true)) << "layer I";
}

TEST(Id3v2, TagSizeWithFooterAndBadSizes) {
    const uint8_t v3[] = {'I', 'D', '3', 3, 0, 0, 0, 0, 2, 1};
    // The size is syncsafe, seven bits a byte: 2 << 7 | 1 = 257, plus the 10-byte header.
    EXPECT_EQ(id3v2TagSize(v3), 10 + 257);
    const uint8_t v4footer[] = {'I', 'D', '3', 4, 0, 0x10, 0, 0, 0, 5};
    // Flag 0x10 of version 4 announces a footer: 10 header bytes + 5 + 10 footer bytes = 25.
    EXPECT_EQ(id3v2TagSize(v4footer), 25);
    const uint8_t notSyncsafe[] = {'I', 'D', '3', 3, 0, 0, 0, 0x80, 0, 0};
    // A size byte with its top bit set is not syncsafe and gives 0 instead of a size.
    EXPECT_EQ(id3v2TagSize(notSyncsafe), 0);
    const uint8_t huge[] = {'I', 'D', '3', 3, 0, 0, 0x7f, 0x7f, 0x7f, 0x7f};
    // Four 0x7f bytes are the largest syncsafe size, 2^28 − 1, and it is returned even though it
    // runs far past the ten bytes given.
    EXPECT_EQ(id3v2TagSize(huge), 10 + (int64_t(1) << 28) - 1);
}

// The syncsafe size written covers exactly the frames passed, so each case shapes the layout
// through its frame bytes alone.
std::vector<uint8_t> id3v2(int version, uint8_t flags, const std::vector<uint8_t>& frames) {
    std::vector<uint8_t> tag{'I', 'D', '3', uint8_t(version), 0, flags};
    const auto n = uint32_t(frames.size());
    for (int shift : {21, 14, 7, 0})
        tag.push_back(uint8_t((n >> shift) & 0x7f));
    tag.insert(tag.end(), frames.begin(), frames.end());
    return tag;
}

// A frame of version 3 or 4 (big-endian or syncsafe size) or 2 (three-letter id).
std::vector<uint8_t> frame(int version, const std::string& id, const std::string& body,
                           uint8_t formatFlags = 0) {
    std::vector<uint8_t> out(id.begin(), id.end());
    const auto n = uint32_t(body.size());
    if (version == 2) {
        for (int shift : {16, 8, 0})
            out.push_back(uint8_t(n >> shift));
    } else {
        for (int shift : {24, 16, 8, 0})
            out.push_back(uint8_t(version == 4 ? (n >> (shift / 8 * 7)) & 0x7f : n >> shift));
        // The first flags byte stays zero, and formatFlags fills the second, where the cases set
        // compression (0x08) or data length with unsynchronisation (0x03).
        out.push_back(0);
        out.push_back(formatFlags);
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(Id3v2, TitleAndArtistFromEachVersionAndLayout) {
    // Unsynchronised: a 0x00 after each 0xFF.
    auto unsync = frame(3, "TIT2", "\0A\xff\xe9"s);
    // The frame header is 10 bytes, so offset 13 falls right after the 0xFF at body offset 2. The
    // inserted zero is not counted in the frame's size but is counted in the tag size that id3v2
    // computes afterwards.
    unsync.insert(unsync.begin() + 13, 0);
    auto overlong = frame(3, "TIT2", "\0Cut"s);
    // Byte 4 is the top byte of the big-endian frame size, so the frame claims far more bytes than
    // the tag holds.
    overlong[4] = 0x7f;
    const struct {
        const char* what;
        std::vector<uint8_t> tag;
        const char* title;
        const char* artist;
    } cases[] = {
        {"2.2 three-letter ids",
         id3v2(2, 0, join({frame(2, "TT2", "\0Old"s), frame(2, "TP1", "\0Band"s)})), "Old", "Band"},
        {"2.3 UTF-16 with BOM, surrogate pair",
         id3v2(3, 0, frame(3, "TIT2", "\x01\xff\xfe\x3d\xd8\xb5\xdc"s)), "\xf0\x9f\x92\xb5", ""},
        {"2.3 whole-tag unsynchronisation", id3v2(3, 0x80, unsync), "A\xc3\xbf\xc3\xa9", ""},
        {"2.4 data length and frame unsynchronisation",
         id3v2(4, 0, frame(4, "TPE1", "\0\0\0\x04\x03Z\xff\x00\x00"s, 0x03)), "", "Z\xc3\xbf"},
        {"2.4 compressed frame passed over",
         id3v2(4, 0, join({frame(4, "TIT2", "\x03zz"s, 0x08), frame(4, "TIT2", "\x03Plain"s)})),
         "Plain", ""},
        {"frame claiming more than the tag", id3v2(3, 0, overlong), "", ""},
        {"padding ends the frames",
         id3v2(3, 0, join({std::vector<uint8_t>(20, 0), frame(3, "TIT2", "\0Late"s)})), "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty expected string means the frame was passed over, not that the parse stopped
        // early, as the compressed-frame row shows with its later plain title.
        const TagText t = parseId3v2(c.tag);
        EXPECT_EQ(t.title, c.title);
        EXPECT_EQ(t.artist, c.artist);
    }
}

// ReplayGain and loop points as every kind's tags name them; a value that is not what the name
// says is passed over, and the first good value of a name wins.
TEST(PlaybackTags, GainPeakAndLoopPointsFromNameValuePairs) {
    // The R128 rows fit value / 256 + 5 dB: -512 gives -2 + 5 = 3, and 256 gives 1 + 5 = 6. With
    // LOOPLENGTH present the end is start + length, 0 + 5 = 5. The huge row expects both points
    // capped at a quarter of the int64 range, so start plus length stays representable.
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> tags;
        std::optional<double> gain;
        double peak;
        int64_t loopStart, loopEnd;
    } cases[] = {
        {"ReplayGain with unit",
         {{"REPLAYGAIN_TRACK_GAIN", "-6.54 dB"}, {"REPLAYGAIN_TRACK_PEAK", "0.988"}},
         -6.54,
         0.988,
         -1,
         -1},
        {"any case, plus sign, spaces",
         {{"replaygain_track_gain", "  +1.5 dB "}, {"ReplayGain_Track_Peak", "1.2"}},
         1.5,
         1.2,
         -1,
         -1},
        {"junk gain, then a good one",
         {{"REPLAYGAIN_TRACK_GAIN", "loud"}, {"REPLAYGAIN_TRACK_GAIN", "-3 dB"}},
         -3.0,
         0,
         -1,
         -1},
        {"gain beyond any master", {{"REPLAYGAIN_TRACK_GAIN", "-300 dB"}}, std::nullopt, 0, -1, -1},
        {"not a number", {{"REPLAYGAIN_TRACK_GAIN", "nan"}}, std::nullopt, 0, -1, -1},
        {"negative or zero peak",
         {{"REPLAYGAIN_TRACK_GAIN", "-1"}, {"REPLAYGAIN_TRACK_PEAK", "-0.5"}},
         -1.0,
         0,
         -1,
         -1},
        {"peak without gain", {{"REPLAYGAIN_TRACK_PEAK", "0.5"}}, std::nullopt, 0, -1, -1},
        {"R128, Q7.8 against -23 LUFS", {{"R128_TRACK_GAIN", "-512"}}, 3.0, 0, -1, -1},
        {"R128 positive", {{"r128_track_gain", "256"}}, 6.0, 0, -1, -1},
        {"R128 not whole", {{"R128_TRACK_GAIN", "1.5"}}, std::nullopt, 0, -1, -1},
        {"R128 out of range", {{"R128_TRACK_GAIN", "99999"}}, std::nullopt, 0, -1, -1},
        {"ReplayGain before R128",
         {{"REPLAYGAIN_TRACK_GAIN", "-2"}, {"R128_TRACK_GAIN", "0"}},
         -2.0,
         0,
         -1,
         -1},
        {"loop start and length",
         {{"LOOPSTART", "1000"}, {"LOOPLENGTH", "500"}},
         std::nullopt,
         0,
         1000,
         1500},
        {"loop start and end, any case",
         {{"loopstart", " 10 "}, {"LoopEnd", "90"}},
         std::nullopt,
         0,
         10,
         90},
        {"length wins over end",
         {{"LOOPSTART", "0"}, {"LOOPEND", "7"}, {"LOOPLENGTH", "5"}},
         std::nullopt,
         0,
         0,
         5},
        {"start alone", {{"LOOPSTART", "100"}}, std::nullopt, 0, -1, -1},
        {"negative or junk points",
         {{"LOOPSTART", "-5"}, {"LOOPEND", "9x"}},
         std::nullopt,
         0,
         -1,
         -1},
        {"huge points do not overflow",
         {{"LOOPSTART", "9223372036854775807"}, {"LOOPLENGTH", "9223372036854775807"}},
         std::nullopt,
         0,
         std::numeric_limits<int64_t>::max() / 4,
         std::numeric_limits<int64_t>::max() / 4 * 2},
    };
    // Each case starts from a fresh PlaybackTags and adds the pairs in table order, so the
    // first-good-value and ReplayGain-before-R128 rows depend on that order of add calls.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlaybackTags tags;
        for (const auto& [name, value] : c.tags)
            tags.add(name, value);
        TrackMeta meta;
        tags.fillMeta(meta);
        // A missing gain must stay missing, while a present one need only match within 1e-9,
        // because the R128 rows are scaled and offset rather than read as written.
        EXPECT_EQ(meta.trackGainDb.has_value(), c.gain.has_value());
        if (meta.trackGainDb && c.gain) {
            EXPECT_NEAR(*meta.trackGainDb, *c.gain, 1e-9);
        }
        // A refused or absent peak reads as 0, and absent or refused loop points read as -1; these
        // are the values the table expects when nothing applies.
        EXPECT_DOUBLE_EQ(meta.trackPeak, c.peak);
        EXPECT_EQ(meta.loopStart, c.loopStart);
        EXPECT_EQ(meta.loopEnd, c.loopEnd);
    }
}

// TXXX frames carry the same names in the description, in each text encoding.
TEST(Id3v2, UserTextFramesGoToPlaybackTags) {
    const auto txxx = [](int version, const std::string& body) {
        // Version 2 takes the three-letter id, matching the three-byte size layout that frame
        // writes for it.
        return frame(version, version == 2 ? "TXX" : "TXXX", body);
    };
    // Each body is an encoding byte, a description, its terminator and then the value. The last
    // two rows lack the terminator or everything, and must leave the gain unset.
    const struct {
        const char* what;
        std::vector<uint8_t> tag;
        std::optional<double> gain;
        int64_t loopStart;
    } cases[] = {
        {"Latin-1", id3v2(3, 0, txxx(3, "\0REPLAYGAIN_TRACK_GAIN\0-7.25 dB"s)), -7.25, -1},
        {"UTF-8 in 2.4, after the title",
         id3v2(4, 0,
               join({frame(4, "TIT2", "\x03T"s), txxx(4, "\x03replaygain_track_gain\0+2.00 dB"s)})),
         2.0, -1},
        {"UTF-16 with BOMs",
         id3v2(3, 0,
               join({txxx(3, "\x01\xff\xfeL\0O\0O\0P\0S\0T\0A\0R\0T\0\0\0\xff\xfe"
                             "4\0\0\0"s),
                     txxx(3, "\0LOOPLENGTH\0"
                             "10"s)})),
         std::nullopt, 4},
        {"2.2", id3v2(2, 0, txxx(2, "\0REPLAYGAIN_TRACK_GAIN\0-1"s)), -1.0, -1},
        {"no end to the description", id3v2(3, 0, txxx(3, "\0REPLAYGAIN_TRACK_GAIN"s)),
         std::nullopt, -1},
        {"empty frame", id3v2(3, 0, txxx(3, "")), std::nullopt, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlaybackTags tags;
        // Given the PlaybackTags pointer, parseId3v2 hands each TXXX description and value to it;
        // the returned TagText is not looked at here.
        parseId3v2(c.tag, &tags);
        TrackMeta meta;
        tags.fillMeta(meta);
        EXPECT_EQ(meta.trackGainDb, c.gain);
        EXPECT_EQ(meta.loopStart, c.loopStart);
    }
}

TEST(TagText, BecomesUtf8) {
    const struct {
        std::string raw, utf8;
    } cases[] = {
        {"Caf\xe9", "Café"},
        {"Café", "Café"}, // already UTF-8
        {"Title\0junk"s, "Title"},
        {"Padded   \0\0\0"s, "Padded"},
        {"\xc0\xaf", "\xc3\x80\xc2\xaf"},             // overlong form is not UTF-8
        {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"}, // nor a surrogate
        {"", ""},
    };
    // A Latin-1 byte is widened, valid UTF-8 is kept, text stops at the first NUL and trailing
    // spaces go. The overlong and surrogate rows show that invalid UTF-8 is taken byte by byte as
    // Latin-1.
    for (const auto& c : cases)
        EXPECT_EQ(tagTextToUtf8(c.raw), c.utf8) << c.raw;
}

TEST(ByteRange, ReadsTheWindowByteForByteAtAnyPieceSizeAndAfterAnySeek) {
    std::vector<unsigned char> bytes(300000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + i / 251);
    char path[] = "/tmp/zemplay-range-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(fd);

    // Positions in range are relative to begin: pos 0 reads file byte 1000, and the window holds
    // 250001 − 1000 = 249001 bytes.
    const int64_t begin = 1000, end = 250001;
    ByteRange range{InputFile::open(path), begin, end};
    std::mt19937 random(5);
    std::vector<unsigned char> piece;
    for (int step = 0; step < 2000; ++step) {
        // About a quarter of the steps seek, sometimes up to 100 bytes past the window's end,
        // where every read must return 0.
        if (random() % 4 == 0)
            range.seek(int64_t(random() % (end - begin + 100)), SEEK_SET);
        const int64_t at = range.pos;
        // About a third of the reads ask for up to 100000 bytes; the rest ask for fewer than 600.
        const size_t want = random() % 3 == 0 ? random() % 100000 : random() % 600;
        piece.assign(want, 0);
        const size_t got = range.read(piece.data(), want);
        // This is what the window has left from at, clamped to 0..want; at 248900 with want 5000
        // it leaves 249001 − 248900 = 101.
        const size_t expected = size_t(std::clamp<int64_t>(end - begin - at, 0, int64_t(want)));
        ASSERT_EQ(got, expected) << "step " << step;
        ASSERT_TRUE(std::equal(piece.begin(), piece.begin() + std::ptrdiff_t(got),
                               bytes.begin() + std::ptrdiff_t(begin + at)))
            << "step " << step;
        // pos advances by what was read, not by what was asked.
        ASSERT_EQ(range.pos, at + int64_t(got));
    }

    // Cut short after opening: what is left reads, then nothing.
    ASSERT_EQ(truncate(path, begin + 70000), 0);
    range.seek(69000, SEEK_SET);
    piece.assign(5000, 0);
    // From 69000, only 1000 of the 5000 asked remain, and the next read returns 0 even though the
    // window's end is still far off.
    EXPECT_EQ(range.read(piece.data(), piece.size()), 1000u);
    EXPECT_EQ(range.read(piece.data(), piece.size()), 0u);
    std::remove(path);
}

} // namespace
