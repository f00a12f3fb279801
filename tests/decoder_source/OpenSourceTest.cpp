// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "SourceTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using vbmp3::openSource;

namespace {

struct FormatCase {
    const char* file;
    int rate;
    int channels;
    int64_t frames; // exact; -1 when only the decoder knows (no gapless information)
    int kbps;
};

// MPEG files with an encoder header are gapless: exactly the source's frames.
const FormatCase kFormats[] = {
    {"sine_s16_stereo.wav", 44100, 2, 88200, 1411},
    {"mono_u8.wav", 22050, 1, 22050, 176},
    {"mono_s24.wav", 48000, 1, 48000, 1152},
    {"float32.wav", 44100, 2, 44100, 2822},
    {"extensible.wav", 44100, 2, 44100, 1411},
    {"data_overclaim.wav", 8000, 1, 4000, 128},
    {"cbr_plain.mp3", 44100, 2, 88200, 128},
    {"vbr_xing.mp3", 44100, 2, 88200, 0},
    {"vbr_noheader.mp3", 44100, 2, -1, 0},
    {"sine.mp2", 44100, 2, -1, 192},
    {"sine.mp1", 48000, 2, 38400, 192},
    {"mpeg2_22k.mp3", 22050, 1, 22050, 64},
    {"mpeg25_8k.mp3", 8000, 1, 8000, 32},
    {"riff_mpeg.wav", 44100, 2, 88200, 128},
    {"rmp3.rmp", 44100, 2, 88200, 128},
    {"wav_named.mp3", 44100, 2, 88200, 1411},
    {"mp3_named.wav", 44100, 2, 88200, 128},
    // Lenient where other players are.
    {"freeformat.mp3", 44100, 2, 88200, 200},
    {"data_size_zero.wav", 8000, 1, 8000, 128}, // plays to the end of the file
    {"two_fmt.wav", 8000, 1, 8000, 128},        // the first fmt chunk wins
    // The lowest and highest rates played, and telephony's 5.5 kHz.
    {"rate_1000.wav", 1000, 1, 2048, 16},
    {"rate_5512.wav", 5512, 1, 2048, 88},
    {"rate_768000.wav", 768000, 1, 2048, 12288},
    // A header frame whose count does not match the frames that follow is no more than a hint:
    // every frame plays, and the encoder's delay and padding still make it the source's length.
    {"xing_frames_0.mp3", 44100, 2, 88200, 128},
    {"xing_frames_1.mp3", 44100, 2, 88200, 128},
    {"xing_frames_20.mp3", 44100, 2, 88200, 128},
    {"xing_frames_4294967295.mp3", 44100, 2, 88200, 128},
    // Two files joined end to end play to the end of the second, as mpg123 plays them: every
    // frame whole (78 frames of 1152 each), as one encoder's padding does not hold for both.
    {"joined.mp3", 44100, 2, 2 * 78 * 1152, 128},
    // An APEv2 tag with only its footer after the last frame is a tag, not garbage cut into
    // that frame: all 78 frames play.
    {"ape_footer.mp3", 44100, 2, 88200, 128},
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.file;
}

class Formats : public testing::TestWithParam<FormatCase> {};

TEST_P(Formats, RecordMatchesWhatDecodes) {
    const FormatCase& c = GetParam();
    auto src = openFixture(c.file);
    ASSERT_TRUE(src);
    const vbmp3::TrackMeta& m = src->meta();
    EXPECT_EQ(m.rate, c.rate);
    EXPECT_EQ(m.channels, c.channels);
    if (c.frames >= 0) {
        EXPECT_EQ(m.frames, c.frames);
    } else {
        // No bitrate guess: within the encoder's delay and last frame of the source's 2 s.
        EXPECT_GE(m.frames, 88200);
        EXPECT_LT(m.frames, 88200 + 3 * 1152);
    }
    if (c.kbps > 0)
        EXPECT_EQ(m.bitrateKbps, c.kbps);
    else
        EXPECT_GT(m.bitrateKbps, 32);

    const std::vector<float> samples = readAll(*src);
    EXPECT_EQ(int64_t(samples.size()), m.frames * m.channels);
    float peak = 0;
    for (float s : samples) {
        ASSERT_LE(std::abs(s), 1.0f);
        peak = std::max(peak, std::abs(s));
    }
    EXPECT_GT(peak, 0.2f) << "silence";
    EXPECT_EQ(src->read(const_cast<float*>(samples.data()), 16), 0u) << "read past the end";
}

INSTANTIATE_TEST_SUITE_P(OpenSource, Formats, testing::ValuesIn(kFormats), [](const auto& info) {
    std::string n = info.param.file;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

struct TagCase {
    const char* file;
    const char* title;
    const char* artist;
};

const TagCase kTags[] = {
    {"cbr_id3v2.mp3", "Grüße ♪", "Künstler"},             // ID3v2.3 UTF-16 with BOM
    {"tag_latin1.mp3", "Café Title", "Café Artist"},      // ID3v2.3 Latin-1
    {"tag_utf16be.mp3", "Ünïcode ♪", "Big Endian"},       // ID3v2.4 UTF-16BE
    {"tag_utf8.mp3", "日本語 title", "Ärtist"},           // ID3v2.4 UTF-8
    {"tag_utf16_nobom.mp3", "Ünïcode ♪", "No Mark"},      // UTF-16 without a mark: big-endian
    {"id3v1_only.mp3", "Old Café", "V1 Artist"},          // Latin-1 ID3v1
    {"info_title.wav", "Riff Title", "Riff Artist Café"}, // RIFF INFO, Latin-1
    {"rmp3.rmp", "Rmp Title", "Rmp Artist"},              // INFO around MPEG data
    {"cbr_plain.mp3", "", ""},
    {"sine_s16_stereo.wav", "", ""},
    // 100000 user-defined text frames before the title: read in one pass.
    {"many_frames_tag.mp3", "After Many Frames", "Tag Artist"},
};

TEST(OpenSource, TitleAndArtistPerTagKind) {
    for (const TagCase& c : kTags) {
        SCOPED_TRACE(c.file);
        auto src = openFixture(c.file);
        ASSERT_TRUE(src);
        EXPECT_EQ(src->meta().title, c.title);
        EXPECT_EQ(src->meta().artist, c.artist);
    }
}

std::string tempPath(const char* what) {
    return (fs::path(testing::TempDir()) /
            (std::string("zemplay_src_") + std::to_string(getpid()) + "_" + what))
        .string();
}

TEST(OpenSource, RefusesWhatIsNotAPlayableFile) {
    // Each with its reason, in a listener's words.
    const struct {
        const char* file;
        const char* why;
    } bad[] = {
        {"missing.mp3", "no such file"},
        {"text.mp3", "not a sound file"},
        {"random.mp3", "not a sound file"},
        {"empty.mp3", "empty file"},
        {"hugetag.mp3", "damaged ID3v2 tag: longer than the file"},
        {"corrupt_fmt.wav", "damaged WAV header"},
        {"truncated_header.wav", "damaged WAV header"},
        // A rate no 32-bit field can hold (the rates the output cannot play are refused when the
        // track is opened for playing).
        {"rate_4000000000.wav", "damaged WAV file"},
        // Other kinds of file, even with a whole MP3 stream inside.
        {"elf_then_mp3.bin", "not a sound file: a program or library"},
        {"pdf_then_mp3.pdf", "not a sound file: a PDF document"},
        {"png_then_mp3.png", "not a sound file: a PNG image"},
        {"archive_then_mp3.a", "not a sound file: an archive or package"},
        {"mp3_in.tar", "not a sound file: a tar archive"},
        {"long_cbr.mp3.gz", "not a sound file: a gzip archive"},
        // Named as sounds of the other kinds.
        {"picture.flac", "not a sound file: a PNG image"},
        {"program.opus", "not a sound file: a program or library"},
        {"document.m4a", "not a sound file: a PDF document"},
        {"picture.m4a", "not a sound file: a HEIF image"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.file);
        std::string why;
        EXPECT_FALSE(openSource(fixture(c.file).c_str(), &why));
        EXPECT_EQ(why, c.why);
    }
    {
        Bytes headerOnly = contentsOf(fixture("sine_s16_stereo.wav"));
        headerOnly.resize(12 + 8 + 16); // RIFF, fmt and no data chunk
        const TempFile file("no_data.wav", headerOnly);
        std::string why;
        EXPECT_FALSE(openSource(file.path().c_str(), &why));
        EXPECT_EQ(why, "WAV file without audio");
    }
    {
        // A movie whose moov holds no track at all.
        const Bytes movie = {0, 0, 0, 16, 'f', 't', 'y', 'p', 'M', '4', 'A', ' ',
                             0, 0, 0, 0,  0,   0,   0,   8,   'm', 'o', 'o', 'v'};
        const TempFile file("no_track.m4a", movie);
        std::string why;
        EXPECT_FALSE(openSource(file.path().c_str(), &why));
        EXPECT_EQ(why, "no audio track in this MP4 file");
    }
    EXPECT_FALSE(openSource(ZEMPLAY_FIXTURE_DIR)) << "folder";
    EXPECT_FALSE(openSource("/dev/zero")) << "device";
    EXPECT_FALSE(openSource(nullptr));

    // A FIFO with no writer: opening it for reading would block for ever.
    const std::string fifo = tempPath("fifo.mp3");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(openSource(fifo.c_str())) << "fifo";
    fs::remove(fifo);

    if (geteuid() != 0) {
        const std::string locked = tempPath("locked.mp3");
        fs::copy_file(fixture("cbr_plain.mp3"), locked);
        fs::permissions(locked, fs::perms::none);
        EXPECT_FALSE(openSource(locked.c_str())) << "unreadable";
        fs::remove(locked);
    }
}

// Found by fuzzing: an INFO entry whose size runs backwards kept libsndfile's chunk parser
// going for minutes. Only the fmt and data chunks reach it now.
TEST(OpenSource, WavWithAListEntryRunningBackwardsOpensAtOnce) {
    const unsigned char bytes[] = {
        0x52, 0x49, 0x46, 0x46, 0x80, 0x56, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6d,
        0x74, 0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x22, 0x56, 0x00, 0x00,
        0x44, 0xac, 0x00, 0x00, 0x02, 0x00, 0x10, 0x00, 0x4c, 0x49, 0x53, 0x54, 0x32, 0x00,
        0x00, 0x00, 0x49, 0x4e, 0x46, 0x4f, 0x49, 0x4e, 0xbf, 0xb2, 0xf3, 0xff, 0xff, 0xff,
        0xad, 0x96, 0x66, 0x66, 0x20, 0x54, 0x9b, 0x8b, 0x93, 0x9a, 0xff, 0xff, 0xb6, 0xbe,
        0x52, 0x54, 0x12, 0x00, 0x00, 0x00, 0x52, 0x69, 0x66, 0x66, 0x20, 0x41, 0x72, 0x74,
        0x69, 0x73, 0x74, 0x20, 0x43, 0x61, 0x66, 0xe9, 0x00, 0x00, 0x64, 0x61, 0x74, 0x61,
        0x22, 0x56, 0xf7, 0x3b, 0x4a, 0x3e, 0xa3, 0xe0, 0x13, 0xff, 0xf7};
    const std::string path = tempPath("backwards_list.wav");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    auto src = openSource(path.c_str());
    ASSERT_TRUE(src);
    // The data chunk claims far more than the 9 bytes there; what is there plays.
    EXPECT_GT(src->meta().frames, 0);
    EXPECT_LE(src->meta().frames, 4);
    fs::remove(path);
}

TEST(OpenSource, RiffWrappedMpegStopsAtTheDataChunk) {
    // The chunk after the data chunk holds the same MPEG stream again.
    auto wrapped = openFixture("riff_mpeg.wav");
    auto plain = openFixture("cbr_plain.mp3");
    ASSERT_TRUE(wrapped && plain);
    EXPECT_EQ(readAll(*wrapped), readAll(*plain));
}

TEST(OpenSource, GaplessMp3HasTheSourceLength) {
    auto wav = openFixture("sine_s16_stereo.wav");
    auto mp3 = openFixture("vbr_xing.mp3");
    ASSERT_TRUE(wav && mp3);
    EXPECT_EQ(readAll(*mp3).size(), readAll(*wav).size());
}

TEST(OpenSource, StreamCutShortPlaysWhatItHas) {
    auto src = openFixture("truncated.mp3");
    ASSERT_TRUE(src);
    // Its header claims the whole 2 s: the length must be what is really there.
    const size_t decoded = readAll(*src).size() / 2;
    EXPECT_GT(decoded, 44100u);
    EXPECT_EQ(int64_t(decoded), src->meta().frames);
}

float peakOf(const std::vector<float>& samples) {
    float peak = 0;
    for (float s : samples)
        peak = std::max(peak, std::abs(s));
    return peak;
}

// Garbage inside a stream (a damaged download) is passed over: what follows it plays, the
// length is what plays, and the join is no louder than the music.
TEST(OpenSource, DamageInsideAStreamIsSkipped) {
    struct Case {
        const char* file;
        int64_t atLeast; // frames of the undamaged file that must still play
    };
    auto clean = openFixture("long_cbr.mp3");
    ASSERT_TRUE(clean);
    const int64_t whole = clean->meta().frames;
    const float music = peakOf(readAll(*clean));
    const int64_t framesIn64k = 65536 / 417 * 1152;
    const Case cases[] = {
        {"damaged.mp3", 88200 - (3000 / 417 + 3) * 1152}, // 3000 bytes written over
        {"damaged_64k_over.mp3", whole - framesIn64k - 3 * 1152},
        {"damaged_64k_inserted.mp3", whole - 2 * 1152},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto src = openFixture(c.file);
        ASSERT_TRUE(src);
        const std::vector<float> samples = readAll(*src);
        const auto decoded = int64_t(samples.size()) / 2;
        EXPECT_EQ(decoded, src->meta().frames);
        EXPECT_GE(decoded, c.atLeast);
        if (std::string(c.file) != "damaged.mp3") { // a louder tone
            EXPECT_LE(peakOf(samples), music * 1.02f) << "a click where the garbage was";
        }
    }
}

// A few junk bytes between frames (some encoders and editors leave them) lose no frame: the
// stream plays on without a fade or a muted frame.
TEST(OpenSource, JunkBetweenFramesLosesNothing) {
    auto src = openFixture("junk_between_frames.mp3"); // 3 bytes after every fifth frame
    ASSERT_TRUE(src);
    const std::vector<float> samples = readAll(*src);
    EXPECT_EQ(int64_t(samples.size()) / 2, src->meta().frames);
    EXPECT_EQ(src->meta().frames, 88200) << "gapless, as without the junk";
    // Past the encoder's delay, every frame's worth of the tone is at full level.
    for (size_t at = 2 * 1152 * 2; at + 1152 * 2 <= samples.size() - 1152 * 2; at += 1152 * 2)
        ASSERT_GT(peakOf({samples.begin() + std::ptrdiff_t(at),
                          samples.begin() + std::ptrdiff_t(at + 1152 * 2)}),
                  0.4f)
            << "quiet at frame " << at / 2;
}

// A second stream of another rate and channel count after the first goes on, converted to
// the format the file opened with.
TEST(OpenSource, ChangeOfFormatMidStreamPlaysOnConverted) {
    auto src = openFixture("joined_rates.mp3"); // 2 s at 44100 Hz stereo, 1 s at 22050 Hz mono
    ASSERT_TRUE(src);
    EXPECT_EQ(src->meta().rate, 44100);
    EXPECT_EQ(src->meta().channels, 2);
    const std::vector<float> samples = readAll(*src);
    const auto decoded = int64_t(samples.size()) / 2;
    EXPECT_EQ(decoded, src->meta().frames);
    EXPECT_GE(decoded, 88200 + 44100);
    EXPECT_GT(peakOf({samples.end() - 44100, samples.end()}), 0.2f) << "silence after the change";
}

// The machine's own programs and libraries are not sound, however many frame-like bytes they
// hold.
TEST(OpenSource, RefusesThisMachinesExecutablesAndLibraries) {
    std::vector<std::string> files{"/proc/self/exe"};
    for (const char* dir : {"/usr/bin", "/usr/lib/x86_64-linux-gnu", "/usr/lib"}) {
        std::vector<std::string> found;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir, ec))
            if (entry.is_regular_file(ec) && entry.file_size(ec) > 4096)
                found.push_back(entry.path().string());
        std::sort(found.begin(), found.end());
        for (size_t i = 0; i < found.size() && i < 400; i += 20)
            files.push_back(found[i]);
    }
    ASSERT_GT(files.size(), 5u);
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        EXPECT_FALSE(openSource(f.c_str()));
    }
}

TEST(OpenSource, FileThatVanishesWhilePlayingEnds) {
    for (const char* name : {"sine_s16_stereo.wav", "cbr_plain.mp3"}) {
        SCOPED_TRACE(name);
        const std::string path = tempPath(name);
        fs::copy_file(fixture(name), path, fs::copy_options::overwrite_existing);
        auto src = openSource(path.c_str());
        ASSERT_TRUE(src);
        std::vector<float> block(1024 * 2);
        EXPECT_GT(src->read(block.data(), 1024), 0u);
        fs::resize_file(path, 0);
        fs::remove(path);
        size_t total = 0;
        while (size_t n = src->read(block.data(), 1024))
            total += n;
        EXPECT_LT(int64_t(total), src->meta().frames);
        EXPECT_FALSE(src->seek(0) && src->read(block.data(), 1024) > 0);
    }
}

} // namespace
