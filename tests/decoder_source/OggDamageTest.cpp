// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Ogg Vorbis and Opus files as listeners have them: cut short, with granule positions that
// go backwards or claim absurd lengths, with damaged comment headers, chained with another
// codec. Each is made at test time from a good file by editing its pages (with their CRCs).
#include "SourceTestSupport.h"
#include "input/ChannelMix.h"
#include "input/OggPages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace fs = std::filesystem;

namespace {

struct Page {
    size_t offset;
    size_t bytes;
    int64_t granule;
};

std::vector<Page> pagesOf(const Bytes& b) {
    std::vector<Page> pages;
    for (size_t at = 0; at + 27 <= b.size();) {
        size_t body = 0;
        for (size_t i = 0; i < b[at + 26]; ++i)
            body += b[at + 27 + i];
        int64_t granule = 0;
        for (int i = 7; i >= 0; --i)
            granule = granule << 8 | b[at + 6 + size_t(i)];
        const size_t bytes = 27 + b[at + 26] + body;
        pages.push_back({at, bytes, granule});
        at += bytes;
    }
    return pages;
}

void putLe(Bytes& b, size_t at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

uint32_t le32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

void resealPage(Bytes& b, const Page& p) {
    vbmp3::setOggPageCrc(std::span(b).subspan(p.offset, p.bytes));
}

void setGranule(Bytes& b, const Page& p, int64_t granule) {
    putLe(b, p.offset + 6, uint64_t(granule), 8);
    resealPage(b, p);
}

// Where in the comment packet (on the second page) its comment count lies.
size_t commentCountAt(const Bytes& b, const Page& p, size_t markBytes) {
    const size_t body = p.offset + 27 + b[p.offset + 26];
    return body + markBytes + 4 + le32(b, body + markBytes);
}

using Edit = std::function<void(Bytes&, const std::vector<Page>&)>;

// Cut at a share of the audio pages' bytes (after the two header pages).
Edit cutAt(double share) {
    return [share](Bytes& b, const std::vector<Page>& pages) {
        const auto audio = double(b.size() - pages[2].offset);
        b.resize(pages[2].offset + size_t(audio * share));
    };
}

Edit granuleOfPage(double where, std::function<int64_t(int64_t before)> value) {
    return [where, value](Bytes& b, const std::vector<Page>& pages) {
        // Past the headers; a negative share picks the page before the last.
        const size_t k = where < 0 ? pages.size() - 2
                                   : std::max<size_t>(3, size_t(double(pages.size() - 1) * where));
        setGranule(b, pages[k], value(pages[k - 1].granule));
    };
}

Edit commentCount(size_t markBytes) {
    return [markBytes](Bytes& b, const std::vector<Page>& pages) {
        putLe(b, commentCountAt(b, pages[1], markBytes), 0xFFFFFFFFu, 4);
        resealPage(b, pages[1]);
    };
}

Edit commentLengthPastPacket(size_t markBytes) {
    return [markBytes](Bytes& b, const std::vector<Page>& pages) {
        putLe(b, commentCountAt(b, pages[1], markBytes) + 4, 0x7FFFFFF0u, 4);
        resealPage(b, pages[1]);
    };
}

struct DamageCase {
    const char* name;
    const char* file;
    Edit edit;
    double minShare;     // of the whole file's length, less a second for the page that was cut
    int64_t extraFrames; // beyond the whole length: samples an untrimmed last page holds
    bool keepsTitle;
};

constexpr int64_t kAbsurdGranule = int64_t(1) << 62;
const auto backwards = [](int64_t before) { return before / 2; };
const auto absurd = [](int64_t) { return kAbsurdGranule; };

const DamageCase kDamage[] = {
    {"opus_cut_30", "paged.opus", cutAt(0.3), 0.3, 0, true},
    {"opus_cut_50", "paged.opus", cutAt(0.5), 0.5, 0, true},
    {"opus_cut_90", "paged.opus", cutAt(0.9), 0.9, 0, true},
    {"opus_cut_99", "paged.opus", cutAt(0.99), 0.99, 0, true},
    {"vorbis_cut_30", "paged.ogg", cutAt(0.3), 0.3, 0, true},
    {"vorbis_cut_50", "paged.ogg", cutAt(0.5), 0.5, 0, true},
    {"vorbis_cut_90", "paged.ogg", cutAt(0.9), 0.9, 0, true},
    {"vorbis_cut_99", "paged.ogg", cutAt(0.99), 0.99, 0, true},
    {"opus_granule_backwards", "paged.opus", granuleOfPage(0.5, backwards), 1, 0, true},
    {"opus_granule_backwards_late", "paged.opus", granuleOfPage(-1, backwards), 1, 960, true},
    {"opus_granule_absurd_late", "paged.opus", granuleOfPage(-1, absurd), 1, 0, true},
    {"opus_granule_absurd_mid", "paged.opus", granuleOfPage(0.5, absurd), 1, 0, true},
    {"opus_granule_absurd_last", "paged.opus", granuleOfPage(1, absurd), 1, 5760, true},
    {"vorbis_granule_backwards", "paged.ogg", granuleOfPage(0.5, backwards), 1, 0, true},
    {"vorbis_granule_backwards_late", "paged.ogg", granuleOfPage(-1, backwards), 1, 2048, true},
    {"vorbis_granule_absurd_mid", "paged.ogg", granuleOfPage(0.5, absurd), 1, 0, true},
    {"vorbis_granule_absurd_last", "paged.ogg", granuleOfPage(1, absurd), 1, 4096, true},
    // A count past the comments: those that are whole are still read. A length past the packet
    // in the first comment leaves nothing to read.
    {"opus_comment_count", "paged.opus", commentCount(8), 1, 0, true},
    {"opus_comment_length", "paged.opus", commentLengthPastPacket(8), 1, 0, false},
    {"vorbis_comment_count", "paged.ogg", commentCount(7), 1, 0, true},
    {"vorbis_comment_length", "paged.ogg", commentLengthPastPacket(7), 1, 0, false},
};

void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

std::string writeTemp(const std::string& name, const Bytes& b) {
    const std::string path =
        testing::TempDir() + "zemplay_" + name + "_" + std::to_string(getpid());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return path;
}

float peakOf(const std::vector<float>& s) {
    float peak = 0;
    for (float x : s)
        peak = std::max(peak, std::abs(x));
    return peak;
}

// Plays the length it reports, from the start and again after its end, after a seek past
// its end and after a seek into the middle.
void expectPlaysItsLength(vbmp3::Source& src) {
    const vbmp3::TrackMeta& m = src.meta();
    const auto samples = size_t(m.frames * m.channels);
    const std::vector<float> first = readAll(src);
    EXPECT_EQ(first.size(), samples);
    EXPECT_GT(peakOf(first), 0.1f) << "silence";
    ASSERT_TRUE(src.seek(0));
    EXPECT_EQ(readAll(src).size(), samples) << "after its end";
    src.seek(m.frames + 100000);
    EXPECT_EQ(readAll(src).size(), 0u) << "past its end";
    // Near the middle: a granule position that lies may move a seek by part of a page.
    ASSERT_TRUE(src.seek(m.frames / 2));
    EXPECT_NEAR(double(readAll(src).size()), double(samples - size_t(m.frames / 2 * m.channels)),
                m.rate / 10.0 * m.channels);
    ASSERT_TRUE(src.seek(0));
    EXPECT_EQ(readAll(src).size(), samples) << "after seeks";
}

class OggDamage : public testing::TestWithParam<DamageCase> {};

// Opens, reports no more than it holds, and plays that again and again.
TEST_P(OggDamage, PlaysWhatIsThere) {
    const DamageCase& c = GetParam();
    auto whole = openFixture(c.file);
    ASSERT_TRUE(whole);
    const vbmp3::TrackMeta good = whole->meta();
    Bytes bytes = contentsOf(fixture(c.file));
    c.edit(bytes, pagesOf(bytes));
    const std::string path = writeTemp(c.name, bytes);
    auto src = vbmp3::openSource(path.c_str());
    fs::remove(path);
    ASSERT_TRUE(src);
    const vbmp3::TrackMeta& m = src->meta();
    EXPECT_EQ(m.rate, good.rate);
    EXPECT_EQ(m.channels, good.channels);
    EXPECT_LE(m.frames, good.frames + c.extraFrames);
    // A page that lies about its position may cost the end trimming of a packet.
    EXPECT_GE(m.frames, std::max<int64_t>(1, int64_t(c.minShare * double(good.frames)) -
                                                 (c.minShare < 1 ? good.rate / 5 : 960)));
    EXPECT_EQ(m.title, c.keepsTitle ? good.title : "");
    expectPlaysItsLength(*src);
}

INSTANTIATE_TEST_SUITE_P(OpenSource, OggDamage, testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

// Noise over the middle fifth of the audio pages: seeks into it may fail, and must leave the
// track playable.
TEST(OggDamage, PlaysAgainAfterSeeksIntoDamage) {
    for (const char* file : {"paged.opus", "paged.ogg"}) {
        SCOPED_TRACE(file);
        Bytes bytes = contentsOf(fixture(file));
        const size_t audio = pagesOf(bytes)[2].offset;
        const size_t audioBytes = bytes.size() - audio;
        uint32_t noise = 12345;
        for (size_t i = audio + audioBytes * 4 / 10; i < audio + audioBytes * 6 / 10; ++i) {
            noise = noise * 1664525u + 1013904223u;
            bytes[i] = uint8_t(noise >> 24);
        }
        const std::string path = writeTemp("noise", bytes);
        auto src = vbmp3::openSource(path.c_str());
        fs::remove(path);
        ASSERT_TRUE(src);
        const size_t first = readAll(*src).size();
        EXPECT_GT(first, size_t(src->meta().frames)); // more than half of it, both channels
        for (int64_t to : {src->meta().frames / 2, src->meta().frames * 45 / 100, int64_t(0)}) {
            SCOPED_TRACE(to);
            src->seek(to);
            src->read(std::vector<float>(2048).data(), 1024);
            ASSERT_TRUE(src->seek(0));
            EXPECT_EQ(readAll(*src).size(), first);
        }
    }
}

struct ChainCase {
    const char* file;
    int rate;
    int64_t frames;
    const char* title;
};

// A chain plays on through links of its first link's codec, and stops before a link of
// another one.
TEST(OggChains, PlayTheLinksOfTheirFirstCodec) {
    const ChainCase cases[] = {
        {"chain_vorbis_opus.ogg", 44100, 88200, "Chain Vorbis"},
        {"chain_opus_vorbis.opus", 48000, 96000, "Chain Opus"},
        {"chain_opus.opus", 48000, 144000, "Chain Opus"},
    };
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.file);
        auto src = openFixture(c.file);
        ASSERT_TRUE(src);
        EXPECT_EQ(src->meta().rate, c.rate);
        EXPECT_EQ(src->meta().channels, 2);
        EXPECT_NEAR(double(src->meta().frames), double(c.frames), c.rate / 1000.0);
        EXPECT_EQ(src->meta().title, c.title);
        expectPlaysItsLength(*src);
    }
}

// The mono link of a stereo chain is heard in both channels, at its own level.
TEST(OggChains, MonoLinkIsHeardInBothChannels) {
    auto src = openFixture("chain_opus.opus");
    ASSERT_TRUE(src);
    ASSERT_TRUE(src->seek(96000 + 12000));
    std::vector<float> s(2 * 4800);
    for (size_t done = 0; done < 4800;) {
        const size_t n = src->read(s.data() + 2 * done, 4800 - done);
        ASSERT_GT(n, 0u);
        done += n;
    }
    float left = 0, right = 0;
    for (size_t i = 0; i < 4800; ++i) {
        left = std::max(left, std::abs(s[2 * i]));
        right = std::max(right, std::abs(s[2 * i + 1]));
    }
    EXPECT_NEAR(left, 0.5f, 0.05f);
    EXPECT_NEAR(right, 0.5f, 0.05f);
}

// The Opus header's output gain is part of the sound and is applied; R128_TRACK_GAIN is a
// ReplayGain for the player to apply, and is reported against ReplayGain's reference.
TEST(OpusGain, HeaderGainIsAppliedTrackGainReported) {
    struct Case {
        const char* file;
        int headerGainQ8; // dB in Q7.8, written into the header; 0 leaves it as it is
        float peak;
        double trackGainDb; // NaN: none
    } cases[] = {
        {"sine.opus", 0, 0.5f, NAN},
        {"sine.opus", -1541, 0.25f, NAN}, // -6.02 dB
        {"sine.opus", 770, 0.707f, NAN},  // +3.01 dB
        {"r128.opus", 0, 0.5f, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " " << c.headerGainQ8);
        Bytes bytes = contentsOf(fixture(c.file));
        const auto pages = pagesOf(bytes);
        const size_t head = pages[0].offset + 27 + bytes[26];
        putLe(bytes, head + 16, uint16_t(int16_t(c.headerGainQ8)), 2);
        resealPage(bytes, pages[0]);
        const std::string path = writeTemp("gain", bytes);
        auto src = vbmp3::openSource(path.c_str());
        fs::remove(path);
        ASSERT_TRUE(src);
        EXPECT_NEAR(peakOf(readAll(*src)), c.peak, 0.02f);
        if (std::isnan(c.trackGainDb))
            EXPECT_FALSE(src->meta().trackGainDb);
        else
            EXPECT_NEAR(src->meta().trackGainDb.value_or(-99), c.trackGainDb, 0.01);
    }
}

} // namespace

