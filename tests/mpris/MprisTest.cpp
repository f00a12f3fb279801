// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The player on the bus: what each property holds and with which D-Bus type, and what the
// desktop hears when something changes, whoever changed it.
#include "MprisBus.h"

#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Positions, lengths and seek offsets over the bus are in microseconds, while the fake's trace
// shows seeks in whole seconds: a Seek of 10 * kSecond from 100.4 s traces as seek(110).
constexpr qlonglong kSecond = 1000000;

// A record as the library fills it: a title and an artist with what follows their NUL.
void fillRecord(FakeDecoder& fake, const char* title, const char* artist) {
    fake.openFill = [title, artist](char*, TrackInfo8* info) {
        *info = TrackInfo8{};
        // The title is copied without its terminator; the zeroed record from the line above ends
        // it.
        std::memcpy(info->title, title, std::strlen(title));
        std::memcpy(info->artist, artist, std::strlen(artist) + 1);
        // Bytes after the artist's NUL, which must not reach the metadata:
        // PlayerPropertiesCarryTheirDBusTypes expects the artist list to be just "Artist".
        std::memcpy(info->artist + std::strlen(artist) + 1, "junk", 4);
        // The record's length; the properties test reads it back as 300 * kSecond.
        info->length = 300;
    };
}

// Each root property is checked for its D-Bus signature as well as its value, since a client may
// refuse a property of the wrong type even when its value matches.
TEST(Mpris, RootInterfaceSaysWhoThePlayerIs) {
    MprisFixture f;
    struct Case {
        const char* name;
        const char* signature;
        QVariant value;
    };
    // What the desktop entry offers, the bus offers too.
    QFile entry(QStringLiteral(ZEMPLAY_DESKTOP_ENTRY));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    QStringList types;
    // Only the MimeType line is taken: mid(9) drops "MimeType=", and empty pieces are skipped so
    // the entry's closing ';' adds no empty type.
    for (const QByteArray& line : entry.readAll().split('\n')) {
        if (line.startsWith("MimeType="))
            types = QString::fromUtf8(line.mid(9)).split(u';', Qt::SkipEmptyParts);
    }
    // These types must be in the entry, and SupportedMimeTypes below must equal the entry's whole
    // list, so the bus and the desktop entry cannot drift apart.
    for (const char* type : {"audio/mpeg", "audio/mp2", "audio/x-mp1", "audio/x-rmp", "audio/x-wav",
                             "audio/flac", "audio/x-vorbis+ogg", "audio/x-opus+ogg", "audio/mp4",
                             "audio/x-aiff", "audio/x-rf64", "audio/x-w64"})
        EXPECT_TRUE(types.contains(QLatin1String(type))) << type;
    for (const Case& c :
         {Case{"Identity", "s", QStringLiteral("zemplay")},
          Case{"DesktopEntry", "s", QStringLiteral("zemplay")}, Case{"CanQuit", "b", true},
          Case{"CanRaise", "b", true}, Case{"HasTrackList", "b", false},
          Case{"SupportedUriSchemes", "as", QStringList{"file"}},
          Case{"SupportedMimeTypes", "as", types}}) {
        const QVariant value = f.get(kRoot, c.name);
        EXPECT_EQ(signatureOf(value), QLatin1String(c.signature)) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
}

// The file is opened through the dialog, with a space, a non-ASCII letter and a percent sign in
// its name, so xesam:url must percent-encode all three.
TEST(Mpris, PlayerPropertiesCarryTheirDBusTypes) {
    MprisFixture f;
    fillRecord(f.fake, "Song", "Artist");
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("a b ü%.mp3"));
    f.dialog->answers.push_back(path);
    f.button("openButton")->click();
    // Playing at 42 s, so Position reads 42 * kSecond; CanGoPrevious is true because a playing
    // track has a start to go back to.
    f.tick(Player::playing, 42);

    struct Case {
        const char* name;
        const char* signature;
        QVariant value;
    };
    for (const Case& c :
         {Case{"PlaybackStatus", "s", QStringLiteral("Playing")},
          Case{"LoopStatus", "s", QStringLiteral("None")}, Case{"Rate", "d", 1.0},
          Case{"MinimumRate", "d", 1.0}, Case{"MaximumRate", "d", 1.0}, Case{"Shuffle", "b", false},
          Case{"Volume", "d", 1.0}, Case{"Position", "x", 42 * kSecond},
          Case{"CanGoNext", "b", false}, Case{"CanGoPrevious", "b", true},
          Case{"CanPlay", "b", true}, Case{"CanPause", "b", true}, Case{"CanSeek", "b", true},
          Case{"CanControl", "b", true}, Case{"Metadata", "a{sv}", {}}}) {
        const QVariant value = f.get(kPlayer, c.name);
        EXPECT_EQ(signatureOf(value), QLatin1String(c.signature)) << c.name;
        if (c.value.isValid()) {
            EXPECT_EQ(value, c.value) << c.name;
        }
    }

    const QVariantMap metadata = mapOf(f.get(kPlayer, "Metadata"));
    EXPECT_EQ(signatureOf(metadata.value("mpris:trackid")), "o");
    EXPECT_EQ(signatureOf(metadata.value("mpris:length")), "x");
    EXPECT_EQ(metadata.value("mpris:length").toLongLong(), 300 * kSecond);
    EXPECT_EQ(signatureOf(metadata.value("xesam:title")), "s");
    EXPECT_EQ(metadata.value("xesam:title").toString(), f.widget<QLineEdit>("titleBox")->text());
    EXPECT_EQ(signatureOf(metadata.value("xesam:artist")), "as");
    EXPECT_EQ(metadata.value("xesam:artist").toStringList(), QStringList{"Artist"});
    EXPECT_EQ(signatureOf(metadata.value("xesam:url")), "s");
    // Worked: "a b ü%.mp3" becomes "a%20b%20%C3%BC%25.mp3" (space, ü as two UTF-8 bytes, %), and
    // the folder is encoded the same way with its slashes kept.
    EXPECT_EQ(metadata.value("xesam:url").toString(),
              "file://" + QString::fromUtf8(QUrl::toPercentEncoding(folder.path(), "/")) +
                  "/a%20b%20%C3%BC%25.mp3");
}

