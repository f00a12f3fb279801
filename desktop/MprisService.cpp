// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "MprisService.h"

#include "CoverArt.h"
#include "FolderWalk.h"
#include "MprisPlayerAdaptor.h"
#include "MprisRootAdaptor.h"
#include "Player.h"
#include "QueueAdaptor.h"
#include "RunningPlayer.h"
#include "TagReader.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

constexpr qlonglong kMicroseconds = 1000000;

// Whole seconds, the library's unit, to the nearest; before the start is the start.
int toSeconds(qlonglong microseconds) {
    if (microseconds <= 0)
        return 0;
    const qlonglong seconds =
        microseconds / kMicroseconds + (microseconds % kMicroseconds >= kMicroseconds / 2 ? 1 : 0);
    return int(std::min<qlonglong>(seconds, std::numeric_limits<int>::max()));
}

// A client may send any 64-bit offset.
qlonglong addClamped(qlonglong a, qlonglong b) {
    qlonglong sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b < 0 ? std::numeric_limits<qlonglong>::min()
                     : std::numeric_limits<qlonglong>::max();
    return sum;
}

// An address for the track: its real bytes percent-encoded, absolute, with no "." or ".." step
// (those are resolved by the system, as the library resolved them).
QString trackUrl(const QByteArray& path) {
    QByteArray canonical = path;
    const bool plain = path.startsWith('/') && !path.contains("//") && !path.contains("/./") &&
                       !path.contains("/../") && !path.endsWith("/.") && !path.endsWith("/..");
    if (!plain) {
        char resolved[PATH_MAX];
        if (::realpath(path.constData(), resolved))
            canonical = resolved;
    }
    if (canonical.isValidUtf8())
        return QString::fromLatin1(QUrl::fromLocalFile(QString::fromUtf8(canonical)).toEncoded());
    return QString::fromStdString(fileUri(canonical.toStdString()));
}

} // namespace

MprisService::MprisService(Player& player, QObject* parent)
    : QObject(parent), player_(player), bus_(QString()) {
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
    new QueueAdaptor(this);
    connect(&player_, &Player::trackChanged, this, [this] {
        ++trackNumber_;
        if (tagsWanted_)
            readTags();
        announceSoon();
    });
    // Where the sound now is, to the microsecond.
    connect(&player_, &Player::positionJumped, this,
            [this](int32_t) { emit seeked(player_.heardMicroseconds()); });
    connect(&player_, &Player::stateChanged, this, &MprisService::announceSoon);
    connect(&player_, &Player::titleChanged, this, &MprisService::announceSoon);
    connect(&player_, &Player::lengthChanged, this, &MprisService::announceSoon);
    connect(&player_, &Player::transportEnabledChanged, this, &MprisService::announceSoon);
    connect(&player_, &Player::repeatChanged, this, &MprisService::announceSoon);
    connect(&player_, &Player::loopsQueueChanged, this, &MprisService::announceSoon);
    connect(&player_, &Player::navigationChanged, this, &MprisService::announceSoon);
    connect(&player_, &Player::volumeChanged, this, &MprisService::announceSoon);
    announced_ = playerProperties();
}

MprisService::~MprisService() {
    tagThread_.quit();
    tagThread_.wait();
    if (!published_)
        return;
    bus_.unregisterService(QLatin1String(serviceName));
    bus_.unregisterObject(QLatin1String(objectPath));
}

MprisService::Publication MprisService::publish(const QDBusConnection& bus) {
    using Outcome = Publication::Outcome;
    if (!bus.isConnected())
        return {Outcome::NoBus,
                QStringLiteral("no session bus (%1)").arg(bus.lastError().message())};
    bus_ = bus;
    if (!bus_.registerObject(QLatin1String(objectPath), this, QDBusConnection::ExportAdaptors))
        return {Outcome::Failed, QStringLiteral("cannot export %1").arg(QLatin1String(objectPath))};
    if (!bus_.registerService(QLatin1String(serviceName))) {
        const QString problem = QStringLiteral("%1 is taken (%2)")
                                    .arg(QLatin1String(serviceName), bus_.lastError().message());
        bus_.unregisterObject(QLatin1String(objectPath));
        const bool taken = bus_.interface()->isServiceRegistered(QLatin1String(serviceName));
        return {taken ? Outcome::NameTaken : Outcome::Failed, problem};
    }
    published_ = true;
    announced_ = playerProperties();
    return {Outcome::Published, {}};
}

void MprisService::raise() {
    emit raiseRequested();
}

// The caller gets its answer before the program ends: the answer is sent when this returns,
// and a round trip to the bus behind it makes sure it has left.
void MprisService::quit() {
    QTimer::singleShot(0, this, [this] {
        if (published_)
            bus_.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                     QStringLiteral("/org/freedesktop/DBus"),
                                                     QStringLiteral("org.freedesktop.DBus.Peer"),
                                                     QStringLiteral("Ping")),
                      QDBus::Block, 1000);
        emit quitRequested();
    });
}