namespace {

// A Vorbis file cut at half its bytes, as an interrupted download leaves it: what is there plays
// from the start again after its end, after a seek to the end and after seeks into what is
// missing, whatever came before.
TEST(OggDamage, CutVorbisReplaysAfterItsEndAndSeeksIntoWhatIsMissing) {
    for (const char* file : {"paged.ogg", "surround.ogg"}) {
        SCOPED_TRACE(file);
        Bytes bytes = contentsOf(fixture(file));
        bytes.resize(bytes.size() / 2);
        const std::string path = writeTemp("half", bytes);
        auto src = vbmp3::openSource(path.c_str());
        fs::remove(path);
        ASSERT_TRUE(src);
        const int64_t frames = src->meta().frames;
        const std::vector<float> played = readAll(*src);
        ASSERT_EQ(int64_t(played.size()), frames * src->meta().channels);
        for (const int64_t to : {frames, frames - 1, frames * 3 / 2, frames * 2, int64_t(1) << 40,
                                 frames / 2, int64_t(0)}) {
            SCOPED_TRACE(to);
            src->seek(to);
            src->read(std::vector<float>(4096).data(), 1024);
            ASSERT_TRUE(src->seek(0));
            EXPECT_TRUE(readAll(*src) == played);
        }
        // After reading to the end, then seeking into what is missing.
        readAll(*src);
        src->seek(frames + 1000);
        ASSERT_TRUE(src->seek(0));
        EXPECT_TRUE(readAll(*src) == played);
    }
}

} // namespace