// Album, track number and cover come from the file's tags; the title stays the library's.
TEST(Mpris, MetadataCarriesAlbumTrackNumberAndCoverFromTheTags) {
    QTemporaryDir folder;
    // The cache home is pointed into the temporary folder so the saved cover lands under
    // cache/zemplay/covers; the scope guard puts the old value back on every way out, an ASSERT's
    // early return included.
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(folder.filePath("cache")));
    const auto restoreCache = qScopeGuard([&] { qputenv("XDG_CACHE_HOME", oldCache); });
    const QString cover = folder.filePath("picture.jpg");
    const QString tone = folder.filePath("tone.wav");
    const QString tagged = folder.filePath("tagged.mp3");
    QDir(folder.path()).mkdir("plain");
    const QString plain = folder.filePath("plain/plain.mp3");
    // The untagged file gets a picture beside it named Folder.PNG, which its artUrl must point to.
    const QString beside = folder.filePath("plain/Folder.PNG");
    // Each tool must exit with 0; a failure stops the test and names the tool. lame's --tn "3/10"
    // must give trackNumber 3, not 10.
    for (const QStringList& command :
         {QStringList{"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=blue:s=8x8",
                      "-frames:v", "1", cover},
          QStringList{"sox", "-n", "-r", "44100", "-c", "2", tone, "synth", "0.2", "sine", "440"},
          QStringList{"lame", "--quiet", "--tl", "Ünïcode Album", "--tn", "3/10", "--ti", cover,
                      tone, tagged},
          QStringList{"lame", "--quiet", tone, plain}, QStringList{"cp", cover, beside}})
        ASSERT_EQ(QProcess::execute(command.first(), command.mid(1)), 0)
            << command.first().toStdString();
    QFile picture(cover);
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
    const QByteArray pictureBytes = picture.readAll();

    MprisFixture f;
    fillRecord(f.fake, "Song", "Artist");
    f.dialog->answers.push_back(tagged);
    f.button("openButton")->click();
    // The cover comes later than the rest, so the test waits for metadata that has artUrl.
    QVariantMap metadata =
        f.metadataWhen([](const QVariantMap& m) { return m.contains("mpris:artUrl"); });
    EXPECT_EQ(metadata.value("xesam:title").toString(), "Song");
    EXPECT_EQ(signatureOf(metadata.value("xesam:album")), "s");
    EXPECT_EQ(metadata.value("xesam:album").toString(), "Ünïcode Album");
    EXPECT_EQ(signatureOf(metadata.value("xesam:trackNumber")), "i");
    EXPECT_EQ(metadata.value("xesam:trackNumber").toInt(), 3);
    EXPECT_EQ(signatureOf(metadata.value("mpris:artUrl")), "s");
    const QUrl art(metadata.value("mpris:artUrl").toString());
    EXPECT_TRUE(art.isLocalFile());
    EXPECT_EQ(QFileInfo(art.toLocalFile()).absolutePath(), folder.filePath("cache/zemplay/covers"));
    QFile saved(art.toLocalFile());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The saved cover has the same bytes as the picture embedded in the file.
    EXPECT_EQ(saved.readAll(), pictureBytes);

    // No tags: no album or number, and the picture beside the file.
    f.dialog->answers.push_back(plain);
    f.button("openButton")->click();
    // The wait needs artUrl without an album, so metadata still left from the tagged track cannot
    // pass it.
    metadata = f.metadataWhen([](const QVariantMap& m) {
        return m.contains("mpris:artUrl") && !m.contains("xesam:album");
    });
    EXPECT_FALSE(metadata.contains("xesam:album"));
    EXPECT_FALSE(metadata.contains("xesam:trackNumber"));
    EXPECT_EQ(metadata.value("mpris:artUrl").toString(),
              QUrl::fromLocalFile(beside).toString(QUrl::FullyEncoded));
}

