// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The album, track number and cover the desktop is sent, read from files made here by the
// tools that make them in the wild; and what is done with a cover.
#include "TrackTags.h"
#include "CoverArt.h"
#include "Id3Compression.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The name mixes accented Latin and CJK, so every writer and reader below must carry it as UTF-8
// for the comparisons with it to hold.
const QString kAlbum = QStringLiteral("Ça été, 東京");

// Returns true only when the tool ends within 60 s, exits normally and with code 0; a program that
// cannot be started also gives false. Its error channel is passed through, so a tool's complaint
// appears in the test log.
bool run(const QString& program, const QStringList& arguments) {
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(program, arguments);
    return tool.waitForFinished(60000) && tool.exitStatus() == QProcess::NormalExit &&
           tool.exitCode() == 0;
}

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives an empty array; callers test for that with isEmpty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& data) {
    QFile file(path);
    // These ASSERTs return from this helper only; the calling test goes on after a failed write.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(data), data.size());
}

QByteArray bigEndian32(quint32 value) {
    QByteArray bytes(4, '\0');
    // Most significant byte first: 8 becomes 00 00 00 08.
    qToBigEndian(value, bytes.data());
    return bytes;
}

// A FLAC picture block, as Vorbis comments carry it in METADATA_BLOCK_PICTURE.
QByteArray pictureBlock(quint32 type, const QByteArray& mime, const QByteArray& data) {
    // In order: picture type, MIME length, MIME, an empty description (length 0), width 8, height
    // 8, depth 24, colour count 0, data length and the data; 8x8 matches the cover ffmpeg makes
    // for the suite.
    return bigEndian32(type) + bigEndian32(quint32(mime.size())) + mime + bigEndian32(0) +
           bigEndian32(8) + bigEndian32(8) + bigEndian32(24) + bigEndian32(0) +
           bigEndian32(quint32(data.size())) + data;
}

// Seven bits per byte with each top bit clear: 0x1ff (511) becomes 00 00 03 7f, since 511 >> 7 is
// 3 and 511 & 0x7f is 0x7f. Bits above the 28th are dropped.
QByteArray syncSafe(quint32 size) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((size >> (7 * (3 - i))) & 0x7f);
    return bytes;
}

QByteArray id3Frame(const char* id, const QByteArray& body) {
    // The ID3v2.3 frame header: four-letter id, the body size as a plain big-endian number, then
    // two zero flag bytes.
    return QByteArray(id) + bigEndian32(quint32(body.size())) + QByteArray(2, '\0') + body;
}

// An ID3v2.3 tag with the album, the track number, an APIC frame for each picture (front
// covers: type 3) and then any further frames. claimedSize, when given, is what the header says
// instead of the true size.
QByteArray id3Tag(const QList<std::pair<char, QByteArray>>& pictures, quint32 claimedSize = 0,
                  const QByteArray& furtherFrames = {}) {
    // The leading byte 3 is the text encoding that ID3v2.4 defines as UTF-8.
    QByteArray frames = id3Frame("TALB", "\x03" + kAlbum.toUtf8());
    // Encoding byte 0, then "7/9"; the length 4 is given because the leading NUL would otherwise
    // end the literal. The reader must take the number before the slash to yield 7.
    frames += id3Frame("TRCK", QByteArray("\0"
                                          "7/9",
                                          4));
    // Each APIC body is encoding 0, "image/jpeg" ended by a NUL (12 bytes with the leading
    // encoding byte), the picture type, an empty NUL-ended description, then the picture.
    for (const auto& [type, data] : pictures)
        frames += id3Frame("APIC", QByteArray("\x00image/jpeg\x00", 12) + type + '\0' + data);
    frames += furtherFrames;
    // "ID3", version 3, revision 0 and flags 0, then the size; the explicit length 6 keeps the
    // NULs. A claimedSize of 0 means the true size of the frames.
    return QByteArray("ID3\x03\0\0", 6) +
           syncSafe(claimedSize ? claimedSize : quint32(frames.size())) + frames;
}

