// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Decoder.h"
#include "LibraryCalls.h"
#include "PlaybackClock.h"
#include "StartCalls.h"
#include "StartDefaults.h"
#include "TrackDetails.h"
#include "TrackQueue.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

// The player: the open track and what the window shows of it, and the rules that turn the
// user's commands into library calls. Before each command it asks the library what it is doing;
// it keeps no play state of its own.
//
// Each command's library calls are one job (LibraryCalls): on the library's own thread in the
// program, so the window answers at once and shows each result when it comes, in order. A job
// decides its calls from what the jobs before it did to the library, never from what the window
// shows, since the window may not have caught up yet.
//
// The seek bar follows playback: once a second the poll moves it to the position the library
// reports. While the user holds or drags its thumb it is left alone; the user's own moves (an
// arrow, a click in the trough, a key, the thumb released elsewhere) seek at once, and following
// resumes with the next move of the bar, the user's or the player's. A track longer than the bar
// holds is shown in steps of several seconds each.
class Player : public QObject {
    Q_OBJECT

  public:
    // The library reports positions in whole seconds; the seek bar holds 0..32767 steps of
    // seekStepSeconds() each.
    static constexpr int seekBarLimit = 32767;
    static constexpr int seekSmallStep = 5;  // an arrow or an arrow key
    static constexpr int seekLargeStep = 30; // a click in the trough, Page Up or Page Down
    static constexpr int pollIntervalMs = 1000;
    static constexpr int volumeMaximum = kVolumeMaximum;
    // The window closes within 2 s however the library is doing.
    static constexpr int closeLimitMs = 1500;

    // As the library reports them.
    static constexpr int32_t stopped = VBMP3_STATE_STOPPED;
    static constexpr int32_t playing = VBMP3_STATE_PLAYING;
    static constexpr int32_t paused = VBMP3_STATE_PAUSED;

    // Where the library is called: on the caller's thread, each result shown before the
    // command returns; or on a thread of the player's own, as the window does.
    enum class CallsOn { CallersThread, OwnThread };

    explicit Player(Decoder& decoder, CallsOn callsOn = CallsOn::CallersThread,
                    QObject* parent = nullptr);
    ~Player() override;

    // Starts the library and takes over its volume; false when it cannot work.
    bool startLibrary();
    // Closes the open track and releases the library: the last calls of a run, made as soon
    // as the call running now returns; commands still waiting are dropped. Returns once they
    // are made, or after closeLimitMs with a call that does not return: false then, and the
    // program must end without them. Nothing reaches the library, or comes back from it,
    // afterwards.
    bool closeLibrary();

    QString title() const { return title_; }
    bool titleShowsFailure() const { return titleShowsFailure_; }
    // Why the last open failed, as the library says it; empty once a track is open, and with a
    // library too old to say.
    QString openFailure() const { return openFailure_; }
    bool trackOpen() const { return trackOpen_; }
    // The path as the library took it, bytes as they are: a name need not be UTF-8.
    QByteArray filePath() const { return filePath_; }
    // The same path as text for showing, with anything that is not UTF-8 replaced.
    QString fileName() const { return fileName_; }
    const TrackDetails& track() const { return track_; }
    bool repeat() const { return repeat_; }
    // ReplayGain applied, where a track has one.
    bool loudness() const { return loudness_; }
    bool analyzerOn() const { return analyzerOn_; }
    int volume() const { return volume_; }
    int seekValue() const { return seekValue_; }
    int seekMaximum() const { return seekMaximum_; }
    bool seekEnabled() const { return seekEnabled_; }
    bool seekFollowsPlayback() const { return seekFollowsPlayback_; }
    // Seconds per step of the seek bar: 1, or as many as a longer track needs to fit.
    int seekStepSeconds() const { return seekStepSeconds_; }
    // The open track's exact length, as the library last reported it; 0 with none open.
    qint64 lengthMicroseconds() const { return lengthMicroseconds_; }
    // The sound heard so far, from the library's last reading run on by the clock, answered at
    // once (and asked of the library afresh for the next time); 0 while stopped, and the whole
    // track once it has ended but the poll has not yet seen it.
    qint64 heardMicroseconds();
    // The spectrum for the dancer as last read; a fresh reading is asked for each time.
    void readSpectrum(int32_t* left, int32_t* right);
    // The poll runs exactly while playback is meant to run.
    bool polling() const { return pollTimer_.isActive(); }
    bool dancerRunning() const { return dancerRunning_; }
    // As of the library's last report, or the seek sent since.
    int32_t position() const { return position_; }
    // As the library last reported it, or as the last command's result implies.
    int32_t state() const { return state_; }
    // Asks the library its version; libraryVersionRead answers.
    void askLibraryVersion();