// A name that is not UTF-8 gets its album, number and the cover beside it too: they are looked
// up by the name's bytes, not by its lossy decoded form.
TEST(Mpris, TagsAndCoverOfANameThatIsNotUtf8) {
    QTemporaryDir folder;
    // The folder's name ends in bytes that are not UTF-8, so a QString cannot name it; it is made
    // with ::mkdir on the raw bytes.
    const QByteArray dir = QFile::encodeName(folder.path()) + "/Alb\xff\xfe";
    ASSERT_EQ(::mkdir(dir.constData(), 0700), 0);
    const QString tone = folder.filePath("tone.wav");
    const QString tagged = folder.filePath("tagged.mp3");
    const QString cover = folder.filePath("cover.jpg");
    for (const QStringList& command :
         {QStringList{"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=red:s=8x8",
                      "-frames:v", "1", cover},
          QStringList{"sox", "-n", "-r", "44100", "-c", "2", tone, "synth", "0.2", "sine", "440"},
          QStringList{"lame", "--quiet", "--tl", "Bytes Album", "--tn", "4", tone, tagged}})
        ASSERT_EQ(QProcess::execute(command.first(), command.mid(1)), 0)
            << command.first().toStdString();
    const QByteArray track = dir + "/\xe9t\xe9.mp3";
    const QByteArray beside = dir + "/Folder.jpg";
    // The files are made under UTF-8 names by the tools, then moved to their byte names with
    // ::rename.
    ASSERT_EQ(::rename(QFile::encodeName(tagged).constData(), track.constData()), 0);
    ASSERT_EQ(::rename(QFile::encodeName(cover).constData(), beside.constData()), 0);
    // Qt cannot name them to remove them.
    const auto removeAll = qScopeGuard([&] {
        ::unlink(track.constData());
        ::unlink(beside.constData());
        ::rmdir(dir.constData());
    });

    MprisFixture f;
    fillRecord(f.fake, "Song", "Artist");
    // The URI is the raw bytes percent-encoded with '/' kept; that text is ASCII, so fromLatin1
    // carries it over unchanged.
    const QDBusMessage reply =
        f.call("OpenUri", {QString::fromLatin1("file://" + track.toPercentEncoding("/"))});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    f.sync();
    // The player holds the very bytes of the name, not a decoded and re-encoded form.
    ASSERT_EQ(f.player().filePath(), track);
    const QVariantMap metadata =
        f.metadataWhen([](const QVariantMap& m) { return m.contains("mpris:artUrl"); });
    EXPECT_EQ(metadata.value("xesam:album").toString(), "Bytes Album");
    EXPECT_EQ(metadata.value("xesam:trackNumber").toInt(), 4);
    EXPECT_EQ(metadata.value("mpris:artUrl").toString(),
              QString::fromLatin1("file://" + beside.toPercentEncoding("/")));
}

// TagLib costs memory: the tags are read only once a client reads the metadata, then whoever
// heard the metadata without them hears it again, once; from then on every track is announced
// with its tags, read once.
TEST(Mpris, TagsAreReadOnlyOnceAClientReadsTheMetadata) {
    QTemporaryDir folder;
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(folder.filePath("cache")));
    const auto restoreCache = qScopeGuard([&] { qputenv("XDG_CACHE_HOME", oldCache); });
    const QString tone = folder.filePath("tone.wav");
    ASSERT_EQ(QProcess::execute(
                  "sox", {"-n", "-r", "44100", "-c", "2", tone, "synth", "0.2", "sine", "440"}),
              0);
    // EXPECT, not ASSERT: an ASSERT cannot be used in a lambda that returns a value.
    const auto tagged = [&](const QString& album, int number) {
        const QString path = folder.filePath(album + ".mp3");
        EXPECT_EQ(QProcess::execute("lame", {"--quiet", "--tl", album, "--tn",
                                             QString::number(number), tone, path}),
                  0);
        return path;
    };
    // The ASSERTs here only return from the lambda, not from the test, so a failed replace is
    // reported and the test goes on.
    const auto replace = [](const QString& path, const QString& by) {
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QFile::copy(by, path));
    };
    const QString track = folder.filePath("track.mp3");
    const QString plain = folder.filePath("plain.mp3");
    ASSERT_EQ(QProcess::execute("lame", {"--quiet", tone, plain}), 0);
    // The opened file first holds the "Opened" tags; replace later swaps its contents, so which
    // album the metadata shows tells when the tags were read.
    ASSERT_TRUE(QFile::copy(tagged("Opened", 1), track));
    const QString read = tagged("Read", 2);
    const QString later = tagged("Later", 3);
    const QString next = tagged("Next", 4);

    // Tags that add nothing are not announced.
    {
        // A fixture of its own in this block, gone before the main fixture is made.
        MprisFixture f;
        f.dialog->answers.push_back(plain);
        f.button("openButton")->click();
        // Changes are forgotten before the read, so anything seen afterwards comes from the read
        // reading the tags.
        f.forget();
        EXPECT_FALSE(mapOf(f.get(kPlayer, "Metadata")).contains("xesam:album"));
        // Time for the tags to be read: they add nothing, so nothing comes.
        QTest::qWait(300);
        EXPECT_TRUE(f.changes().empty());
    }

    MprisFixture f;
    fillRecord(f.fake, "Song", "Artist");
    f.dialog->answers.push_back(track);
    f.button("openButton")->click();
    // No client has read the metadata yet, so the open is announced without the tags.
    std::vector<QVariantMap> seen = f.changes();
    ASSERT_FALSE(seen.empty());
    QVariantMap announced = mapOf(seen.back().value("Metadata"));
    EXPECT_EQ(announced.value("xesam:title").toString(), "Song");
    EXPECT_FALSE(announced.contains("xesam:album"));
    EXPECT_FALSE(announced.contains("xesam:trackNumber"));
    f.forget();

    // The tags as the file has them when the client asks, not as it had them when opened. The
    // read answers at once, without them; they are announced when they have been read.
    replace(track, read);
    // By this read the file holds the "Read" tags; "Opened" is never seen, as the tags are read at
    // the first client read and not when the file was opened.
    EXPECT_FALSE(mapOf(f.get(kPlayer, "Metadata")).contains("xesam:album"));
    // A predicate that always holds: it waits for the first change, the tags' announcement.
    seen = f.changesUntil([](const QVariantMap&) { return true; });
    QVariantMap metadata = mapOf(f.get(kPlayer, "Metadata"));
    EXPECT_EQ(metadata.value("xesam:album").toString(), "Read");
    EXPECT_EQ(metadata.value("xesam:trackNumber").toInt(), 2);
    // One change, with Metadata alone, and holding the same keys as a fresh read: the title from
    // the library stays beside the album.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.front().keys(), QStringList{"Metadata"});
    announced = mapOf(seen.front().value("Metadata"));
    EXPECT_EQ(announced.keys(), metadata.keys());
    EXPECT_EQ(announced.value("xesam:album").toString(), "Read");
    EXPECT_EQ(announced.value("xesam:title").toString(), "Song");
    f.forget();

    // Read once per track.
    replace(track, later);
    // The file now holds the "Later" tags, yet the album stays "Read" and nothing is announced:
    // each track's tags are read once.
    EXPECT_EQ(mapOf(f.get(kPlayer, "Metadata")).value("xesam:album").toString(), "Read");
    EXPECT_TRUE(f.changes().empty());

    // A client is there: the next track is announced with its tags.
    f.dialog->answers.push_back(next);
    f.button("openButton")->click();
    // Waits past any announcement without the album, until the one that carries it.
    seen = f.changesUntil([](const QVariantMap& changed) {
        return mapOf(changed.value("Metadata")).contains("xesam:album");
    });
    ASSERT_FALSE(seen.empty());
    announced = mapOf(seen.back().value("Metadata"));
    EXPECT_EQ(announced.value("xesam:album").toString(), "Next");
    EXPECT_EQ(announced.value("xesam:trackNumber").toInt(), 4);
}