QString MprisService::playbackStatus() const {
    switch (player_.state()) {
    case Player::playing:
        return QStringLiteral("Playing");
    case Player::paused:
        return QStringLiteral("Paused");
    default:
        return QStringLiteral("Stopped");
    }
}

// Repeat loops the track, whatever the queue does.
QString MprisService::loopStatus() const {
    if (player_.repeat())
        return QStringLiteral("Track");
    return player_.loopsQueue() ? QStringLiteral("Playlist") : QStringLiteral("None");
}

void MprisService::setLoopStatus(const QString& status) {
    const bool track = status == QLatin1String("Track");
    const bool playlist = status == QLatin1String("Playlist");
    if (!track && !playlist && status != QLatin1String("None"))
        return;
    if (track != player_.repeat())
        player_.toggleRepeat();
    player_.setLoopsQueue(playlist);
}

double MprisService::volume() const {
    return player_.volume() / double(Player::volumeMaximum);
}

// As the volume bar would: a value it cannot show is clamped, an unchanged one sends nothing.
void MprisService::setVolume(double volume) {
    if (std::isnan(volume))
        return;
    const int value =
        int(std::lround(std::clamp(volume, 0.0, 1.0) * double(Player::volumeMaximum)));
    if (value != player_.volume())
        player_.setVolume(value);
}

// Asked of the library at every read: clients take it as the sound they hear now.
qlonglong MprisService::position() const {
    if (player_.state() == Player::stopped)
        return 0;
    return player_.heardMicroseconds();
}

// One speed only; a rate of 0 is a pause.
void MprisService::setRate(double rate) {
    if (rate == 0.0)
        pause();
}

QVariantMap MprisService::metadata() {
    QVariantMap data = currentMetadata();
    addTags(data);
    if (!tagsWanted_) {
        // Those who heard the metadata without them hear it again, once, if the tags add to it.
        tagsWanted_ = true;
        readTags();
    }
    return data;
}

QVariantMap MprisService::currentMetadata() const {
    QVariantMap data;
    data.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId()));
    if (!player_.trackOpen())
        return data;
    data.insert(QStringLiteral("mpris:length"), player_.lengthMicroseconds());
    data.insert(QStringLiteral("xesam:title"), player_.title());
    const QString artist = player_.track().artist.section(QChar(0), 0, 0);
    if (!artist.isEmpty())
        data.insert(QStringLiteral("xesam:artist"), QStringList{artist});
    data.insert(QStringLiteral("xesam:url"), trackUrl(player_.filePath()));
    return data;
}

void MprisService::addTags(QVariantMap& data) const {
    if (!player_.trackOpen() || tagsOfTrack_ != trackNumber_)
        return;
    const DesktopTags& tags = tags_;
    if (!tags.album.isEmpty())
        data.insert(QStringLiteral("xesam:album"), tags.album);
    if (tags.trackNumber > 0)
        data.insert(QStringLiteral("xesam:trackNumber"), tags.trackNumber);
    if (!tags.artUrl.isEmpty())
        data.insert(QStringLiteral("mpris:artUrl"), tags.artUrl);
}

// Read when first asked for, which is after the track has started playing: the sound does not
// wait for the tags. Until a client asks, they are not read at all: TagLib costs memory.
void MprisService::readTags() {
    if (!player_.trackOpen())
        return;
    if (!tagReader_) {
        tagReader_ = new TagReader;
        tagReader_->moveToThread(&tagThread_);
        connect(&tagThread_, &QThread::finished, tagReader_, &QObject::deleteLater);
        connect(tagReader_, &TagReader::tagsRead, this, &MprisService::takeTags);
        tagThread_.setObjectName(QStringLiteral("tag reader"));
        tagThread_.start();
    }
    QMetaObject::invokeMethod(
        tagReader_,
        [reader = tagReader_, track = trackNumber_, path = player_.filePath()] {
            reader->read(track, path);
        },
        Qt::QueuedConnection);
}

// Tags of a track that has since been replaced are dropped; the next track's are on their way.
void MprisService::takeTags(quint64 track, const QString& album, int trackNumber,
                            const QByteArray& coverPath) {
    if (track != trackNumber_)
        return;
    tagsOfTrack_ = track;
    tags_ = {album, trackNumber, coverPath.isEmpty() ? QString() : trackUrl(coverPath)};
    announceSoon();
}

bool MprisService::trackOpen() const {
    return player_.trackOpen();
}

bool MprisService::canGoNext() const {
    return player_.canGoNext();
}

bool MprisService::canGoPrevious() const {
    return player_.canGoPrevious();
}

void MprisService::next() {
    player_.next();
}

void MprisService::previous() {
    player_.previous();
}

// The window's buttons work only while a track is open; so do these.
void MprisService::play() {
    if (player_.trackOpen())
        player_.play();
}

void MprisService::pause() {
    if (player_.trackOpen())
        player_.pause();
}

void MprisService::playPause() {
    if (player_.trackOpen())
        player_.playOrPause();
}

void MprisService::stop() {
    if (player_.trackOpen())
        player_.stop();
}