// A compressed ID3v2.3 text frame: its flags say zlib, and its body is the inflated size and
// the zlib stream, which is what qCompress makes.
QByteArray compressedFrame(const QByteArray& inflated) {
    // qCompress puts the inflated length, four bytes big-endian, before the zlib stream, which is
    // the layout an ID3v2.3 compressed frame body has.
    const QByteArray body = qCompress(inflated, 9);
    // Flag bytes 00 80: 0x80 in the second byte is the ID3v2.3 compression flag.
    return QByteArray("TXXX") + bigEndian32(quint32(body.size())) + QByteArray("\0\x80", 2) + body;
}

// A WAV file with an "id3 " chunk after its data, as taggers write one.
QByteArray wavWithId3(QByteArray wav, const QByteArray& tag) {
    QByteArray chunkSize(4, '\0');
    // RIFF sizes are little-endian and count only the chunk's own data.
    qToLittleEndian(quint32(tag.size()), chunkSize.data());
    wav += "id3 " + chunkSize + tag;
    // RIFF chunks end on an even offset; the pad byte is not counted in the chunk size.
    if (tag.size() % 2)
        wav += '\0';
    // The RIFF size at offset 4 covers everything after "RIFF" and that size field, hence minus 8.
    qToLittleEndian(quint32(wav.size() - 8), wav.data() + 4);
    return wav;
}

// The files made once for the whole suite are shared by its tests, each of which writes only new
// names or the same scratch file.
class Tracks : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder = new QTemporaryDir;
        // One 8x8 red JPEG frame; ffmpeg, sox and lame must be on the path.
        ASSERT_TRUE(run("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "color=c=red:s=8x8",
                                   "-frames:v", "1", path("cover.jpg")}));
        // Half a second of 440 Hz sine, 44.1 kHz, stereo, 16 bits.
        ASSERT_TRUE(run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", path("tone.wav"),
                                "synth", "0.5", "sine", "440"}));
        // An MP3 with no tags, which the crafted cases put their own tags in front of.
        ASSERT_TRUE(run("lame", {"--quiet", path("tone.wav"), path("plain.mp3")}));
        // These bytes are the reference that every embedded or saved picture is compared with,
        // byte for byte.
        cover = contentsOf(path("cover.jpg"));
        ASSERT_FALSE(cover.isEmpty());
    }
    static void TearDownTestSuite() { delete folder; }
    static QString path(const QString& name) { return folder->filePath(name); }

    // Inline statics need no definition outside the class; the folder lives until
    // TearDownTestSuite deletes it.
    static inline QTemporaryDir* folder = nullptr;
    static inline QByteArray cover;
};