TEST(Mpris, NoTrackMeansNoTrackAndNothingToPlay) {
    MprisFixture f;
    EXPECT_EQ(f.get(kPlayer, "PlaybackStatus").toString(), "Stopped");
    EXPECT_EQ(f.get(kPlayer, "CanPlay").toBool(), false);
    const QVariantMap metadata = mapOf(f.get(kPlayer, "Metadata"));
    // With no track the metadata holds only the track id, the NoTrack path MPRIS sets aside for
    // that.
    EXPECT_EQ(metadata.keys(), QStringList{"mpris:trackid"});
    EXPECT_EQ(metadata.value("mpris:trackid").value<QDBusObjectPath>().path(),
              "/org/mpris/MediaPlayer2/TrackList/NoTrack");
    EXPECT_EQ(f.get(kPlayer, "Position").toLongLong(), 0);
    // An open that fails leaves no track either.
    f.fake.result("open", 0);
    f.openTrack();
    EXPECT_EQ(mapOf(f.get(kPlayer, "Metadata")).keys(), QStringList{"mpris:trackid"});
}

// The same path opened twice gets two ids: an id belongs to an open, not to a file.
TEST(Mpris, EachOpenedTrackHasItsOwnId) {
    MprisFixture f;
    std::vector<QString> ids;
    for (const char* path : {"/music/a.mp3", "/music/a.mp3", "/music/b.mp3"}) {
        f.openTrack(QLatin1String(path));
        ids.push_back(mapOf(f.get(kPlayer, "Metadata"))
                          .value("mpris:trackid")
                          .value<QDBusObjectPath>()
                          .path());
    }
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    EXPECT_NE(ids[0], ids[2]);
}

// Whoever changes the player, the desktop hears of each property that changed, once.
TEST(Mpris, EveryChangeIsAnnouncedWhoeverMadeIt) {
    MprisFixture f;
    // Changes are forgotten after the open, so each case below sees only its own.
    f.openTrack();
    f.forget();
    struct Case {
        const char* what;
        std::function<void()> change;
        QVariantMap expected;
    };
    // The cases run in order on one player, each from the state the one before left: pause, then
    // play, then repeat on by key and off over the bus. The volume bar's 25 of 100 is Volume 0.25.
    const std::vector<Case> cases{
        {"pause button", [&] { f.button("pauseButton")->click(); }, {{"PlaybackStatus", "Paused"}}},
        {"play key", [&] { f.press(Qt::Key_X); }, {{"PlaybackStatus", "Playing"}}},
        {"repeat key", [&] { f.press(Qt::Key_R); }, {{"LoopStatus", "Track"}}},
        {"repeat over the bus",
         [&] { f.set(kPlayer, "LoopStatus", QStringLiteral("None")); },
         {{"LoopStatus", "None"}}},
        {"volume bar", [&] { f.bar("volumeBar")->setValue(25); }, {{"Volume", 0.25}}},
        {"volume over the bus", [&] { f.set(kPlayer, "Volume", 0.5); }, {{"Volume", 0.5}}},
        // Stopped, Previous has no start of a track to go back to.
        {"track end",
         [&] { f.tick(Player::stopped, 0); },
         {{"PlaybackStatus", "Stopped"}, {"CanGoPrevious", false}}},
        {"play over the bus",
         [&] { f.call("Play"); },
         {{"PlaybackStatus", "Playing"}, {"CanGoPrevious", true}}},
        {"stop button",
         [&] { f.button("stopButton")->click(); },
         {{"PlaybackStatus", "Stopped"}, {"CanGoPrevious", false}}},
    };
    for (const Case& c : cases) {
        c.change();
        const std::vector<QVariantMap> seen = f.changes();
        // One change map per case, holding exactly the expected properties: status and
        // CanGoPrevious come together, not as two announcements.
        ASSERT_EQ(seen.size(), 1u) << c.what;
        EXPECT_EQ(seen.front(), c.expected) << c.what;
        f.forget();
    }

    // A new track: what it is, and that it plays.
    f.fake.openTitle = "Next";
    // A new track is announced in one change that holds both the status and the new metadata, with
    // the 10-second length as 10 * kSecond.
    f.openTrack(QStringLiteral("/music/next.mp3"), 10);
    const std::vector<QVariantMap> seen = f.changes();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.front().value("PlaybackStatus"), "Playing");
    const QVariantMap metadata = mapOf(seen.front().value("Metadata"));
    EXPECT_EQ(metadata.value("xesam:title"), "Next");
    EXPECT_EQ(metadata.value("mpris:length").toLongLong(), 10 * kSecond);
    EXPECT_EQ(signatureOf(metadata.value("mpris:trackid")), "o");
}