// Seeks go where the seek bar could: only while it is usable, and within the track, to any of
// its seconds (not only the bar's steps).
void MprisService::seek(qlonglong offset) {
    if (!player_.seekEnabled())
        return;
    player_.seekToSecond(toSeconds(addClamped(player_.heardMicroseconds(), offset)));
}

void MprisService::setPosition(const QDBusObjectPath& track, qlonglong position) {
    if (!player_.seekEnabled() || track != trackId() || position < 0 ||
        position > player_.lengthMicroseconds())
        return;
    player_.seekToSecond(toSeconds(position));
}

// The local file a file:// URI names, its name as bytes; empty when it names none.
static QByteArray localPathOf(const QString& uri) {
    QUrl url(uri, QUrl::StrictMode);
    if (url.isValid() && url.host() == QLatin1String("localhost"))
        url.setHost(QString());
    // The percent-encoded bytes, not the text: a name that is not UTF-8 stays the file's name.
    const QByteArray path =
        url.isValid() && url.isLocalFile() && url.host().isEmpty()
            ? QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1())
            : QByteArray();
    return path.startsWith('/') && !path.contains('\0') ? path : QByteArray();
}

// Files that cannot be opened are left out, and a list with nothing left is refused, before
// what plays is touched.
void MprisService::openUris(const QStringList& uris, bool enqueue) {
    QList<QByteArray> paths;
    for (const QString& uri : uris) {
        const QByteArray path = localPathOf(uri);
        if (!path.isEmpty())
            paths.append(path);
    }
    QList<QByteArray> tracks;
    for (const QByteArray& track : FolderWalk::tracksOf(paths)) {
        if (cannotOpenReason(track.toStdString()).empty())
            tracks.append(track);
    }
    if (tracks.isEmpty()) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::InvalidArgs,
                           paths.isEmpty()
                               ? QStringLiteral("zemplay opens local files only (file:// URIs)")
                               : QStringLiteral("cannot open %1: nothing to play")
                                     .arg(QFile::decodeName(paths.first())));
        return;
    }
    QTimer::singleShot(0, this,
                       [this, tracks, enqueue] { emit openSeveralRequested(tracks, enqueue); });
}

// A file that cannot be opened is refused here, before the playing track is closed.
void MprisService::openUri(const QString& uri) {
    QUrl url(uri, QUrl::StrictMode);
    if (url.isValid() && url.host() == QLatin1String("localhost"))
        url.setHost(QString());
    // The percent-encoded bytes, not the text: a name that is not UTF-8 stays the file's name.
    const QByteArray path =
        url.isValid() && url.isLocalFile() && url.host().isEmpty()
            ? QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1())
            : QByteArray();
    if (!path.startsWith('/')) {
        if (calledFromDBus())
            sendErrorReply(
                QDBusError::InvalidArgs,
                QStringLiteral("zemplay opens local files only (file:// URIs): %1").arg(uri));
        return;
    }
    const std::string reason = path.contains('\0') ? std::string("the name holds a NUL byte")
                                                   : cannotOpenReason(path.toStdString());
    if (!reason.empty()) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::InvalidArgs,
                           QStringLiteral("cannot open %1: %2")
                               .arg(path.contains('\0') ? uri : QFile::decodeName(path),
                                    QString::fromStdString(reason)));
        return;
    }
    // The caller's answer does not wait for the sound device (a headset can take a second).
    QTimer::singleShot(0, this, [this, path] { emit openRequested(path); });
}

QDBusObjectPath MprisService::trackId() const {
    if (!player_.trackOpen())
        return QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    // One of its own for each entry of the queue, however often it plays.
    return QDBusObjectPath(
        QStringLiteral("/org/zemplay/Track/%1").arg(player_.queue().currentId()));
}

// Every property of the player interface that can change, except the position, which clients
// follow from the rate and Seeked.
QVariantMap MprisService::playerProperties() const {
    QVariantMap metadata = currentMetadata();
    addTags(metadata);
    return {{QStringLiteral("PlaybackStatus"), playbackStatus()},
            {QStringLiteral("LoopStatus"), loopStatus()},
            {QStringLiteral("Volume"), volume()},
            {QStringLiteral("Metadata"), metadata},
            {QStringLiteral("CanGoNext"), canGoNext()},
            {QStringLiteral("CanGoPrevious"), canGoPrevious()},
            {QStringLiteral("CanPlay"), trackOpen()},
            {QStringLiteral("CanPause"), trackOpen()},
            {QStringLiteral("CanSeek"), trackOpen()}};
}

// One command moves the player through several steps; the desktop hears where it ended.
void MprisService::announceSoon() {
    if (announcing_)
        return;
    announcing_ = true;
    QTimer::singleShot(0, this, &MprisService::announce);
}

void MprisService::announce() {
    announcing_ = false;
    const QVariantMap now = playerProperties();
    QVariantMap changed;
    for (auto it = now.begin(); it != now.end(); ++it) {
        if (announced_.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    announced_ = now;
    if (changed.isEmpty() || !published_)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        QLatin1String(objectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    signal << QLatin1String(playerInterface) << changed << QStringList();
    bus_.send(signal);
}