namespace {

// A Vorbis stream of `channels` channels at `rate` Hz: a sine of `hz` for `seconds`, made by sox
// and oggenc with its own serial number.
Bytes vorbisLink(int rate, int channels, int hz, double seconds, int serial) {
    const std::string base =
        testing::TempDir() + "link-" + std::to_string(getpid()) + "-" + std::to_string(serial);
    const std::string make = "sox -n -r " + std::to_string(rate) + " -c " +
                             std::to_string(channels) + " -b 16 " + base + ".wav synth " +
                             std::to_string(seconds) + " sine " + std::to_string(hz) +
                             " vol 0.5 && oggenc -Q -s " + std::to_string(serial) + " -o " + base +
                             ".ogg " + base + ".wav";
    EXPECT_EQ(std::system(make.c_str()), 0) << make;
    Bytes b = contentsOf(base + ".ogg");
    fs::remove(base + ".wav");
    fs::remove(base + ".ogg");
    return b;
}

// How often a channel of interleaved stereo crosses zero upwards, per second.
double cyclesPerSecond(const std::vector<float>& s, size_t from, size_t frames, int rate) {
    int crossings = 0;
    for (size_t i = from + 1; i < from + frames; ++i)
        crossings += s[2 * (i - 1)] < 0 && s[2 * i] >= 0;
    return crossings * double(rate) / double(frames);
}

// Links that change channels and rate all play, converted to the first link's format: those of
// its rate sample for sample as they decode alone, the others at their pitch and length.
TEST(OggChains, LinksOfOtherFormatsAreConvertedToTheFirstLinks) {
    struct LinkCase {
        int rate, channels, hz;
    };
    const LinkCase kLinks[] = {{44100, 2, 440}, {44100, 1, 660}, {22050, 2, 880},
                               {48000, 1, 330}, {44100, 1, 550}, {32000, 2, 770}};
    Bytes chain;
    std::vector<Bytes> links;
    int serial = 100;
    for (const LinkCase& l : kLinks) {
        links.push_back(vorbisLink(l.rate, l.channels, l.hz, 0.5, serial++));
        chain.insert(chain.end(), links.back().begin(), links.back().end());
    }
    const std::string path = writeTemp("chain", chain);
    auto src = vbmp3::openSource(path.c_str());
    fs::remove(path);
    ASSERT_TRUE(src);
    EXPECT_EQ(src->meta().rate, 44100);
    EXPECT_EQ(src->meta().channels, 2);
    EXPECT_EQ(src->meta().frames, 6 * 22050);
    const std::vector<float> played = readAll(*src);
    ASSERT_EQ(int64_t(played.size()), src->meta().frames * 2);

    for (size_t k = 0; k < links.size(); ++k) {
        SCOPED_TRACE(k);
        const size_t start = k * 22050;
        if (kLinks[k].rate == 44100) {
            const std::string alonePath = writeTemp("alone", links[k]);
            auto alone = vbmp3::openSource(alonePath.c_str());
            fs::remove(alonePath);
            ASSERT_TRUE(alone);
            std::vector<float> own = readAll(*alone);
            if (kLinks[k].channels == 1) { // heard on both sides
                std::vector<float> both;
                for (const float v : own)
                    both.insert(both.end(), {v, v});
                own = both;
            }
            ASSERT_EQ(own.size(), 2u * 22050);
            EXPECT_TRUE(
                std::equal(own.begin(), own.end(), played.begin() + std::ptrdiff_t(2 * start)));
        } else {
            EXPECT_NEAR(cyclesPerSecond(played, start + 1000, 20050, 44100), kLinks[k].hz, 3.0);
            float peak = 0;
            for (size_t i = 2 * (start + 1000); i < 2 * (start + 21050); ++i)
                peak = std::max(peak, std::abs(played[i]));
            EXPECT_NEAR(peak, 0.5f, 0.06f);
        }
    }

    // A seek lands in its link: exactly where no rate is converted, within the resampler's
    // rounding where one is.
    for (const int64_t to : {int64_t(22050 + 777), int64_t(2 * 22050 + 5001),
                             int64_t(5 * 22050 + 100), int64_t(12345)}) {
        SCOPED_TRACE(to);
        ASSERT_TRUE(src->seek(to));
        const std::vector<float> rest = readAll(*src);
        ASSERT_EQ(rest.size(), played.size() - size_t(2 * to));
        const size_t settle = 2 * 1000; // the resampler's history, absent after a seek
        for (size_t i = settle; i < 2 * 6000; ++i)
            ASSERT_NEAR(rest[i], played[size_t(2 * to) + i], 1e-5f) << i;
    }
    ASSERT_TRUE(src->seek(0));
    EXPECT_TRUE(readAll(*src) == played) << "again from the start";
}

} // namespace