TEST(Mpris, SeekedFollowsEverySeekAndTheRepeatStartingOver) {
    MprisFixture f;
    f.openTrack();
    f.tick(Player::playing, 100);
    f.forget();

    f.bar("seekBar")->setValue(200); // the thumb released there
    // Worked: the bar put the sound at 200 s, so a Seek of −50 s lands at 150 s.
    f.call("Seek", {qlonglong(-50 * kSecond)});
    // SetPosition must name the current track, so its id is read from the metadata first.
    f.call("SetPosition",
           {QVariant::fromValue(
                mapOf(f.get(kPlayer, "Metadata")).value("mpris:trackid").value<QDBusObjectPath>()),
            qlonglong(7 * kSecond)});
    f.press(Qt::Key_R);
    // With repeat on, the end starts the track again with play alone, so the trace has no seek(0),
    // yet Seeked still reports 0.
    f.tick(Player::stopped, 0); // the end, with repeat on: from the start again
    EXPECT_EQ(f.seeks(), (std::vector<qlonglong>{200 * kSecond, 150 * kSecond, 7 * kSecond, 0}));
    EXPECT_EQ(f.fake.trace({"seek", "play"}), "seek(200) seek(150) seek(7) play");
    EXPECT_EQ(f.get(kPlayer, "PlaybackStatus").toString(), "Playing");
}

TEST(Mpris, SeeksStayWithinTheTrackAndNeedTheRightTrack) {
    MprisFixture f;
    f.openTrack(QStringLiteral("/music/a.mp3"), 300);
    f.tick(Player::playing, 100);
    // The current track's id, and an id of no track, for the SetPosition cases.
    const QVariant track = QVariant::fromValue(
        mapOf(f.get(kPlayer, "Metadata")).value("mpris:trackid").value<QDBusObjectPath>());
    const QVariant otherTrack = QVariant::fromValue(QDBusObjectPath("/org/zemplay/Track/999"));
    struct Case {
        const char* method;
        QVariantList arguments;
        const char* calls;
    };
    // Seek counts from the sound heard now, 100.4 s.
    for (const Case& c : {Case{"Seek", {qlonglong(10 * kSecond)}, "seek(110)"},
                          Case{"Seek", {qlonglong(-400 * kSecond)}, "seek(0)"},
                          Case{"Seek", {qlonglong(1000 * kSecond)}, "seek(300)"},
                          Case{"Seek", {std::numeric_limits<qlonglong>::max()}, "seek(300)"},
                          Case{"Seek", {std::numeric_limits<qlonglong>::min()}, "seek(0)"},
                          Case{"Seek", {qlonglong(kSecond / 10)}, "seek(101)"},
                          Case{"SetPosition", {track, qlonglong(42 * kSecond)}, "seek(42)"},
                          Case{"SetPosition", {track, qlonglong(300 * kSecond)}, "seek(300)"},
                          Case{"SetPosition", {otherTrack, qlonglong(42 * kSecond)}, ""},
                          Case{"SetPosition", {track, qlonglong(-1)}, ""},
                          Case{"SetPosition", {track, qlonglong(300 * kSecond + 1)}, ""}}) {
        // Each case starts from the same place: playing at 100 s with 100.4 s heard, and an empty
        // trace.
        f.tick(Player::playing, 100);
        f.fake.heardFrame = 100400;
        f.fake.clear();
        const QDBusMessage reply = f.call(QLatin1String(c.method), c.arguments);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        EXPECT_EQ(f.fake.trace({"seek", "play", "pause", "stop"}), c.calls)
            << c.method << " " << c.arguments.back().toLongLong();
    }
    f.fake.heardFrame = -1;
    // Stopped, the seek bar is off, and so is seeking.
    f.button("stopButton")->click();
    f.fake.clear();
    f.call("Seek", {qlonglong(10 * kSecond)});
    // No library call at all, not even a seek clamped to the track.
    EXPECT_EQ(f.fake.trace(), "");
}

TEST(Mpris, VolumeMovesTheBarAndIsClamped) {
    MprisFixture f;
    struct Case {
        double set;
        int bar;
        double read;
    };
    // Volume is clamped to 0..1 and rounded to whole percent: 0.004 gives 0 and 0.996 gives 100.
    // The library gets the bar's 0–100 number, and reading Volume back gives that number over 100.
    for (const Case& c : {Case{0.3, 30, 0.3}, Case{-1.0, 0, 0.0}, Case{2.5, 100, 1.0},
                          Case{0.004, 0, 0.0}, Case{0.996, 100, 1.0}}) {
        EXPECT_EQ(f.set(kPlayer, "Volume", c.set).type(), QDBusMessage::ReplyMessage);
        EXPECT_EQ(f.bar("volumeBar")->value(), c.bar) << c.set;
        EXPECT_EQ(f.fake.volume, c.bar) << c.set;
        EXPECT_DOUBLE_EQ(f.get(kPlayer, "Volume").toDouble(), c.read) << c.set;
    }
}

TEST(Mpris, LoopStatusIsTheRepeatMarkOrTheQueuesLoop) {
    MprisFixture f;
    f.showWindow();
    QWidget* mark = f.widget("repeatMark");
    // "Track" is the repeat mark, "Playlist" the queue's loop; anything else changes nothing.
    QString shown = QStringLiteral("None");
    // Worked: "Shuffle" and the lower-case "track" change nothing, so the run ends on "Playlist",
    // the last value taken.
    for (const char* status : {"Track", "Track", "None", "Playlist", "Shuffle", "Track", "Playlist",
                               "None", "None", "Playlist", "track"}) {
        f.set(kPlayer, "LoopStatus", QLatin1String(status));
        const QString s = QLatin1String(status);
        if (s == "Track" || s == "Playlist" || s == "None")
            shown = s;
        EXPECT_EQ(mark->isVisible(), shown == "Track") << status;
        EXPECT_EQ(f.action("Repeat(&R)")->isChecked(), shown == "Track") << status;
        // The queue loops only under "Playlist"; "Track" shows the mark and checks the Repeat
        // action instead.
        EXPECT_EQ(f.player().loopsQueue(), shown == "Playlist") << status;
        EXPECT_EQ(f.get(kPlayer, "LoopStatus").toString(), shown) << status;
    }
    // The repeat key over the queue's loop: the track loops, whatever the queue does.
    f.player().toggleRepeat();
    EXPECT_EQ(f.get(kPlayer, "LoopStatus").toString(), "Track");
}