    // The tracks to play in turn; the current one is the one open (or last tried).
    TrackQueue& queue() { return queue_; }
    const TrackQueue& queue() const { return queue_; }
    // At the end of the queue, its first track follows its last.
    bool loopsQueue() const { return loopQueue_; }
    // Whether next() and previous() would do anything now.
    bool canGoNext() const;
    bool canGoPrevious() const;
    // The file that follows the current one when it ends, as things stand; empty when playback
    // would end there. The same file again when it loops.
    QByteArray upcomingPath() const;
    // How far into a track previous() goes back to its start rather than to the track before.
    static constexpr qint64 restartAfterMicroseconds = 3000000;

  public slots:
    // Closes the open track, opens this one and plays it.
    void openFile(const QByteArray& path);
    void openFile(const QString& path) { openFile(QFile::encodeName(path)); }
    void openFile(const char* path) { openFile(QByteArray(path)); }
    // Several files or folders: the queue becomes the tracks they hold, and the first of them
    // that opens plays. One file is opened as openFile does.
    void openFiles(const QList<QByteArray>& names);
    // Adds the tracks these hold to the queue (before row, else at its end); plays them when
    // nothing is open.
    void enqueueFiles(const QList<QByteArray>& names, int row = -1);
    // Plays the queue's entry at row (or, if it cannot be opened, the next one that can).
    void playEntry(int row);
    void removeEntry(int row);
    void moveEntry(int from, int to);
    // The next entry that opens; with the queue looping, around its end.
    void next();
    // The start of the track when more than a few seconds in (or at the first), else the entry
    // before.
    void previous();
    void setLoopsQueue(bool on);
    // Seeks this many seconds from what is heard now, within the track.
    void seekBy(int seconds);
    // Plays from the start when stopped, resumes when paused.
    void play();
    void pause();
    // Pauses while playing, else plays: one key for both, as the desktop's media keys have.
    void playOrPause();
    void stop();
    // With a library that loops by itself, the track goes on seamlessly; with an older one the
    // poll plays it again once it has ended.
    void toggleRepeat();
    void toggleLoudness();
    void toggleAnalyzer();
    void setVolume(int volume);
    // Once a second while playing: moves the seek bar, or handles the end of the track.
    void poll();
    // The user moved the seek bar to this step.
    void seekTo(int position);
    // A seek to any second of the track, past what the bar's steps reach.
    void seekToSecond(int32_t second);
    // The user is dragging the seek bar's thumb.
    void holdSeekBar();

  signals:
    void titleChanged(const QString& title, bool failure);
    // Play, Pause and Stop are usable exactly while a track is open.
    void transportEnabledChanged(bool enabled);
    void seekBarChanged(int value, int maximum, bool enabled);
    void repeatChanged(bool on);
    void loudnessChanged(bool on);
    void analyzerChanged(bool on);
    void volumeChanged(int volume);
    // A fresh run of the dancer starts: it draws a frame at once and goes on until stopped.
    void dancerStarted();
    void dancerStopped();
    // The library would not play the open track: with an open track, only the sound output can
    // refuse.
    void playFailed();
    // What the desktop is told (the window has its own signals above).
    void stateChanged(int32_t state);
    // The position moved other than by playing on: a seek, or a repeat starting over (also
    // when the library went back to the loop's start by itself).
    void positionJumped(int32_t position);
    // A track was opened, or an open failed: what is open is not what was.
    void trackChanged();
    // The library refused path, for this reason (empty when it does not say); after the title
    // shows the failure.
    void openFailed(const QByteArray& path, const QString& reason);
    // The open track's length is not what it said at open: a cut file, or a header that
    // overstated it, has ended where its sound ended.
    void lengthChanged();
    // In hundredths: 230 is version 2.3.
    void libraryVersionRead(int32_t version);
    void loopsQueueChanged(bool on);
    // canGoNext(), canGoPrevious() or upcomingPath() may have changed.
    void navigationChanged();
    // The file that would follow the current one is another now (upcomingPath()).
    void upcomingChanged(const QByteArray& path);

