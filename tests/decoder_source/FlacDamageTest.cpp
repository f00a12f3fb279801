// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Damaged and unusual FLAC files, made from the fixtures by small edits: each opens, plays what
// is there sample for sample, reports the length it plays, and plays again after its end and
// after seeks that could not land.
#include "SourceTestSupport.h"
#include "input/FlacStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <unistd.h>

namespace {

std::string save(const Bytes& bytes, const std::string& name) {
    const std::string path = testing::TempDir() + "flac-" + std::to_string(getpid()) + "-" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// Where the stream's "fLaC" mark is (after an ID3v2 tag, if any).
size_t streamStart(const Bytes& b) {
    const char mark[] = "fLaC";
    return size_t(std::search(b.begin(), b.end(), mark, mark + 4) - b.begin());
}

void setTotal(Bytes& b, int64_t total) {
    vbmp3::setFlacTotalFrames(std::span(b).subspan(streamStart(b) + 8, 34), total);
}

// The body of the stream's VORBIS_COMMENT block.
size_t commentBlock(const Bytes& b) {
    size_t at = streamStart(b) + 4;
    for (;;) {
        const size_t bytes = size_t(b[at + 1]) << 16 | size_t(b[at + 2]) << 8 | b[at + 3];
        if ((b[at] & 0x7f) == 4)
            return at + 4;
        EXPECT_FALSE(b[at] & 0x80) << "no comment block";
        at += 4 + bytes;
    }
}

void putLe32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// After a seek to each target, whether it could land or not, and a little reading there, a play
// from the start is `played` again.
void expectReplaysAfterSeeks(vbmp3::Source& src, const std::vector<float>& played,
                             std::initializer_list<int64_t> targets) {
    for (const int64_t target : targets) {
        SCOPED_TRACE(target);
        src.seek(target);
        std::vector<float> some(64);
        src.read(some.data(), 32);
        ASSERT_TRUE(src.seek(0));
        EXPECT_TRUE(readAll(src) == played);
    }
}

// An APEv2 tag with one text item, with its header or with only its footer, as taggers write it.
Bytes apeTag(bool withHeader) {
    const std::string key = "Title";
    const std::string value = "Ape Title";
    Bytes item;
    for (const uint32_t v : {uint32_t(value.size()), 0u})
        for (int i = 0; i < 4; ++i)
            item.push_back(uint8_t(v >> (8 * i)));
    item.insert(item.end(), key.begin(), key.end());
    item.push_back(0);
    item.insert(item.end(), value.begin(), value.end());
    const auto headerOrFooter = [&](bool header) {
        Bytes b{'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
        const uint32_t flags = (withHeader ? 0x80000000u : 0) | (header ? 0x20000000u : 0);
        for (const uint32_t v : {2000u, uint32_t(item.size() + 32), 1u, flags})
            for (int i = 0; i < 4; ++i)
                b.push_back(uint8_t(v >> (8 * i)));
        b.resize(32, 0);
        return b;
    };
    Bytes tag = withHeader ? headerOrFooter(true) : Bytes{};
    tag.insert(tag.end(), item.begin(), item.end());
    const Bytes footer = headerOrFooter(false);
    tag.insert(tag.end(), footer.begin(), footer.end());
    return tag;
}

Bytes id3v1Tag() {
    Bytes tag{'T', 'A', 'G'};
    tag.resize(128, 0);
    return tag;
}

Bytes noise(size_t bytes, uint32_t seed) {
    Bytes b(bytes);
    for (uint8_t& v : b) {
        seed = seed * 1103515245 + 12345;
        v = uint8_t(seed >> 16);
    }
    return b;
}

void append(Bytes& b, const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
}

// Where the audio frames start, after the metadata blocks.
size_t audioStart(const Bytes& b) {
    size_t at = streamStart(b) + 4;
    for (bool last = false; !last;) {
        last = b[at] & 0x80;
        at += 4 + (size_t(b[at + 1]) << 16 | size_t(b[at + 2]) << 8 | b[at + 3]);
    }
    return at;
}

uint16_t crc16(const uint8_t* p, size_t n) {
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= uint16_t(p[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x8005 : crc << 1);
    }
    return crc;
}

uint8_t crc8(const uint8_t* p, size_t n) {
    uint8_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = uint8_t(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

// The stream's first frame, renumbered as frame `number` of a fixed-size stream (with its
// checksums made right): a whole frame such as a careless concatenation of another file leaves.
Bytes firstFrameNumbered(const Bytes& b, uint32_t number) {
    const size_t at = audioStart(b);
    const auto info = vbmp3::parseFlacStreamInfo(std::span(b).subspan(streamStart(b) + 8, 34));
    const auto first = vbmp3::parseFlacFrameHeader(std::span(b).subspan(at), *info, 4096);
    size_t next = at + 2;
    while (!(b[next] == 0xff && b[next + 1] == 0xf8 &&
             vbmp3::parseFlacFrameHeader(std::span(b).subspan(next), *info, first->blockSize)))
        ++next;
    // The header: sync, codes, the number (1 byte for 0), maybe block size and rate, CRC-8.
    Bytes header(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + 4));
    if (number < 0x80) {
        header.push_back(uint8_t(number));
    } else { // up to 0xffff in three bytes
        header.push_back(uint8_t(0xe0 | number >> 12));
        header.push_back(uint8_t(0x80 | ((number >> 6) & 0x3f)));
        header.push_back(uint8_t(0x80 | (number & 0x3f)));
    }
    size_t headerEnd = at + 5;
    while (crc8(&b[at], headerEnd - at) != b[headerEnd])
        ++headerEnd;
    header.insert(header.end(), b.begin() + std::ptrdiff_t(at + 5),
                  b.begin() + std::ptrdiff_t(headerEnd));
    header.push_back(crc8(header.data(), header.size()));
    Bytes frame = header;
    frame.insert(frame.end(), b.begin() + std::ptrdiff_t(headerEnd + 1),
                 b.begin() + std::ptrdiff_t(next - 2));
    const uint16_t crc = crc16(frame.data(), frame.size());
    frame.push_back(uint8_t(crc >> 8));
    frame.push_back(uint8_t(crc));
    return frame;
}

// A copy of sine.flac with a seek point every tenth of its length, for tables that lie.
Bytes withSeekPoints() {
    const std::string base = testing::TempDir() + "flac-" + std::to_string(getpid()) + "-seek";
    const std::string make =
        "flac -s -f -S 10x -o " + base + ".flac " + fixture("sine_s16_stereo.wav") + " 2>/dev/null";
    EXPECT_EQ(std::system(make.c_str()), 0) << make;
    Bytes b = contentsOf(base + ".flac");
    unlink((base + ".flac").c_str());
    return b;
}

// Each seek point of the table changed by `change(sample, offset)`.
void editSeekPoints(Bytes& b, const std::function<void(uint64_t&, uint64_t&)>& change) {
    size_t at = streamStart(b) + 4;
    for (bool last = false; !last;) {
        last = b[at] & 0x80;
        const size_t bytes = size_t(b[at + 1]) << 16 | size_t(b[at + 2]) << 8 | b[at + 3];
        if ((b[at] & 0x7f) == 3) {
            for (size_t p = at + 4; p + 18 <= at + 4 + bytes; p += 18) {
                uint64_t sample = 0, offset = 0;
                for (int i = 0; i < 8; ++i) {
                    sample = sample << 8 | b[p + size_t(i)];
                    offset = offset << 8 | b[p + 8 + size_t(i)];
                }
                if (sample == ~uint64_t(0))
                    continue; // a placeholder
                change(sample, offset);
                for (int i = 0; i < 8; ++i) {
                    b[p + size_t(i)] = uint8_t(sample >> (56 - 8 * i));
                    b[p + 8 + size_t(i)] = uint8_t(offset >> (56 - 8 * i));
                }
            }
        }
        at += 4 + bytes;
    }
}

struct DamageCase {
    const char* name;
    const char* fixture; // nullptr: the edit makes the file
    std::function<void(Bytes&)> edit;
    bool whole;        // every sample of the source is there
    const char* title; // nullptr: not checked
};

const DamageCase kCases[] = {
    {"total_0", "sine.flac", [](Bytes& b) { setTotal(b, 0); }, true, "Flac Title ♪"},
    {"total_twice", "sine.flac", [](Bytes& b) { setTotal(b, 2 * 88200); }, true, nullptr},
    {"total_half", "sine.flac", [](Bytes& b) { setTotal(b, 88200 / 2); }, true, nullptr},
    {"total_2_36", "sine.flac", [](Bytes& b) { setTotal(b, (int64_t(1) << 36) - 1); }, true,
     nullptr},
    {"cut_30", "sine.flac", [](Bytes& b) { b.resize(b.size() * 3 / 10); }, false, nullptr},
    {"cut_60", "sine.flac", [](Bytes& b) { b.resize(b.size() * 6 / 10); }, false, nullptr},
    {"cut_90_total_0", "sine.flac",
     [](Bytes& b) {
         setTotal(b, 0);
         b.resize(b.size() * 9 / 10);
     },
     false, nullptr},
    {"cut_last_byte", "sine.flac", [](Bytes& b) { b.pop_back(); }, false, nullptr},
    {"id3_cut_60", "id3_then.flac", [](Bytes& b) { b.resize(b.size() * 6 / 10); }, false,
     "Flac Title ♪"},
    {"id3v1_after_total_0", "sine.flac",
     [](Bytes& b) {
         setTotal(b, 0);
         b.insert(b.end(), {'T', 'A', 'G'});
         b.resize(b.size() + 125, 0);
     },
     true, nullptr},
    {"id3_total_0", "id3_then.flac", [](Bytes& b) { setTotal(b, 0); }, true, "Flac Title ♪"},
    // The comments themselves are whole: a count past them only ends the reading.
    {"comment_count_max", "sine.flac",
     [](Bytes& b) {
         const size_t at = commentBlock(b);
         const uint32_t vendor =
             b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
         putLe32(b, at + 4 + vendor, 0xffffffffu);
     },
     true, "Flac Title ♪"},
    {"comment_length_past_block", "sine.flac",
     [](Bytes& b) {
         const size_t at = commentBlock(b);
         const uint32_t vendor =
             b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
         putLe32(b, at + 8 + vendor, 0x7fffffffu);
     },
     true, ""},
    {"vendor_length_past_block", "sine.flac",
     [](Bytes& b) { putLe32(b, commentBlock(b), 0xfffffff0u); }, true, ""},
    // Whatever follows the last frame is no part of the stream.
    {"ape_after", "sine.flac", [](Bytes& b) { append(b, apeTag(true)); }, true, "Flac Title ♪"},
    {"ape_footer_only_after", "sine.flac", [](Bytes& b) { append(b, apeTag(false)); }, true,
     nullptr},
    {"ape_and_id3v1_after", "sine.flac",
     [](Bytes& b) {
         append(b, apeTag(true));
         append(b, id3v1Tag());
     },
     true, nullptr},
    {"id3v2_before_ape_after_total_0", "id3_then.flac",
     [](Bytes& b) {
         setTotal(b, 0);
         append(b, apeTag(false));
         append(b, id3v1Tag());
     },
     true, "Flac Title ♪"},
    {"stray_frame_0_after", "sine.flac", [](Bytes& b) { append(b, firstFrameNumbered(b, 0)); },
     true, nullptr},
    {"stray_frame_5000_after", "sine.flac",
     [](Bytes& b) { append(b, firstFrameNumbered(b, 5000)); }, true, nullptr},
    {"stray_frame_5000_after_total_0", "sine.flac",
     [](Bytes& b) {
         setTotal(b, 0);
         append(b, firstFrameNumbered(b, 5000));
     },
     true, nullptr},
    {"junk_after", "sine.flac", [](Bytes& b) { append(b, noise(3000, 99)); }, true, nullptr},
    {"junk_after_total_0", "sine.flac",
     [](Bytes& b) {
         setTotal(b, 0);
         append(b, noise(777, 5));
     },
     true, nullptr},
    {"zeros_after", "sine.flac", [](Bytes& b) { b.resize(b.size() + 5000, 0); }, true, nullptr},
    // A seek table is a hint: when it lies, the frames are searched.
    {"seek_offsets_into_frames", nullptr,
     [](Bytes& b) {
         b = withSeekPoints();
         editSeekPoints(b, [](uint64_t&, uint64_t& offset) { offset += 7; });
     },
     true, nullptr},
    {"seek_samples_wrong", nullptr,
     [](Bytes& b) {
         b = withSeekPoints();
         editSeekPoints(b, [](uint64_t& sample, uint64_t&) { sample = sample * 3 / 2 + 1000; });
     },
     true, nullptr},
    {"seek_offsets_past_end", nullptr,
     [](Bytes& b) {
         b = withSeekPoints();
         editSeekPoints(b, [](uint64_t&, uint64_t& offset) { offset += 1u << 30; });
     },
     true, nullptr},
};

void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

class FlacDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(FlacDamage, PlaysWhatIsThereWithItsLengthAgainAndAgain) {
    const DamageCase& c = GetParam();
    auto wav = openFixture("sine_s16_stereo.wav");
    ASSERT_TRUE(wav);
    const std::vector<float> source = readAll(*wav);

    Bytes bytes = c.fixture ? contentsOf(fixture(c.fixture)) : Bytes{};
    c.edit(bytes);
    ASSERT_GT(bytes.size(), 1000u);
    const std::string path = save(bytes, std::string(c.name) + ".flac");
    auto src = vbmp3::openSource(path.c_str());
    unlink(path.c_str());
    ASSERT_TRUE(src) << "refused";
    const vbmp3::TrackMeta& m = src->meta();
    if (c.title) {
        EXPECT_EQ(m.title, c.title);
    }
    if (c.whole) {
        EXPECT_EQ(m.frames, 88200);
    } else {
        EXPECT_LT(m.frames, 88200);
    }
    ASSERT_GT(m.frames, 0);

    const std::vector<float> played = readAll(*src);
    EXPECT_EQ(int64_t(played.size()), m.frames * 2) << "the length reported is what plays";
    ASSERT_LE(played.size(), source.size());
    EXPECT_TRUE(std::equal(played.begin(), played.end(), source.begin())) << "sample for sample";

    // A seek lands on its sample.
    for (const int64_t target : {m.frames / 2 + 3, m.frames - 1000, int64_t(4095), int64_t(1)}) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(src->seek(target));
        const std::vector<float> rest = readAll(*src);
        EXPECT_TRUE(
            std::equal(rest.begin(), rest.end(), played.begin() + target * 2, played.end()));
    }

    // After the end, after a seek past it and after one into the middle: each play from the
    // start is the same.
    expectReplaysAfterSeeks(*src, played, {m.frames, int64_t(1) << 40, m.frames / 2, m.frames - 1});
}

// Noise over the end, more than is searched for the last frame: the length said is kept, and a
// seek into the noise cannot land. The decoder is not left dead: it plays from the start again.
TEST(FlacDamage, ASeekThatCannotLandLeavesTheTrackPlayable) {
    Bytes bytes = contentsOf(fixture("hires_24_192.flac"));
    ASSERT_GT(bytes.size(), 100'000u);
    uint32_t noise = 12345;
    for (size_t i = bytes.size() - 80'000; i < bytes.size(); ++i) {
        noise = noise * 1103515245 + 12345;
        bytes[i] = uint8_t(noise >> 16);
    }
    const std::string path = save(bytes, "noise-at-end.flac");
    auto src = vbmp3::openSource(path.c_str());
    unlink(path.c_str());
    ASSERT_TRUE(src);
    const std::vector<float> played = readAll(*src);
    ASSERT_FALSE(played.empty());
    expectReplaysAfterSeeks(*src, played,
                            {src->meta().frames - 100, src->meta().frames / 2, int64_t(0)});
}

// A stretch of the middle overwritten: what comes after it is still heard, at its own place, with
// silence where the frames were lost, as the reference decoder gives it.
TEST(FlacDamage, AfterALostMiddleTheRestPlaysInItsPlace) {
    auto wav = openFixture("sine_s16_stereo.wav");
    ASSERT_TRUE(wav);
    const std::vector<float> source = readAll(*wav);
    const struct {
        const char* name;
        bool noise;
    } cases[] = {{"zeros", false}, {"noise", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = contentsOf(fixture("sine.flac"));
        uint32_t noise = 777;
        for (size_t i = bytes.size() * 3 / 10; i < bytes.size() * 7 / 10; ++i) {
            noise = noise * 1103515245 + 12345;
            bytes[i] = c.noise ? uint8_t(noise >> 16) : 0;
        }
        const std::string path = save(bytes, std::string("middle-") + c.name + ".flac");
        auto src = vbmp3::openSource(path.c_str());
        unlink(path.c_str());
        ASSERT_TRUE(src);
        EXPECT_EQ(src->meta().frames, 88200);
        const std::vector<float> played = readAll(*src);
        ASSERT_EQ(played.size(), source.size());
        const auto tenth = std::ptrdiff_t(source.size() / 10);
        const auto fifth = 2 * tenth;
        EXPECT_TRUE(std::equal(played.begin(), played.begin() + tenth, source.begin()));
        EXPECT_TRUE(std::equal(played.end() - fifth, played.end(), source.end() - fifth));
        ASSERT_TRUE(src->seek(0));
        EXPECT_TRUE(readAll(*src) == played);
    }
}

// Every sample size decodes to the very values of the WAV it was made from.
TEST(FlacDamage, EverySampleSizeIsTheSourceSampleForSample) {
    for (const int bits : {8, 24, 32}) {
        SCOPED_TRACE(bits);
        const std::string base =
            testing::TempDir() + "flac-" + std::to_string(getpid()) + "-" + std::to_string(bits);
        const std::string make = "sox -n -r 44100 -c 2 -b " + std::to_string(bits) + " " + base +
                                 ".wav synth 0.25 sine 1000 vol 0.5 && flac -s -f -o " + base +
                                 ".flac " + base + ".wav 2>/dev/null";
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
        auto wav = vbmp3::openSource((base + ".wav").c_str());
        auto flac = vbmp3::openSource((base + ".flac").c_str());
        unlink((base + ".wav").c_str());
        unlink((base + ".flac").c_str());
        ASSERT_TRUE(wav && flac);
        EXPECT_EQ(flac->meta().frames, 11025);
        EXPECT_TRUE(readAll(*flac) == readAll(*wav));
    }
}

INSTANTIATE_TEST_SUITE_P(OpenSource, FlacDamage, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