// Position is the sound heard at the moment it is read, to the microsecond; the length is exact,
// however short; Seeked says where the sound went.
TEST(Mpris, PositionAndLengthAreTheLibrarysClock) {
    MprisFixture f;
    f.fake.timingRate = 44100;
    // At 44100 frames a second, 35280 frames are 0.8 s; the track opens with a length of 0, so the
    // 800000 µs length must come from the library's frame count.
    f.fake.lengthFrames = 35280; // 0.8 s
    f.openTrack(QStringLiteral("/music/short.wav"), 0);
    EXPECT_EQ(mapOf(f.get(kPlayer, "Metadata")).value("mpris:length").toLongLong(), 800000);
    struct Case {
        int32_t state;
        int64_t heard;
        qlonglong position;
    };
    // Worked: 22051 frames are 500022.67 µs, read as 500022, so part microseconds are dropped;
    // paused, 4410 frames read as 100000. Each read asks the library's timing once.
    for (const Case& c :
         {Case{Player::playing, 22050, 500000}, Case{Player::playing, 22051, 500022},
          Case{Player::playing, 35280, 800000}, Case{Player::paused, 4410, 100000}}) {
        f.fake.state = c.state;
        f.fake.heardFrame = c.heard;
        f.fake.clear();
        EXPECT_EQ(f.get(kPlayer, "Position").toLongLong(), c.position) << c.heard;
        EXPECT_EQ(f.fake.trace(), "getTiming") << c.heard;
    }
    // Read twice without the poll between: the clock moved, so does Position.
    f.fake.state = Player::playing;
    f.fake.heardFrame = 1000;
    const qlonglong first = f.get(kPlayer, "Position").toLongLong();
    f.fake.heardFrame = 1441;
    // Worked: 441 more frames at 44100 a second are exactly 10000 µs.
    EXPECT_EQ(f.get(kPlayer, "Position").toLongLong() - first, 10000);
}

// A cut file ends where its sound ends: the desktop hears the length that played with the stop.
TEST(Mpris, AnEarlyEndSendsTheLengthThatPlayed) {
    MprisFixture f;
    f.openTrack(QStringLiteral("/music/cut.flac"), 10);
    f.tick(Player::playing, 3);
    f.forget();
    // Worked: 4200 ms is 4.2 s, so the stop comes with a length of 4200000 µs in place of the 10 s
    // opened.
    f.fake.lengthFrames = 4200; // frames are milliseconds here
    f.tick(Player::stopped, 0);
    const std::vector<QVariantMap> seen = f.changes();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.front().value("PlaybackStatus"), "Stopped");
    EXPECT_EQ(mapOf(seen.front().value("Metadata")).value("mpris:length").toLongLong(), 4200000);
    // The shorter length stays for later reads, not only in the announcement.
    EXPECT_EQ(mapOf(f.get(kPlayer, "Metadata")).value("mpris:length").toLongLong(), 4200000);
}

TEST(Mpris, LongTracksAreReachedToTheirEnd) {
    MprisFixture f;
    f.openTrack(QStringLiteral("/music/book.mp3"), 39600); // 11 h
    const QVariant track = QVariant::fromValue(
        mapOf(f.get(kPlayer, "Metadata")).value("mpris:trackid").value<QDBusObjectPath>());
    f.tick(Player::playing, 30000);
    struct Case {
        const char* method;
        QVariantList arguments;
        int32_t second;
    };
    // Worked: 36001 s plus a Seek of 3600 s is clamped to the length, 39600; 32769 s less one
    // second is 32768. Each call traces one seek and one Seeked, and Position reads the target.
    for (const Case& c : {Case{"SetPosition", {track, qlonglong(39600 * kSecond)}, 39600},
                          Case{"SetPosition", {track, qlonglong(36001 * kSecond)}, 36001},
                          Case{"Seek", {qlonglong(3600 * kSecond)}, 39600},
                          Case{"SetPosition", {track, qlonglong(32769 * kSecond)}, 32769},
                          Case{"Seek", {qlonglong(-1 * kSecond)}, 32768}}) {
        f.fake.clear();
        f.forget();
        f.call(QLatin1String(c.method), c.arguments);
        EXPECT_EQ(f.fake.trace({"seek"}), "seek(" + std::to_string(c.second) + ")") << c.method;
        EXPECT_EQ(f.seeks(), std::vector<qlonglong>{c.second * kSecond}) << c.method;
        EXPECT_EQ(f.get(kPlayer, "Position").toLongLong(), c.second * kSecond) << c.method;
    }
    // The bar holds the seconds halved: 39600 gives a maximum of 19800, and 32768 a value of
    // 16384.
    EXPECT_EQ(f.bar("seekBar")->maximum(), 19800);
    EXPECT_EQ(f.bar("seekBar")->value(), 16384);
}