namespace {

// One whole page of stream `serial` holding `packet` alone, its CRC set.
Bytes oggPage(uint32_t serial, uint8_t flags, uint32_t sequence, const Bytes& packet) {
    Bytes page = {'O', 'g', 'g', 'S', 0, flags};
    page.resize(27, 0);
    putLe(page, 14, serial, 4);
    putLe(page, 18, sequence, 4);
    page[26] = uint8_t(packet.size() / 255 + 1);
    for (size_t i = 0; i < packet.size() / 255; ++i)
        page.push_back(255);
    page.push_back(uint8_t(packet.size() % 255));
    page.insert(page.end(), packet.begin(), packet.end());
    vbmp3::setOggPageCrc(page);
    return page;
}

// A Skeleton stream in front, as some tools write it: its head on a first page of its own
// before the audio stream's, its end after the audio stream's first page.
Bytes withSkeleton(const Bytes& file) {
    const auto pages = pagesOf(file);
    Bytes head = {'f', 'i', 's', 'h', 'e', 'a', 'd', 0, 3, 0, 0, 0};
    head.resize(64, 0);
    head[20] = 1; // presentation time 0/1
    head[36] = 1; // base time 0/1
    Bytes out = oggPage(0x5ce1e7, 0x02, 0, head);
    out.insert(out.end(), file.begin(), file.begin() + std::ptrdiff_t(pages[1].offset));
    const Bytes end = oggPage(0x5ce1e7, 0x04, 1, {});
    out.insert(out.end(), end.begin(), end.end());
    out.insert(out.end(), file.begin() + std::ptrdiff_t(pages[1].offset), file.end());
    return out;
}

// A Skeleton stream in front is passed over: the audio plays as it does without it.
TEST(OggSkeleton, IsPassedOver) {
    for (const char* file : {"sine.ogg", "sine.opus", "paged.ogg"}) {
        SCOPED_TRACE(file);
        auto plain = openFixture(file);
        ASSERT_TRUE(plain);
        const std::string path = writeTemp("skeleton", withSkeleton(contentsOf(fixture(file))));
        auto src = vbmp3::openSource(path.c_str());
        fs::remove(path);
        ASSERT_TRUE(src);
        EXPECT_EQ(src->meta().title, plain->meta().title);
        EXPECT_EQ(src->meta().frames, plain->meta().frames);
        const std::vector<float> expected = readAll(*plain);
        EXPECT_TRUE(readAll(*src) == expected);
        ASSERT_TRUE(src->seek(src->meta().frames / 2));
        ASSERT_TRUE(plain->seek(src->meta().frames / 2));
        EXPECT_TRUE(readAll(*src) == readAll(*plain));
    }
}

} // namespace

