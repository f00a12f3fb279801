// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later

// AIFF and AIFF-C: every sample kind against the WAV it was made from, tags, and files that
// are damaged or written in unusual ways.
#include "SourceTestSupport.h"
#include "input/AiffReader.h"
#include "input/PcmSource.h"
#include "input/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <unistd.h>

namespace {

// An AIFF file as its list of chunks, to be changed and written again.
struct Chunk {
    // The four characters of the chunk's ID, as read from its header and written back unchanged.
    std::string id;
    // The chunk's contents, without its 8-byte header or the pad byte that follows an odd-sized
    // body.
    Bytes body;
    int64_t declared = -1; // the size written, when not the body's
};

// Holds a file as its FORM type and its chunks in order, so that a test can rename, resize,
// reorder or insert chunks between parse() and bytes(). bytes() recomputes the FORM size and the
// pad bytes, so edits need only touch the chunks.
struct AiffFile {
    // Replaced by parse() with bytes 8 to 12 of the file, so an AIFF-C file keeps its own form
    // type.
    std::string form = "AIFF";
    std::vector<Chunk> chunks;

    // Walks the chunks from offset 12, just past the FORM header, for as long as a whole 8-byte
    // chunk header remains. Each body is taken at the size its header declares.
    static AiffFile parse(const Bytes& bytes) {
        AiffFile file;
        file.form.assign(bytes.begin() + 8, bytes.begin() + 12);
        for (size_t at = 12; at + 8 <= bytes.size();) {
            // The chunk size is big-endian, in the four bytes after the ID.
            const size_t size = be32(&bytes[at + 4]);
            const auto body = bytes.begin() + std::ptrdiff_t(at + 8);
            // The ID is the four bytes before the 4-byte size. A declared size of -1 makes bytes()
            // write the body's real size.
            file.chunks.push_back(
                {std::string(body - 8, body - 4), Bytes(body, body + std::ptrdiff_t(size)), -1});
            // Odd bodies are followed by a pad byte. For example, a 5-byte chunk at offset 12
            // moves the next read to 12 + 8 + 5 + 1 = 26.
            at += 8 + size + (size & 1);
        }
        return file;
    }

    // When no chunk has this ID, indexOf returns chunks.size(), so at() throws std::out_of_range.
    Chunk& chunk(const std::string& id) { return chunks.at(indexOf(id)); }

    // Finds the first chunk with this ID only, or returns chunks.size() if there is none. `before`
    // uses the result as an insertion point.
    size_t indexOf(const std::string& id) const {
        return size_t(
            std::find_if(chunks.begin(), chunks.end(), [&](const Chunk& c) { return c.id == id; }) -
            chunks.begin());
    }