TEST(Mpris, RateZeroPausesAndOtherRatesChangeNothing) {
    MprisFixture f;
    f.openTrack();
    // Rates other than 0 make no library call and Rate stays 1.0, the only rate MinimumRate and
    // MaximumRate allow.
    for (double rate : {2.0, 0.5, -1.0}) {
        f.fake.clear();
        EXPECT_EQ(f.set(kPlayer, "Rate", rate).type(), QDBusMessage::ReplyMessage);
        EXPECT_EQ(f.fake.trace({"pause", "play", "restart", "stop"}), "") << rate;
        EXPECT_EQ(f.get(kPlayer, "Rate").toDouble(), 1.0);
    }
    f.set(kPlayer, "Rate", 0.0);
    EXPECT_EQ(f.get(kPlayer, "PlaybackStatus").toString(), "Paused");
    EXPECT_EQ(f.get(kPlayer, "Rate").toDouble(), 1.0);
    f.set(kPlayer, "Rate", 0.0); // paused already: nothing more
    // The trace was last cleared before the first 0.0, so one "pause" shows the second 0.0 did
    // nothing.
    EXPECT_EQ(f.fake.trace({"pause", "play", "restart", "stop"}), "pause");
}

// Only local files: anything else is refused and changes nothing.
TEST(Mpris, OpenUriTakesLocalFilesOnly) {
    MprisFixture f;
    f.openTrack(QStringLiteral("/music/a.mp3"));
    // A host other than the local one, a relative name, an empty string, a bare scheme and text
    // that is no URI are each refused with InvalidArgs.
    for (const char* uri : {"http://example.org/a.mp3", "file://elsewhere/music/b.mp3",
                            "file:b.mp3", "b.mp3", "", "file://", "not a uri at all:%%"}) {
        const QDBusMessage reply = f.call("OpenUri", {QLatin1String(uri)});
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << uri;
        EXPECT_EQ(reply.errorName(), "org.freedesktop.DBus.Error.InvalidArgs") << uri;
    }
    EXPECT_EQ(f.fake.trace(), "");
    EXPECT_EQ(f.player().fileName(), "/music/a.mp3");
}

// Checked before anything is closed: the playing track goes on, and the caller hears why.
TEST(Mpris, OpenUriRefusesAFileThatCannotBeOpenedAndChangesNothing) {
    MprisFixture f;
    QTemporaryDir folder;
    const QByteArray dir = QFile::encodeName(folder.path());
    // The file "a" exists so that "a%00.mp3" would reach it if the NUL cut the name short; it must
    // be refused instead.
    QFile(folder.filePath("a")).open(QIODevice::WriteOnly);
    ASSERT_EQ(::mkfifo((dir + "/fifo.mp3").constData(), 0600), 0);
    f.openTrack(QStringLiteral("/music/a.mp3"));
    // The current folder before the refusals; none of them may change it.
    const QByteArray before = f.w->folder();
    const struct {
        const char* name;
        QByteArray encodedPath;
        const char* reason;
    } table[] = {
        {"missing", dir + "/gone.mp3", "No such file or directory"},
        {"a folder", dir, "Is a directory"},
        {"a FIFO", dir + "/fifo.mp3", "not a regular file"},
        {"a NUL cutting it to a file that exists", dir + "/a%00.mp3", "NUL"},
        {"missing, not UTF-8", dir + "/%FF%FE.mp3", "No such file or directory"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        const QDBusMessage reply =
            f.call("OpenUri", {QString::fromLatin1("file://" + row.encodedPath)});
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), "org.freedesktop.DBus.Error.InvalidArgs");
        EXPECT_TRUE(reply.errorMessage().startsWith("cannot open "))
            << reply.errorMessage().toStdString();
        EXPECT_TRUE(reply.errorMessage().contains(row.reason))
            << reply.errorMessage().toStdString();
        // Synced before the checks, so a refused open that had gone on later would still be seen.
        f.sync();
        EXPECT_EQ(f.fake.trace(), "");
        EXPECT_EQ(f.player().fileName(), "/music/a.mp3");
        EXPECT_EQ(f.w->folder(), before);
    }
}

// Names are bytes: a percent-encoded name that is not UTF-8 opens that very file, and the
// address the desktop is given is the same bytes, with no "." or ".." steps.
TEST(Mpris, OpenUriTakesNamesInAnyBytesAndTheUrlIsCanonical) {
    MprisFixture f;
    QTemporaryDir folder;
    const QByteArray dir = QFile::encodeName(folder.path());
    ASSERT_EQ(::mkdir((dir + "/sub").constData(), 0700), 0);
    for (const QByteArray& name : {QByteArray("/\xff\xfe.mp3"), QByteArray("/a b\xc3\xa4.mp3")}) {
        const QByteArray file = dir + name;
        // Made with ::open on the raw bytes, since a QString cannot name the first one.
        const int made = ::open(file.constData(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(made, 0);
        ::close(made);
        // Qt cannot name it to remove it.
        const auto removeFile = qScopeGuard([&] { ::unlink(file.constData()); });
        const QByteArray url = "file://" + file.toPercentEncoding("/");
        for (const QByteArray& uri :
             {url, "file://" + (dir + "/sub/.." + name).toPercentEncoding("/")}) {
            SCOPED_TRACE(uri.toStdString());
            f.fake.clear();
            const QDBusMessage reply = f.call("OpenUri", {QString::fromLatin1(uri)});
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
                << reply.errorMessage().toStdString();
            f.sync();
            EXPECT_EQ(f.fake.count("open"), 1);
            EXPECT_EQ(f.player().filePath(), QByteArray::fromPercentEncoding(uri.mid(7)));
            EXPECT_EQ(f.w->folder(),
                      QByteArray::fromPercentEncoding(uri.mid(7))
                          .left(QByteArray::fromPercentEncoding(uri.mid(7)).lastIndexOf('/')));
            EXPECT_EQ(mapOf(f.get(kPlayer, "Metadata")).value("xesam:url").toString(),
                      QString::fromLatin1(url));
        }
    }
}

// As if picked in the open dialog: it plays, its folder becomes current and is kept.
TEST(Mpris, OpenUriPlaysTheFileAndKeepsItsFolder) {
    MprisFixture f;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("ä b.mp3"));
    QFile(path).open(QIODevice::WriteOnly);
    // The plain URI and the same path under the host "localhost" must each open, play and save the
    // folder.
    for (const QString& uri :
         {QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded),
          "file://localhost" + QUrl::fromLocalFile(path).path(QUrl::FullyEncoded)}) {
        f.fake.clear();
        const QDBusMessage reply = f.call("OpenUri", {uri});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        f.sync();
        EXPECT_EQ(f.fake.trace({"open", "getState", "play"}),
                  "open(" + path.toStdString() + ") getState play")
            << uri.toStdString();
        EXPECT_EQ(f.w->folder(), QFile::encodeName(folder.path()));
        // The folder is saved to the configuration file as soon as the file opens, not only when
        // the program ends.
        const QSettings saved(f.config.filePath("zemplay/zemplay.conf"), QSettings::IniFormat);
        EXPECT_EQ(saved.value("Setting/Directory").toString(), folder.path());
        EXPECT_EQ(f.get(kPlayer, "PlaybackStatus").toString(), "Playing");
    }
    // The open dialog offers it next.
    f.dialog->answers.push_back(std::nullopt);
    f.button("openButton")->click();
    EXPECT_EQ(f.dialog->offered.back(), path);
}