TEST_F(Tracks, AlbumTrackNumberAndCoverOfEveryKind) {
    const QString tone = path("tone.wav");
    const QString jpeg = path("cover.jpg");
    const QString track = QStringLiteral("7");
    // The comment's value is the FLAC picture block in base64.
    const QString vorbisPicture =
        "METADATA_BLOCK_PICTURE=" +
        QString::fromLatin1(pictureBlock(3, "image/jpeg", cover).toBase64());
    // ffmpeg's options: the tone, then the cover as the attached picture, then the tags.
    const QStringList ffmpeg{"-v", "error", "-i", tone};
    // The second input is mapped as a video stream copied unchanged, so the embedded cover keeps
    // the exact bytes of cover.jpg, and marked as the attached picture.
    const QStringList withCover{"-i",   jpeg,   "-map",           "0",           "-map", "1",
                                "-c:v", "copy", "-disposition:v", "attached_pic"};
    // The M4A and AIFF cases get the number as a plain "7".
    const QStringList tags{"-metadata", "album=" + kAlbum, "-metadata", "track=" + track};
    struct Case {
        const char* kind;
        QString file;
        QList<std::pair<QString, QStringList>> commands;
        // Cases with no commands carry their whole file here; the WAV case holds the tone with an
        // ID3 tag whose number is "7/9".
        QByteArray written; // made here instead
    };
    // Each case must give the same album, number 7 and the exact cover bytes; the MP3 case writes
    // "7/12".
    const Case cases[] = {
        {"MP3, ID3v2 APIC",
         path("t.mp3"),
         {{"lame",
           {"--quiet", "--tl", kAlbum, "--tn", track + "/12", "--ti", jpeg, tone, path("t.mp3")}}},
         {}},
        {"FLAC picture",
         path("t.flac"),
         {{"flac",
           {"--silent", "-T", "ALBUM=" + kAlbum, "-T", "TRACKNUMBER=" + track, "-o", path("t.flac"),
            tone}},
          {"metaflac", {"--import-picture-from=" + jpeg, path("t.flac")}}},
         {}},
        {"Ogg Opus, METADATA_BLOCK_PICTURE",
         path("t.opus"),
         {{"opusenc",
           {"--quiet", "--album", kAlbum, "--tracknumber", track, "--picture", jpeg, tone,
            path("t.opus")}}},
         {}},
        {"Ogg Vorbis, METADATA_BLOCK_PICTURE",
         path("t.ogg"),
         {{"oggenc", {"--quiet", "-l", kAlbum, "-N", track, "-o", path("t.ogg"), tone}},
          {"vorbiscomment", {"-a", "-t", vorbisPicture, path("t.ogg")}}},
         {}},
        {"M4A, covr",
         path("t.m4a"),
         {{"ffmpeg", ffmpeg + withCover + tags + QStringList{path("t.m4a")}}},
         {}},
        {"AIFF, ID3 chunk",
         path("t.aiff"),
         {{"ffmpeg", ffmpeg + withCover + tags + QStringList{"-write_id3v2", "1", path("t.aiff")}}},
         {}},
        {"WAV, id3 chunk", path("t.wav"), {}, wavWithId3(contentsOf(tone), id3Tag({{3, cover}}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        for (const auto& [program, arguments] : c.commands)
            ASSERT_TRUE(run(program, arguments)) << program.toStdString();
        // Written after the commands, so a case may combine both.
        if (!c.written.isEmpty())
            write(c.file, c.written);
        // Named as another kind, it is read by its content.
        const QString misnamed = path(c.file.endsWith(".mp3") ? "misnamed.wav" : "misnamed.mp3");
        // Removed first because QFile::copy does not overwrite an existing file; the MP3 is copied
        // as .wav and every other kind as .mp3, so the extension never matches the content.
        QFile::remove(misnamed);
        ASSERT_TRUE(QFile::copy(c.file, misnamed));
        for (const QString& file : {c.file, misnamed}) {
            SCOPED_TRACE(file.toStdString());
            const TrackTags tags = readTrackTags(file);
            EXPECT_EQ(tags.album, kAlbum);
            EXPECT_EQ(tags.trackNumber, 7);
            EXPECT_EQ(tags.picture, cover);
        }
    }
}

// WAV's LIST/INFO chunk as ffmpeg writes it: the album in IPRD, the number in IPRT or ITRK,
// the text in UTF-8.
TEST_F(Tracks, AlbumAndTrackNumberFromWavInfo) {
    // -y lets ffmpeg write info.wav without asking.
    ASSERT_TRUE(run("ffmpeg", {"-v", "error", "-y", "-i", path("tone.wav"), "-metadata",
                               "album=" + kAlbum, "-metadata", "track=7", path("info.wav")}));
    const TrackTags tags = readTrackTags(path("info.wav"));
    EXPECT_EQ(tags.album, kAlbum);
    EXPECT_EQ(tags.trackNumber, 7);
}

// A name is bytes: a file and folder whose names are not UTF-8 (whose decoded form names no
// file) get their tags and the cover beside them.
TEST_F(Tracks, NamesThatAreNotUtf8GetTagsAndCover) {
    // The bytes are used as they are: 0xe9 alone and 0xff are not valid UTF-8, and the folder is
    // made with mkdir so no name is ever decoded.
    const QByteArray folderName = QFile::encodeName(folder->path()) + "/Caf\xe9 \xff";
    ASSERT_EQ(::mkdir(folderName.constData(), 0700), 0);
    const QByteArray track = folderName + "/\xe9t\xe9.mp3";
    const QByteArray beside = folderName + "/Cover.jpg";
    // Written through stdio with the byte name, so Qt's name conversion plays no part; an ASSERT
    // here ends only the lambda.
    const auto copy = [](const QByteArray& data, const QByteArray& to) {
        FILE* out = std::fopen(to.constData(), "wb");
        ASSERT_TRUE(out);
        EXPECT_EQ(std::fwrite(data.constData(), 1, size_t(data.size()), out), size_t(data.size()));
        std::fclose(out);
    };
    // Runs on every way out of the test, assertions included; files go before the folder because
    // rmdir needs it empty.
    const auto removeAll = qScopeGuard([&] {
        ::unlink(track.constData());
        ::unlink(beside.constData());
        ::rmdir(folderName.constData());
    });
    copy(id3Tag({{3, cover}}) + contentsOf(path("plain.mp3")), track);
    copy(cover, beside);
    // Without this check the test would prove nothing, since reading through a decoded name could
    // then succeed.
    ASSERT_FALSE(QFileInfo::exists(QFile::decodeName(track))) << "the decoded name is lossy";

    const TrackTags tags = readTrackTags(track);
    EXPECT_EQ(tags.album, kAlbum);
    EXPECT_EQ(tags.trackNumber, 7);
    EXPECT_EQ(tags.picture, cover);
    EXPECT_EQ(CoverArt::pictureBeside(track), beside);
    // Only the folder matters: a track that does not exist still finds the picture beside it.
    EXPECT_EQ(CoverArt::pictureBeside(QByteArray(folderName + "/missing.mp3")), beside);
}

TEST_F(Tracks, FrontCoverFirstAndNothingPastTheLimitOrCutShort) {
    const QByteArray audio = contentsOf(path("plain.mp3"));
    const QByteArray back = "\xff\xd8\xff back";
    // One byte past the limit and starting with the JPEG marker bytes, so only its size can rule
    // it out.
    QByteArray huge(TrackTags::pictureLimit + 1, 'x');
    huge.replace(0, 3, "\xff\xd8\xff");
    struct Case {
        const char* what;
        QByteArray file;
        QString album;
        QByteArray picture;
    };
    // Picture type 3 is the front cover and 4 the back cover; 200 << 20 claims 200 MiB, far more
    // than the file, and the 32 MiB of zeros compress to a small frame whose inflated size is
    // still 32 MiB.
    const Case cases[] = {
        {"the front cover, wherever it is", id3Tag({{4, back}, {3, cover}}) + audio, kAlbum, cover},
        {"no front cover: the first picture", id3Tag({{4, back}, {5, cover}}) + audio, kAlbum,
         back},
        {"a picture past the limit", id3Tag({{3, huge}}) + audio, kAlbum, {}},
        {"a tag that claims more than the file holds: its picture may be cut",
         id3Tag({{3, cover}}, 200 << 20) + audio,
         kAlbum,
         {}},
        {"a compressed frame of 32 MiB: the tag is left unread",
         id3Tag({{3, cover}}, 0, compressedFrame(QByteArray(32 << 20, '\0'))) + audio,
         {},
         {}},
        {"two tags in a row: the first", id3Tag({{3, cover}}) + id3Tag({}) + audio, kAlbum, cover},
        {"no tags", audio, {}, {}},
        {"not audio at all", QByteArray(4096, '\0'), {}, {}},
    };
    // Each case overwrites the same crafted.mp3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = path("crafted.mp3");
        write(file, c.file);
        const TrackTags tags = readTrackTags(file);
        EXPECT_EQ(tags.album, c.album);
        EXPECT_EQ(tags.picture, c.picture);
    }
    // Nor is a kind the player does not open, whatever TagLib knows of it.
    ASSERT_TRUE(run("ffmpeg", {"-v", "error", "-i", path("tone.wav"), "-c:a", "wmav2", "-metadata",
                               "album=Other", path("other.wma")}));
    // Encoded as WMA, with an album set, yet the expected album is empty.
    EXPECT_EQ(readTrackTags(path("other.wma")).album, QString());
    // Neither a folder nor a missing file is read.
    EXPECT_EQ(readTrackTags(folder->path()).album, QString());
    // A missing file gives empty tags rather than a failure.
    EXPECT_EQ(readTrackTags(path("missing.mp3")).album, QString());
}

TEST(Id3Compression, CompressedFramesAreFoundBehindWhatComesBeforeThem) {
    const auto frame = [](int version, const char* id, const QByteArray& body, char format) {
        const quint32 size = quint32(body.size());
        return QByteArray(id) + (version == 4 ? syncSafe(size) : bigEndian32(size)) + '\0' +
               format + body;
    };
    // The plain-size TALB header gains a byte, so the TXXX frame after it is found only once the
    // inserted zero is removed; as a syncsafe size, 0x1ff is 00 00 03 7f and has no 0xff.
    const QByteArray text(0x1ff, 'a'); // its size, 00 00 01 ff, unsynchronised gains a byte
    const QByteArray zipped = frame(3, "TXXX", "zlib", '\x80');
    // Every 0xff becomes ff 00; the text holds only 'a', so only the size byte changes.
    const QByteArray unsynchronised = QByteArray(frame(3, "TALB", text, 0) + zipped)
                                          .replace(QByteArray("\xff", 1), QByteArray("\xff\0", 2));
    struct Case {
        const char* what;
        char version;
        char flags;
        QByteArray body;
        bool compressed;
    };
    // Zero padding ends the frame walk, so a frame behind it is not seen. The v2.3 extended header
    // (flag 0x40) gives a size of 6 that excludes its own size field. In 2.4 the compression bit
    // is 0x08, and 0x01 alone gives false. Plain 2.3-style sizes in a 2.4 tag must still be
    // walked, 00 00 01 ff being no valid syncsafe number.
    const Case cases[] = {
        {"2.3, after a text", 3, 0, frame(3, "TALB", text, 0) + zipped, true},
        {"2.3, none", 3, 0, frame(3, "TALB", text, 0) + frame(3, "TPE1", "x", 0), false},
        {"2.3, behind padding", 3, 0, frame(3, "TALB", text, 0) + QByteArray(10, '\0') + zipped,
         false},
        {"2.3, after an extended header", 3, 0x40,
         bigEndian32(6) + QByteArray(6, '\0') + frame(3, "TALB", text, 0) + zipped, true},
        {"2.3, unsynchronised as a whole", 3, char(0x80), unsynchronised, true},
        {"2.4, after a text", 4, 0, frame(4, "TALB", text, 0) + frame(4, "TXXX", "zlib", 0x08),
         true},
        {"2.4 with 2.3-style sizes", 4, 0,
         frame(3, "TALB", text, 0) + frame(3, "TXXX", "zlib", 0x08), true},
        {"2.4, only other flags", 4, 0, frame(4, "TALB", text, 0x01), false},
        {"2.2 has no such frames", 2, 0, frame(3, "TALB", text, 0) + zipped, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The ten-byte header: "ID3", version, revision 0, flags, then the syncsafe body size that
        // id3BodySize must give back.
        const QByteArray header =
            QByteArray("ID3") + c.version + '\0' + c.flags + syncSafe(quint32(c.body.size()));
        EXPECT_EQ(id3BodySize(header), c.body.size());
        EXPECT_EQ(id3TagHasCompressedFrame(header, c.body), c.compressed);
    }
    // A header that does not start with "ID3" gives -1.
    EXPECT_EQ(id3BodySize("RIFF\0\0\0\0\0\0"), -1);
}

TEST_F(Tracks, EmbeddedCoverIsSavedOnceUnderItsHash) {
    QTemporaryDir cache;
    const QString covers = cache.filePath("zemplay/covers");
    // The covers folder does not exist yet, so savedPicture must create both of its levels; the
    // name is the SHA-256 of the bytes in hex plus ".jpg".
    const QString saved = CoverArt::savedPicture(cover, covers);
    EXPECT_EQ(saved, covers + '/' +
                         QCryptographicHash::hash(cover, QCryptographicHash::Sha256).toHex() +
                         ".jpg");
    EXPECT_EQ(contentsOf(saved), cover);

    // Present already: not written again (the same file), only marked as wanted now, so the
    // cache keeps it over older ones.
    const QDateTime old = QDateTime::currentDateTime().addDays(-1);
    {
        QFile file(saved);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // A day back, so that the refresh below shows in the modification time.
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(saved).constData(), &before), 0);
    EXPECT_EQ(CoverArt::savedPicture(cover, covers), saved);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(saved).constData(), &after), 0);
    // The same inode shows that the file was kept, not replaced by a new one.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_GT(QFileInfo(saved).lastModified(), old.addSecs(3600));
    EXPECT_EQ(QDir(covers).entryList(QDir::Files), QStringList{QFileInfo(saved).fileName()});

    // What is not a picture is not offered as one; a folder that cannot be made saves nothing.
    for (const QByteArray& notAPicture : {QByteArray("\x7f"
                                                     "ELF\x02\x01\x01",
                                                     7),
                                          QByteArray("<html>cover</html>"), QByteArray()})
        EXPECT_EQ(CoverArt::savedPicture(notAPicture, covers), QString());
    // None of the rejected inputs left a file behind.
    EXPECT_EQ(QDir(covers).entryList(QDir::Files).size(), 1);
    write(cache.filePath("file"), "x");
    // A plain file stands where a folder is needed, so the covers folder cannot be made.
    EXPECT_EQ(CoverArt::savedPicture(cover, cache.filePath("file/covers")), QString());
}