  private:
    // What the jobs have done to the library, seen and changed by the jobs alone, in their
    // order: the window's fields may still wait for results on their way.
    struct LibraryView {
        bool trackOpen = false;
        // The last open's record: the library sees it again at the next open.
        TrackDetails track;
        bool loops = false;
        bool polling = false;
        // As the player shows it once the results so far are in.
        int32_t state = stopped;
    };
    struct StateReport {
        int32_t state = stopped;
        int32_t position = 0;
    };
    struct TrackOpening;
    struct Candidate {
        quint64 id = 0;
        QByteArray path;
    };
    struct Pausing;
    struct PollReport;

    // A command's calls, made on the library's side.
    PlayCalls playCallsOn(Decoder& library);
    Pausing pauseCallsOn(Decoder& library);
    void showPausing(const Pausing& pausing);

    QList<Candidate> candidates(const QList<int>& rows) const;
    // The queue becomes these (with walk, the tracks they hold) and the first that opens plays.
    void startQueue(const QList<QByteArray>& names, bool walk);
    // Closes what is open and starts the first of these that opens.
    void startEntries(const QList<int>& rows);
    TrackOpening startCallsOn(Decoder& library, const QList<Candidate>& candidates);
    void applyOpening(const TrackOpening& opening, bool showFailure = true);
    // Everything the user sees of the track that sounds: the title, the seek bar, the file,
    // the length, the current entry. Changes at once when a track is opened.
    void showTrack(const TrackOpening& opening);
    bool loopsTrack() const;
    void queueChanged();
    // Tells the library which file follows the current one (empty: none), whenever that changes.
    void offerNextToLibrary(const QByteArray& path);
    void applyPoll(const PollReport& report);
    void takeLength(const TimingReading& reading);
    void showState(const StateReport& report);
    void setState(int32_t state);
    void showSeekPosition(int value);
    void seekToSecondAt(int32_t second, int barValue);
    int seekBarValue(int32_t second) const;
    void setSeekEnabled(bool enabled);
    void setPolling(bool on);
    void startDancerIfOn();
    void stopDancerUnlessPlaying();
    void setTitle(const QString& title, bool failure);
    void showPlayed(bool played);
    void showPlayCalls(const PlayCalls& calls);
    void sendPlaybackOptions();
    void noticeLoopTurn(int64_t heard);

    std::unique_ptr<LibraryCalls> library_;
    LibraryView view_;
    QTimer pollTimer_;
    PlaybackClock clock_;
    // Asked of the library and not yet answered: no second request joins the queue.
    bool pollPending_ = false;
    bool timingPending_ = false;
    bool spectrumPending_ = false;
    // The clock's readings so far.
    quint64 timingReadings_ = 0;
    // Seeks sent whose results have not come back: the poll leaves the bar where the user put
    // it meanwhile.
    int seeksPending_ = 0;
    std::array<int32_t, VBMP3_SPECTRUM_VALUES> spectrumLeft_{};
    std::array<int32_t, VBMP3_SPECTRUM_VALUES> spectrumRight_{};

    bool trackOpen_ = false;
    QByteArray filePath_;
    QString fileName_;
    TrackDetails track_;
    bool repeat_ = false;
    bool loopQueue_ = false;
    // What the library was last told: it loops the track by itself.
    bool loopSent_ = false;
    QByteArray upcoming_;
    TrackQueue queue_;
    bool loudness_ = false;
    // Calls before the library's start would come before its first call.
    bool libraryStarted_ = false;
    // The sound heard at the last poll, to see the library's loop turn back; -1 after a jump
    // of our own.
    qint64 lastHeard_ = -1;
    bool analyzerOn_ = false;
    bool dancerRunning_ = false;
    int volume_;
    int32_t position_ = 0;
    int32_t state_ = stopped;
    QString title_;
    bool titleShowsFailure_ = false;
    QString openFailure_;
    int seekValue_ = 0;
    int seekMaximum_ = seekBarLimit;
    int seekStepSeconds_ = 1;
    qint64 lengthMicroseconds_ = 0;
    bool seekEnabled_ = false;
    bool seekFollowsPlayback_ = true;
};