TEST(Mpris, RaiseShowsTheWindowAndQuitEndsAsMenuQuitDoes) {
    MprisFixture f;
    QTemporaryDir folder;
    EXPECT_FALSE(f.w->isVisible());
    EXPECT_EQ(f.callRoot("Raise").type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(f.w->isVisible());
    f.w->showMinimized();
    f.callRoot("Raise");
    // Raise also restores a minimised window, not only a hidden one.
    EXPECT_FALSE(f.w->isMinimized());

    f.openTrack(folder.filePath("a.mp3"));
    // The caller has its answer, and then the window ends as Menu → Quit ends it.
    EXPECT_EQ(f.callRoot("Quit").type(), QDBusMessage::ReplyMessage);
    // The reply comes before the ending, so the test waits up to 5 s for the window's exit code to
    // be recorded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.endings.empty(); }, 5000));
    EXPECT_EQ(f.endings, std::vector<int>{0});
    // The track is closed, then the library freed, and the folder of the open track is saved.
    EXPECT_EQ(f.fake.trace(), "close free");
    const QSettings saved(f.config.filePath("zemplay/zemplay.conf"), QSettings::IniFormat);
    EXPECT_EQ(saved.value("Setting/Directory").toString(), folder.path());
}

} // namespace

namespace {

// Next and Previous over the bus walk the queue; CanGoNext and CanGoPrevious say whether they
// would do anything and every change of them is announced; each entry has a track id of its
// own, the same whenever that entry plays again.
TEST(Mpris, NextAndPreviousWalkTheQueue) {
    MprisFixture f;
    f.fake.openLength = 100;
    // One dialog answer naming three files, one a line, makes them the queue; the first is opened
    // at once.
    f.dialog->answers.push_back(QStringLiteral("/q/a.mp3\n/q/b.mp3\n/q/c.mp3"));
    f.button("openButton")->click();
    f.sync();
    const auto trackId = [&] {
        return mapOf(f.get(kPlayer, "Metadata")).value("mpris:trackid").value<QDBusObjectPath>();
    };
    const QDBusObjectPath first = trackId();
    EXPECT_TRUE(f.get(kPlayer, "CanGoNext").toBool());
    f.forget();

    f.call("Next");
    EXPECT_EQ(f.fake.trace({"open"}), "open(/q/a.mp3) open(/q/b.mp3)");
    EXPECT_NE(trackId(), first);
    f.call("Next");
    EXPECT_FALSE(f.get(kPlayer, "CanGoNext").toBool());
    bool announced = false;
    for (const QVariantMap& change : f.changes())
        announced = announced || change.value("CanGoNext") == QVariant(false);
    EXPECT_TRUE(announced);
    // At the last entry without the queue's loop, Next opens nothing more: the count stays at 3.
    f.call("Next"); // at the last: nothing
    EXPECT_EQ(f.fake.count("open"), 3);

    // The queue's loop makes the first follow the last.
    f.forget();
    f.set(kPlayer, "LoopStatus", QStringLiteral("Playlist"));
    EXPECT_TRUE(f.get(kPlayer, "CanGoNext").toBool());
    announced = false;
    for (const QVariantMap& change : f.changes())
        announced = announced || change.value("CanGoNext") == QVariant(true);
    EXPECT_TRUE(announced);
    f.call("Next");
    // Looping back, the first entry plays again under the same track id it had before.
    EXPECT_EQ(trackId(), first);
    EXPECT_EQ(f.fake.trace({"open"}),
              "open(/q/a.mp3) open(/q/b.mp3) open(/q/c.mp3) open(/q/a.mp3)");

    // Early in a track Previous goes to the one before; later, to the start of the same.
    f.fake.clear();
    f.call("Previous");
    // Just after the first entry opened, Previous goes to the entry before it, which with the
    // queue's loop is the last.
    EXPECT_EQ(f.fake.trace({"open", "seek"}), "open(/q/c.mp3)");
    f.tick(Player::playing, 40);
    f.fake.clear();
    f.call("Previous");
    // At 40 s into the track, Previous only seeks to its start.
    EXPECT_EQ(f.fake.trace({"open", "seek"}), "seek(0)");
}

} // namespace