TEST(CoverArt, PictureBesideTheTrackByNameInAnyCase) {
    struct Case {
        QStringList files;
        QStringList folders;
        QString expected;
    };
    // Names match in any case, and .jpeg counts. folder.jpg wins over front.png, and cover.jpg
    // over cover.png and front.jpg. Back, album, .gif and names with more after the extension are
    // not taken, and a folder named like a picture is passed over.
    const Case cases[] = {
        {{"Cover.JPG"}, {}, "Cover.JPG"},
        {{"front.png", "folder.jpg"}, {}, "folder.jpg"},
        {{"cover.png", "cover.jpg", "front.jpg"}, {}, "cover.jpg"},
        {{"FRONT.JPEG"}, {}, "FRONT.JPEG"},
        {{"back.jpg", "cover.gif", "album.jpg", "cover.jpg.part"}, {}, ""},
        {{"folder.png"}, {"cover.jpg"}, "folder.png"},
        {{}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files.join(' ').toStdString());
        QTemporaryDir album;
        for (const QString& name : c.files)
            write(album.filePath(name), "\xff\xd8\xff");
        for (const QString& name : c.folders)
            QDir(album.path()).mkdir(name);
        // The track itself is never written; only its folder is searched.
        const QString found = CoverArt::pictureBeside(album.filePath("01 track.flac"));
        EXPECT_EQ(found, c.expected.isEmpty() ? QString() : album.filePath(c.expected));
    }
}