    // The FORM size starts as four zero bytes and is filled in once every chunk has been written.
    Bytes bytes() const {
        Bytes out{'F', 'O', 'R', 'M', 0, 0, 0, 0};
        out.insert(out.end(), form.begin(), form.end());
        for (const Chunk& c : chunks) {
            out.insert(out.end(), c.id.begin(), c.id.end());
            out.resize(out.size() + 4);
            // A declared size lets a test write a size that disagrees with the body, as the case
            // that sets SSND's size to 0 does.
            putBe32(&out[out.size() - 4],
                    uint32_t(c.declared >= 0 ? c.declared : int64_t(c.body.size())));
            out.insert(out.end(), c.body.begin(), c.body.end());
            // Padding follows the body's real length, not the declared size, so the chunks after
            // it stay aligned as parse() expects.
            if (c.body.size() % 2)
                out.push_back(0);
        }
        // The FORM size counts everything after the "FORM" ID and the size field itself, hence the
        // minus 8.
        putBe32(&out[4], uint32_t(out.size() - 8));
        return out;
    }
};

// Each AIFF must match its WAV in rate, channels, length and bitrate, decode to bit-identical
// floats, and seek exactly.
TEST(Aiff, EverySampleKindIsTheWavItWasMadeFrom) {
    struct Case {
        const char* aiff;
        const char* wav;
    };
    const Case cases[] = {
        {"sine.aiff", "sine_s16_stereo.wav"},      // 16-bit, big-endian
        {"sine.aifc", "sine_s16_stereo.wav"},      // AIFF-C, NONE
        {"sine_sowt.aifc", "sine_s16_stereo.wav"}, // little-endian
        {"mono_s8.aiff", "mono_u8.wav"},           // 8-bit, signed
        {"mono_raw.aifc", "mono_u8.wav"},          // 8-bit, unsigned
        {"mono_s24.aiff", "mono_s24.wav"},
        {"sine_s32.aiff", "sine_s32.wav"},
        {"float32.aifc", "float32.wav"},
        {"sine_f64.aifc", "sine_f64.wav"},
        {"sine_ulaw.aifc", "sine_ulaw.wav"}, // µ-law and A-law by libsndfile
        {"sine_alaw.aifc", "sine_alaw.wav"},
        {"surround.aiff", "surround.wav"}, // 5.1, mixed down as WAV is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aiff);
        auto aiff = openFixture(c.aiff);
        auto wav = openFixture(c.wav);
        ASSERT_TRUE(aiff && wav);
        EXPECT_EQ(aiff->meta().rate, wav->meta().rate);
        EXPECT_EQ(aiff->meta().channels, wav->meta().channels);
        EXPECT_EQ(aiff->meta().frames, wav->meta().frames);
        EXPECT_EQ(aiff->meta().bitrateKbps, wav->meta().bitrateKbps);
        const std::vector<float> samples = readAll(*aiff);
        EXPECT_EQ(int64_t(samples.size()), aiff->meta().frames * aiff->meta().channels);
        // Comparing floats with == means any rounding difference between the two paths fails the
        // test.
        EXPECT_TRUE(samples == readAll(*wav));
        // Seeks land on the sample.
        const int64_t middle = aiff->meta().frames / 2 + 1;
        ASSERT_TRUE(aiff->seek(middle));
        const std::vector<float> rest = readAll(*aiff);
        // The four-iterator std::equal also requires rest to be exactly as long as the tail of
        // samples.
        EXPECT_TRUE(std::equal(rest.begin(), rest.end(),
                               samples.begin() + std::ptrdiff_t(middle * aiff->meta().channels),
                               samples.end()));
    }
}

// IMA ADPCM codes whole 64-frame blocks, so the reported length may exceed the 88200 source frames
// by less than one block. The peak check shows sound was decoded, not silence.
TEST(Aiff, CompressedKindsPlayTheLengthTheyReport) {
    auto src = openFixture("sine_ima4.aifc"); // IMA ADPCM: 64 frames a block
    ASSERT_TRUE(src);
    EXPECT_EQ(src->meta().rate, 44100);
    EXPECT_GE(src->meta().frames, 88200);
    EXPECT_LT(src->meta().frames, 88200 + 64);
    const std::vector<float> samples = readAll(*src);
    EXPECT_EQ(int64_t(samples.size()), src->meta().frames * 2);
    EXPECT_GT(*std::max_element(samples.begin(), samples.end()), 0.4f);
}

TEST(Aiff, TitleFromNameArtistFromAuthElseFromTheId3Chunk) {
    AiffFile onlyId3 = AiffFile::parse(contentsOf(fixture("id3_chunk.aiff")));
    // Renaming NAME to a chunk ID that is not read for tags leaves only the ID3 chunk to supply
    // the title.
    onlyId3.chunk("NAME").id = "APPL";
    const TempFile withoutName("id3_only.aiff", onlyId3.bytes());
    struct Case {
        const char* what;
        std::string path;
        const char* title;
        const char* artist;
    };
    const Case cases[] = {
        {"NAME and AUTH", fixture("sine.aiff"), "Aiff Title", "Aiff Artist"},
        {"NAME, and the artist in ID3 (ffmpeg)", fixture("id3_chunk.aiff"), "Id3 Aiff Title",
         "Id3 Aiff Artist ♪"},
        {"both in ID3", withoutName.path(), "Id3 Aiff Title", "Id3 Aiff Artist ♪"},
        {"none", fixture("sine.aifc"), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The temporary file is not a fixture, so it is opened through openSource directly.
        auto src = vbmp3::openSource(c.path.c_str());
        ASSERT_TRUE(src);
        EXPECT_EQ(src->meta().title, c.title);
        EXPECT_EQ(src->meta().artist, c.artist);
    }
}

// Files others play: each opens, reports the length it plays and plays the samples that are
// there; or, with no sound to play, is refused.
TEST(Aiff, DamagedAndUnusualFilesPlayWhatTheyHold) {
    const Bytes original = contentsOf(fixture("sine.aiff"));
    auto reference = openFixture("sine_s16_stereo.wav");
    ASSERT_TRUE(reference);
    const std::vector<float> source = readAll(*reference);
    const int64_t frames = 88200;
    const auto ssnd = std::search(original.begin(), original.end(), "SSND", "SSND" + 4);
    // Sound starts 16 bytes after the "SSND" ID: 4 bytes of ID, 4 of size, then 4 of offset and 4
    // of block size.
    const int64_t dataStart = (ssnd - original.begin()) + 16;
    // The cut falls inside the sound data. Playing length is the whole 4-byte stereo 16-bit frames
    // before it; for example, 10000 bytes past dataStart gives 2500 frames.
    const size_t cut = original.size() * 6 / 10;

    using Edit = std::function<void(AiffFile&)>;
    const auto setFrames = [](uint32_t n) {
        // The frame count sits at offset 2 of COMM's body, after the 2-byte channel count.
        return [n](AiffFile& f) { putBe32(&f.chunk("COMM").body[2], n); };
    };
    // Inserts the given chunks before the first chunk with this ID. `added` is captured by value,
    // so the returned edit stays valid after the call.
    const auto before = [](const char* id, std::vector<Chunk> added) {
        return [id, added](AiffFile& f) {
            f.chunks.insert(f.chunks.begin() + std::ptrdiff_t(f.indexOf(id)), added.begin(),
                            added.end());
        };
    };
    std::string longName = "a"; // a character cut at any even bound
    for (int i = 0; i < 50000; ++i)
        longName += "é";
    // Sizes cycle through 0 to 4, so two in every five chunks are odd and carry pad bytes.
    std::vector<Chunk> small;
    for (int i = 0; i < 20000; ++i)
        small.push_back({"APPL", Bytes(size_t(i % 5), uint8_t(i)), -1});

    struct Case {
        const char* what;
        Edit edit;
        int64_t plays; // frames; 0: refused
        // When nonzero, the written file is truncated to this many bytes.
        size_t cutTo = 0;
    };
    const Case cases[] = {
        {"as made", [](AiffFile&) {}, frames},
        {"a 100 KB NAME chunk first",
         before("NAME", {{"NAME", Bytes(longName.begin(), longName.end()), -1}}), frames},
        {"20000 small chunks before the sound", before("COMM", small), frames},
        {"COMM after SSND",
         [](AiffFile& f) { std::swap(f.chunks[f.indexOf("COMM")], f.chunks[f.indexOf("SSND")]); },
         frames},
        {"COMM claims twice the data", setFrames(2 * frames), frames},
        {"COMM claims all ones", setFrames(0xFFFFFFFFu), frames},
        {"COMM claims fewer frames than the data", setFrames(1000), 1000},
        {"COMM says 0 frames", setFrames(0), frames},
        {"cut at 60 %", [](AiffFile&) {}, (int64_t(cut) - dataStart) / 4, cut},
        {"cut at 60 %, SSND's size 0", [](AiffFile& f) { f.chunk("SSND").declared = 0; },
         (int64_t(cut) - dataStart) / 4, cut},
        {"an SSND offset over block padding",
         [](AiffFile& f) {
             Bytes& ssnd = f.chunk("SSND").body;
             // Four filler bytes go after SSND's 8-byte offset and block-size header, and the
             // offset is set to 4. The samples therefore play unchanged only if the offset is
             // honoured.
             ssnd.insert(ssnd.begin() + 8, 4, 0x7f);
             putBe32(&ssnd[0], 4);
         },
         frames},
        {"an SSND offset past the end",
         [](AiffFile& f) { putBe32(&f.chunk("SSND").body[0], 0x7FFFFFF0u); }, 0},
        {"no COMM", [](AiffFile& f) { f.chunk("COMM").id = "APPL"; }, 0},
        {"no SSND", [](AiffFile& f) { f.chunk("SSND").id = "APPL"; }, 0},
        {"a COMM too short", [](AiffFile& f) { f.chunk("COMM").body.resize(16); }, 0},
        {"0 channels", [](AiffFile& f) { f.chunk("COMM").body[1] = 0; }, 0},
        {"a rate of 0", [](AiffFile& f) { std::fill_n(&f.chunk("COMM").body[8], 10, 0); }, 0},
        {"a rate that is not a number",
         [](AiffFile& f) { std::fill_n(&f.chunk("COMM").body[8], 10, 0xff); }, 0},
        {"a sample size of 0", [](AiffFile& f) { f.chunk("COMM").body[7] = 0; }, 0},
    };
    // Every case starts from a fresh parse of the original bytes, so edits never carry over
    // between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AiffFile aiff = AiffFile::parse(original);
        c.edit(aiff);
        Bytes bytes = aiff.bytes();
        if (c.cutTo)
            bytes.resize(c.cutTo);
        const TempFile file("crafted.aiff", bytes);
        auto src = vbmp3::openSource(file.path().c_str());
        if (c.plays == 0) {
            EXPECT_FALSE(src);
            continue;
        }
        ASSERT_TRUE(src);
        EXPECT_EQ(src->meta().frames, c.plays);
        const std::vector<float> samples = readAll(*src);
        ASSERT_EQ(int64_t(samples.size()), c.plays * 2);
        // The three-iterator std::equal compares the played frames with the start of the WAV
        // decode. A shortened file must still play the source's opening samples.
        EXPECT_TRUE(std::equal(samples.begin(), samples.end(), source.begin()));
        // Plays again after its end.
        ASSERT_TRUE(src->seek(0));
        EXPECT_EQ(readAll(*src).size(), samples.size());
    }
}

// The codecs libsndfile decodes are shown the length found here: the frames in SSND, at most
// what COMM claims.
TEST(Aiff, CodecLengthsAreTheDataThatIsThere) {
    auto reference = openFixture("sine_ulaw.wav");
    ASSERT_TRUE(reference);
    const std::vector<float> source = readAll(*reference);
    const Bytes original = contentsOf(fixture("sine_ulaw.aifc"));
    const size_t cut = original.size() * 6 / 10;
    const auto ssnd = std::search(original.begin(), original.end(), "SSND", "SSND" + 4);
    const int64_t dataStart = (ssnd - original.begin()) + 16;
    struct Case {
        const char* what;
        uint32_t claim;
        int64_t plays;
        size_t cutTo = 0;
    };
    const Case cases[] = {
        {"COMM claims twice the data", 2 * 88200, 88200},
        {"COMM claims fewer frames", 1000, 1000},
        {"COMM says 0 frames", 0, 88200},
        {"cut at 60 %", 88200, (int64_t(cut) - dataStart) / 2, cut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AiffFile aiff = AiffFile::parse(original);
        // Every case rewrites COMM's frame count, including the cut case, where 88200 is the true
        // count.
        putBe32(&aiff.chunk("COMM").body[2], c.claim);
        Bytes bytes = aiff.bytes();
        if (c.cutTo)
            bytes.resize(c.cutTo);
        const TempFile file("ulaw.aifc", bytes);
        auto src = vbmp3::openSource(file.path().c_str());
        ASSERT_TRUE(src);
        EXPECT_EQ(src->meta().frames, c.plays);
        const std::vector<float> samples = readAll(*src);
        ASSERT_EQ(int64_t(samples.size()), c.plays * 2);
        EXPECT_TRUE(std::equal(samples.begin(), samples.end(), source.begin()));
    }
}

// The leading 'a' puts every character boundary at an odd byte count. A title that is valid UTF-8
// and a prefix of the name shows the cut fell between characters.
TEST(Aiff, AHugeNameIsCutAtACharacter) {
    std::string longName = "a";
    for (int i = 0; i < 50000; ++i)
        longName += "é";
    AiffFile aiff = AiffFile::parse(contentsOf(fixture("sine.aiff")));
    aiff.chunk("NAME").body.assign(longName.begin(), longName.end());
    const TempFile file("long_name.aiff", aiff.bytes());
    auto src = vbmp3::openSource(file.path().c_str());
    ASSERT_TRUE(src);
    const std::string& title = src->meta().title;
    EXPECT_TRUE(vbmp3::isValidUtf8(title));
    EXPECT_GT(title.size(), 1000u);
    EXPECT_EQ(title, longName.substr(0, title.size()));
}

// An 80-bit extended value is a sign, a 15-bit exponent biased by 16383, and a 64-bit mantissa
// with an explicit integer bit. For example, 0x400e is exponent 15, and mantissa 0xac44 followed
// by zeros gives 44100.
TEST(Aiff, ExtendedRates) {
    struct Case {
        std::array<uint8_t, 10> bytes;
        double rate; // NaN: not a number
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {{0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0}, 44100},
        {{0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0}, 48000},
        {{0x40, 0x0b, 0xfa, 0, 0, 0, 0, 0, 0, 0}, 8000},
        {{0x40, 0x0d, 0xad, 0xdd, 0x17, 0x45, 0xd1, 0x74, 0x5d, 0x17}, 22254.545454545},
        {{0x3f, 0xff, 0x80, 0, 0, 0, 0, 0, 0, 0}, 1},
        {{0xc0, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0}, -44100},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {{0x7f, 0xff, 0x80, 0, 0, 0, 0, 0, 0, 0}, nan}, // infinity
        {{0x7f, 0xff, 0xc0, 0, 0, 0, 0, 0, 0, 1}, nan},
        {{0x7f, 0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, nan}, // past a double
    };
    for (const Case& c : cases) {
        const double got = vbmp3::extendedToDouble(c.bytes);
        // NaN never compares equal, so the expected NaN cases are checked with isnan instead.
        if (std::isnan(c.rate))
            EXPECT_TRUE(std::isnan(got)) << got;
        else
            EXPECT_NEAR(got, c.rate, 1e-6);
    }
}

// The third layout field chooses byte order: with true, the 16-bit pair 0x80 0x00 reads as -32768,
// giving -1. Integers scale by 2 to the power of their bit count minus 1, so unsigned 0xc0 is (192
// - 128) / 128 = 0.5.
TEST(Pcm, SamplesOfEveryLayoutAtFullScale) {
    using E = vbmp3::PcmLayout::Encoding;
    struct Case {
        vbmp3::PcmLayout layout;
        Bytes in; // two samples
        float out[2];
    };
    const Case cases[] = {
        {{E::Signed, 1, true}, {0x80, 0x7f}, {-1.0f, 127 / 128.0f}},
        {{E::Unsigned, 1, true}, {0x00, 0xc0}, {-1.0f, 0.5f}},
        {{E::Signed, 2, true}, {0x80, 0x00, 0x40, 0x00}, {-1.0f, 0.5f}},
        {{E::Signed, 2, false}, {0x00, 0x80, 0x00, 0x40}, {-1.0f, 0.5f}},
        {{E::Signed, 3, true},
         {0xff, 0xff, 0xff, 0x00, 0x00, 0x01},
         {-1 / 8388608.0f, 1 / 8388608.0f}},
        {{E::Signed, 3, false}, {0x00, 0x00, 0x80, 0x00, 0x00, 0x40}, {-1.0f, 0.5f}},
        {{E::Signed, 4, true}, {0x80, 0, 0, 0, 0xc0, 0, 0, 0}, {-1.0f, -0.5f}},
        {{E::Float, 4, true}, {0x3f, 0x00, 0, 0, 0xbe, 0x80, 0, 0}, {0.5f, -0.25f}},
        {{E::Float, 8, true},
         {0x3f, 0xe0, 0, 0, 0, 0, 0, 0, 0xbf, 0xd0, 0, 0, 0, 0, 0, 0},
         {0.5f, -0.25f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout.bytes);
        // Starting from 9 makes a sample that decodePcm leaves unwritten fail the comparison.
        float out[2] = {9, 9};
        vbmp3::decodePcm(c.in.data(), 2, c.layout, out);
        EXPECT_EQ(out[0], c.out[0]);
        EXPECT_EQ(out[1], c.out[1]);
    }
}

} // namespace