namespace {

// Opus channels of no set layout (mapping family 255), as ambisonic and multitrack recorders
// write them: each is heard on both sides, as ffmpeg decodes it; more than 8 are refused, saying
// why.
TEST(OpusDiscreteChannels, PlayMixedAsNoParticularSpeakers) {
    const std::string base = testing::TempDir() + "discrete-" + std::to_string(getpid());
    const std::string make = "sox -n -r 48000 -c 3 " + base +
                             ".wav synth 1 sine 440 sine 660 sine 880 vol 0.3 && ffmpeg "
                             "-nostdin -v quiet -y -i " +
                             base + ".wav -c:a libopus -mapping_family 255 " + base + ".opus";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    auto src = vbmp3::openSource((base + ".opus").c_str());
    const std::vector<float> reference = ffmpegDecode(base + ".opus");
    fs::remove(base + ".wav");
    fs::remove(base + ".opus");
    ASSERT_TRUE(src);
    EXPECT_EQ(src->meta().channels, 2);
    const std::vector<float> played = readAll(*src);
    ASSERT_EQ(played.size() / 2, reference.size() / 3);
    const vbmp3::StereoDownmix mix(std::vector<vbmp3::Speaker>(3, vbmp3::Speaker::Unknown));
    std::vector<float> expected(played.size());
    mix.apply(reference.data(), reference.size() / 3, expected.data());
    EXPECT_EQ(firstDifference(played, expected, 2, 2e-3f), played.size() / 2);

    const std::string ten = "sox -n -r 48000 -c 10 " + base +
                            ".wav synth 0.2 sine 440 && ffmpeg -nostdin -v quiet -y -i " + base +
                            ".wav -c:a libopus -mapping_family 255 " + base + ".opus";
    ASSERT_EQ(std::system(ten.c_str()), 0) << ten;
    std::string failure;
    EXPECT_FALSE(vbmp3::openSource((base + ".opus").c_str(), &failure));
    EXPECT_EQ(failure, "Opus with more than 8 channels of no set layout");
    fs::remove(base + ".wav");
    fs::remove(base + ".opus");
}

} // namespace
