// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MprisService.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QVariantMap>

// org.mpris.MediaPlayer2.Player: the transport, as the window's buttons, bars and keys drive it.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(bool Shuffle READ shuffle WRITE setShuffle)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ trackOpen)
    Q_PROPERTY(bool CanPause READ trackOpen)
    Q_PROPERTY(bool CanSeek READ trackOpen)
    Q_PROPERTY(bool CanControl READ canControl)

  public:
    // Parented to service, so Qt deletes the adaptor with it; the service's seeked signal is
    // forwarded as Seeked, carrying the heard position in microseconds after each jump.
    explicit MprisPlayerAdaptor(MprisService* service);

    QString playbackStatus() const { return service_->playbackStatus(); }
    QString loopStatus() const { return service_->loopStatus(); }
    void setLoopStatus(const QString& status) { service_->setLoopStatus(status); }
    // At its own speed, never shuffled: a change is ignored, but a rate of 0 pauses.
    double rate() const { return 1.0; }
    // Only a rate of exactly 0 does anything (the service pauses); MinimumRate and MaximumRate
    // both read rate(), so clients see one fixed speed of 1.0.
    void setRate(double rate) { service_->setRate(rate); }
    // Shuffle always reads false and setShuffle drops any write.
    bool shuffle() const { return false; }
    void setShuffle(bool) {}
    QVariantMap metadata() const { return service_->metadata(); }
    double volume() const { return service_->volume(); }
    void setVolume(double volume) { service_->setVolume(volume); }
    // Zero while stopped, otherwise asked of the player at each read; PlaybackStatus and the other
    // announced properties change in PropertiesChanged, but the position never does: clients
    // follow it from Rate and Seeked.
    qlonglong position() const { return service_->position(); }
    bool canGoNext() const { return service_->canGoNext(); }
    bool canGoPrevious() const { return service_->canGoPrevious(); }
    // Backs CanPlay, CanPause and CanSeek; the service's play, pause, playPause and stop also do
    // nothing while this is false.
    bool trackOpen() const { return service_->trackOpen(); }
    bool canControl() const { return true; }

  public slots:
    void Next() { service_->next(); }
    void Previous() { service_->previous(); }
    void Play() { service_->play(); }
    void Pause() { service_->pause(); }
    void PlayPause() { service_->playPause(); }
    void Stop() { service_->stop(); }
    // Offset is in microseconds from the heard position; the sum is clamped against overflow,
    // rounded to whole seconds and ignored while seeking is disabled.
    void Seek(qlonglong Offset) { service_->seek(Offset); }
    // Ignored unless TrackId matches the current queue entry's id and Position lies between 0 and
    // the track's length.
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) {
        service_->setPosition(TrackId, Position);
    }
    // Only local file URIs; a refused one gets an InvalidArgs error reply before the playing track
    // is touched.
    void OpenUri(const QString& Uri) { service_->openUri(Uri); }

  signals:
    void Seeked(qlonglong Position);

  private:
    // Not owned: the service is the adaptor's parent.
    MprisService* service_;
};