// The cache keeps the pictures last wanted within its limit; the one in use stays, even alone
// past the limit.
TEST(CoverArt, CacheLetsTheLeastRecentlyWantedGoFirst) {
    struct Case {
        qint64 limit;
        QString keep;
        QStringList left;
    };
    // Oldest first: a (4 bytes), b (3), c (2), d (1).
    const Case cases[] = {
        {10, "d", {"a", "b", "c", "d"}},
        {6, "d", {"b", "c", "d"}},
        {3, "d", {"c", "d"}},
        {3, "a", {"a"}},
        {0, "b", {"b"}},
    };
    // Sizes total 10. With limit 6, dropping a (4) leaves 6. With limit 3 and d kept, a and b go.
    // With limit 3 and a kept, a alone is already 4, so every other goes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        QTemporaryDir covers;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        int age = 4;
        for (const char* name : {"a", "b", "c", "d"}) {
            // age serves as both the size and the minutes back: a is 4 bytes and 4 minutes old,
            // down to d at 1 byte and 1 minute; the decrement at the end of the loop step moves to
            // the next name.
            write(covers.filePath(QLatin1String(name)), QByteArray(age, 'x'));
            QFile file(covers.filePath(QLatin1String(name)));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(
                file.setFileTime(now.addSecs(-60 * age--), QFileDevice::FileModificationTime));
        }
        CoverArt::trimCache(covers.path(), c.limit, covers.filePath(c.keep));
        // Sorted by name so the list compares with the expected one.
        QStringList left = QDir(covers.path()).entryList(QDir::Files, QDir::Name);
        EXPECT_EQ(left, c.left);
    }
}

} // namespace
