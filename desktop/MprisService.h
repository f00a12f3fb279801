// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

class Player;
class TagReader;

// The player as the desktop sees it: MPRIS 2 (media keys, the shell's media controls,
// playerctl, KDE Connect) on the session bus. Commands go to the same Player slots the window's
// buttons and keys use; what the window itself must do (raise, quit, open a file as if picked)
// is asked for through signals. Every change of a property is announced, whoever made it.
class MprisService : public QObject, protected QDBusContext {
    Q_OBJECT

  public:
    static constexpr const char* serviceName = "org.mpris.MediaPlayer2.zemplay";
    static constexpr const char* objectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char* rootInterface = "org.mpris.MediaPlayer2";
    static constexpr const char* playerInterface = "org.mpris.MediaPlayer2.Player";

    explicit MprisService(Player& player, QObject* parent = nullptr);
    ~MprisService() override;

    struct Publication {
        enum class Outcome { Published, NoBus, NameTaken, Failed };
        Outcome outcome = Outcome::Failed;
        QString problem; // what went wrong, for the user
    };
    // Takes the name on this bus.
    Publication publish(const QDBusConnection& bus);

    // The root interface.
    void raise();
    void quit();

    // The player interface.
    QString playbackStatus() const;
    QString loopStatus() const;
    void setLoopStatus(const QString& status);
    double volume() const;
    void setVolume(double volume);
    qlonglong position() const;
    void setRate(double rate);
    // A client's read: answered at once with what is known; the first one has the tags read, for
    // this track and every later one, and they are announced when they come.
    QVariantMap metadata();
    bool trackOpen() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    void next();
    void previous();
    void play();
    void pause();
    void playPause();
    void stop();
    void seek(qlonglong offset);
    void setPosition(const QDBusObjectPath& track, qlonglong position);
    void openUri(const QString& uri);
    // Several files or folders at once; with enqueue, added to the queue.
    void openUris(const QStringList& uris, bool enqueue);
    static constexpr const char* queueInterface = "io.github.zemplay.Queue";

  signals:
    void raiseRequested();
    void quitRequested();
    // A local file to open as if the user had picked it; its name as bytes, which need not be
    // UTF-8.
    void openRequested(const QByteArray& path);
    // Several, as openRequested; with enqueue, to be added to the queue.
    void openSeveralRequested(const QList<QByteArray>& paths, bool enqueue);
    // Relayed by the player adaptor as Seeked.
    void seeked(qlonglong position);

  private:
    // What the open track's tags add to the library's record, read once per track.
    struct DesktopTags {
        QString album;
        int trackNumber = 0;
        QString artUrl;
    };
    void readTags();
    void takeTags(quint64 track, const QString& album, int trackNumber,
                  const QByteArray& coverPath);
    // The library's record of the open track, without its tags.
    QVariantMap currentMetadata() const;
    void addTags(QVariantMap& metadata) const;
    QDBusObjectPath trackId() const;
    QVariantMap playerProperties() const;
    void announceSoon();
    void announce();

    Player& player_;
    QDBusConnection bus_;
    bool published_ = false;
    bool announcing_ = false;
    quint64 trackNumber_ = 0;
    QVariantMap announced_;
    // Once a client has read the metadata, the tags are announced too.
    bool tagsWanted_ = false;
    // Off the window's thread, started when the tags are first wanted.
    QThread tagThread_;
    TagReader* tagReader_ = nullptr;
    DesktopTags tags_;
    quint64 tagsOfTrack_ = ~quint64(0);
};
