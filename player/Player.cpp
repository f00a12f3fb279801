// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Player.h"

#include "FolderWalk.h"
#include "InlineLibraryCalls.h"
#include "LibraryThread.h"
#include "OpenFailure.h"
#include "StartDefaults.h"
#include "TrackTitle.h"

#include <QByteArray>
#include <algorithm>
#include <chrono>
#include <limits>

namespace {

using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// As many seconds a step as it takes to fit the whole track into the bar.
int stepSecondsFor(int32_t length) {
    return std::max(
        1, int((int64_t(std::max(length, 0)) + Player::seekBarLimit - 1) / Player::seekBarLimit));
}

// A looping track also says where it turns, so the clock goes round with it between readings.
TimingReading readTiming(Decoder& library, bool loops) {
    TimingReading reading;
    reading.state = library.getTiming(&reading.heardFrame, &reading.lengthFrames, &reading.rate);
    reading.readAt = SteadyClock::now();
    if (loops)
        library.getLoop(&reading.loopStart, &reading.loopEnd);
    return reading;
}

// Whether the poll runs after the play command's calls; unchanged when they found it playing.
std::optional<bool> pollingAfter(const PlayCalls& calls) {
    if (calls.state == VBMP3_STATE_PLAYING)
        return std::nullopt;
    return calls.succeeded;
}

// The state the play command's calls leave, as the player then shows it.
int32_t stateAfter(const PlayCalls& calls) {
    if (calls.succeeded &&
        (calls.state == VBMP3_STATE_STOPPED || calls.state == VBMP3_STATE_PAUSED))
        return VBMP3_STATE_PLAYING;
    return calls.state;
}

std::unique_ptr<LibraryCalls> libraryCalls(Decoder& decoder, Player::CallsOn callsOn) {
    if (callsOn == Player::CallsOn::OwnThread)
        return std::make_unique<LibraryThread>(decoder);
    return std::make_unique<InlineLibraryCalls>(decoder);
}

} // namespace

struct Player::TrackOpening {
    bool closedPrevious = false;
    bool opened = false;
    // The entry opened, or the last one tried; those tried before it that would not open.
    quint64 entryId = 0;
    int tried = 0;
    QList<quint64> failedIds;
    TrackDetails track;
    QByteArray path;
    PlayCalls play;
    TimingReading timing;
    QString failure;
};

struct Player::Pausing {
    StateReport found;
    bool pausedNow = false;
};

struct Player::PollReport {
    bool skipped = false;
    StateReport state;
    bool replayTried = false;
    bool replayed = false;
    std::optional<TimingReading> timing;
    // The queue went on to its next track.
    std::optional<TrackOpening> advance;
};

Player::Player(Decoder& decoder, CallsOn callsOn, QObject* parent)
    : QObject(parent), library_(libraryCalls(decoder, callsOn)), volume_(kLibraryStart.volume),
      title_(QStringLiteral("Welcome to zemplay")) {
    // A child, so a test can see whether its second runs on.
    pollTimer_.setParent(this);
    pollTimer_.setObjectName(QStringLiteral("poll"));
    pollTimer_.setInterval(pollIntervalMs);
    connect(&pollTimer_, &QTimer::timeout, this, &Player::poll);
    turnTimer_.setSingleShot(true);
    turnTimer_.setTimerType(Qt::PreciseTimer);
    connect(&turnTimer_, &QTimer::timeout, this, &Player::turnHeard);
    connect(&queue_, &TrackQueue::orderChanged, this, &Player::queueChanged);
    connect(&queue_, &TrackQueue::filesDropped, this,
            [this](int row, const QList<QByteArray>& paths) { enqueueFiles(paths, row); });
}

// The library's thread ends here, before any field a late result would touch is gone.
Player::~Player() {
    library_->finish();
}

// The launcher's head start makes the same calls ahead, from the same description. The window
// is not shown yet: it waits for the answer.
bool Player::startLibrary() {
    bool started = false;
    int32_t volume = 0;
    library_->runNow([&started, &volume](Decoder& library) {
        started = startLibraryCalls(library, kLibraryStart, &volume);
    });
    if (!started)
        return false;
    // The volume bar cannot show anything else; it then keeps its value and sends nothing.
    if (volumeSentBack(volume, volume_, volumeMaximum))
        setVolume(int(volume));
    libraryStarted_ = true;
    if (loopsTrack() || loudness_)
        sendPlaybackOptions();
    return true;
}

void Player::sendPlaybackOptions() {
    if (!libraryStarted_)
        return;
    const bool repeat = loopsTrack();
    loopSent_ = repeat;
    const int32_t flags =
        (repeat ? VBMP3_OPTION_LOOP : 0) | (loudness_ ? VBMP3_OPTION_TRACK_GAIN : 0);
    library_->call(
        [this, flags, repeat](Decoder& library) {
            view_.loops = library.setPlaybackOptions(flags) != 0 && repeat;
            return true;
        },
        [this, repeat](bool) {
            lastHeard_ = -1;
            // Where the loop turns comes with the next reading, asked for now.
            if (!repeat)
                clock_.endLoop();
            scheduleTurn();
            heardMicroseconds();
        });
}

// The turn of a loop is known from the clock when it is heard: the desktop is told then, not at
// the next poll.
void Player::scheduleTurn() {
    // A loop of a few frames would be a jump every few milliseconds: the poll tells of those.
    const std::optional<std::chrono::microseconds> until = clock_.untilTurn(SteadyClock::now());
    if (!until || clock_.loopLength() < shortestToldLoop) {
        turnTimer_.stop();
        return;
    }
    // A millisecond late rather than early: the clock has turned when it fires.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*until) + 1ms;
    turnTimer_.start(int(std::min<int64_t>(ms.count(), std::numeric_limits<int>::max())));
}

void Player::turnHeard() {
    lastHeard_ = -1;
    position_ =
        int32_t(std::min<int64_t>(clock_.heardMicroseconds(state_, SteadyClock::now()) / 1000000,
                                  std::numeric_limits<int32_t>::max()));
    emit positionJumped(position_);
    if (seekFollowsPlayback_ && seeksPending_ == 0)
        showSeekPosition(seekBarValue(position_));
    // A fresh reading keeps the clock true to the library's over many turns.
    heardMicroseconds();
    scheduleTurn();
}

// Polled, so a loop shorter than the poll's interval may turn unseen; the seek bar follows all
// the same.
void Player::noticeLoopTurn(int64_t heard) {
    if (lastHeard_ >= 0 && heard < lastHeard_)
        emit positionJumped(position_);
    lastHeard_ = heard;
    scheduleTurn();
}

bool Player::closeLibrary() {
    return library_->finishWith(
        [this](Decoder& library) {
            if (view_.trackOpen)
                library.close();
            view_.trackOpen = false;
            library.free();
        },
        std::chrono::milliseconds(closeLimitMs));
}

// The launcher's head start makes the same track start ahead, from the same description.
void Player::openFile(const QByteArray& path) {
    startQueue({path}, false);
}

void Player::openFiles(const QList<QByteArray>& names) {
    const bool one = names.size() == 1 && !FolderWalk::isFolder(names.first());
    startQueue(names, !one);
}

// The queue becomes what the results say, in their order: a command made meanwhile sees the
// queue its own results belong to. A folder is walked on the library's thread, in turn with
// its calls: a large one on a slow disk must not hold up the window.
void Player::startQueue(const QList<QByteArray>& names, bool walk) {
    struct QueueStart {
        QList<QByteArray> tracks;
        TrackOpening opening;
    };
    library_->call(
        [this, names, walk](Decoder& library) {
            QueueStart start;
            start.tracks = walk ? FolderWalk::tracksOf(names) : names;
            // Nothing to play in it: it fails as a file that cannot be opened does.
            if (start.tracks.isEmpty())
                start.tracks = names.mid(0, 1);
            QList<Candidate> list;
            for (const QByteArray& path : start.tracks)
                list.append(Candidate{0, path});
            start.opening = startCallsOn(library, list);
            return start;
        },
        [this](QueueStart start) {
            queue_.replace(start.tracks);
            const int tried = start.opening.tried;
            start.opening.entryId = tried > 0 ? queue_.at(tried - 1).id : 0;
            start.opening.failedIds.clear();
            for (int row = 0; row < tried - (start.opening.opened ? 1 : 0); ++row)
                start.opening.failedIds.append(queue_.at(row).id);
            applyOpening(start.opening);
        });
}

void Player::enqueueFiles(const QList<QByteArray>& names, int row) {
    library_->call([names](Decoder&) { return FolderWalk::tracksOf(names); },
                   [this, row](const QList<QByteArray>& tracks) {
                       if (tracks.isEmpty())
                           return;
                       const int first = queue_.insert(tracks, row);
                       if (!trackOpen_)
                           startEntries(queue_.rowsFrom(first, false));
                   });
}

void Player::playEntry(int row) {
    startEntries(queue_.rowsFrom(row, loopQueue_));
}

void Player::removeEntry(int row) {
    queue_.remove(row);
}

void Player::moveEntry(int from, int to) {
    queue_.move(from, to);
}

void Player::next() {
    const QList<int> rows = queue_.rowsAfterCurrent(loopQueue_);
    if (!rows.isEmpty())
        startEntries(rows);
}

void Player::previous() {
    const QList<int> rows = queue_.rowsBeforeCurrent(loopQueue_);
    const bool inTrack = trackOpen_ && state_ != stopped;
    if (inTrack && (rows.isEmpty() || heardMicroseconds() > restartAfterMicroseconds)) {
        seekToSecond(0);
        return;
    }
    if (!rows.isEmpty())
        startEntries(rows);
}

bool Player::canGoNext() const {
    return !queue_.rowsAfterCurrent(loopQueue_).isEmpty();
}

bool Player::canGoPrevious() const {
    return (trackOpen_ && state_ != stopped) || !queue_.rowsBeforeCurrent(loopQueue_).isEmpty();
}

QByteArray Player::upcomingPath() const {
    if (loopsTrack())
        return trackOpen_ ? filePath_ : QByteArray();
    const QList<int> rows = queue_.rowsAfterCurrent(loopQueue_);
    return rows.isEmpty() ? QByteArray() : queue_.at(rows.first()).path;
}

void Player::setLoopsQueue(bool on) {
    if (on == loopQueue_)
        return;
    loopQueue_ = on;
    emit loopsQueueChanged(on);
    queueChanged();
}

void Player::seekBy(int seconds) {
    if (!seekEnabled_)
        return;
    const qint64 heard = heardMicroseconds() / 1000000;
    seekToSecond(int32_t(std::clamp<qint64>(heard + seconds, 0, std::max(track_.length, 0))));
}

// A lone track that loops with the queue loops in the library, without a seam.
bool Player::loopsTrack() const {
    return repeat_ || (loopQueue_ && queue_.size() == 1);
}

void Player::queueChanged() {
    if (loopsTrack() != loopSent_ && libraryStarted_)
        sendPlaybackOptions();
    const QByteArray upcoming = upcomingPath();
    if (upcoming != upcoming_) {
        upcoming_ = upcoming;
        offerNextToLibrary(upcoming_);
        emit upcomingChanged(upcoming_);
    }
    emit navigationChanged();
}

// The library has no call that takes the next file ahead yet: it is opened once the poll has
// seen the current one end.
void Player::offerNextToLibrary(const QByteArray&) {}

QList<Player::Candidate> Player::candidates(const QList<int>& rows) const {
    QList<Candidate> list;
    for (int row : rows)
        list.append(Candidate{queue_.at(row).id, queue_.at(row).path});
    return list;
}

void Player::startEntries(const QList<int>& rows) {
    if (rows.isEmpty())
        return;
    library_->call(
        [this, list = candidates(rows)](Decoder& library) { return startCallsOn(library, list); },
        [this](const TrackOpening& opening) { applyOpening(opening); });
}

Player::TrackOpening Player::startCallsOn(Decoder& library, const QList<Candidate>& list) {
    TrackOpening opening;
    opening.closedPrevious = view_.trackOpen;
    if (view_.trackOpen)
        library.close();
    TrackStartCalls start;
    for (const Candidate& candidate : list) {
        // The path and the record are read back whether the open succeeded or not.
        QByteArray bytes = candidate.path;
        TrackInfo8 record = view_.track.toRecord();
        start = trackStartCalls(library, bytes.data(), &record);
        opening.opened = start.opened;
        opening.play = start.play;
        opening.track = TrackDetails::fromRecord(record);
        opening.path = QByteArray(bytes.constData());
        opening.entryId = candidate.id;
        ++opening.tried;
        view_.trackOpen = start.opened;
        view_.track = opening.track;
        if (start.opened)
            break;
        opening.failedIds.append(candidate.id);
    }
    if (!start.opened && !list.isEmpty())
        opening.failure = QString::fromStdString(openFailureOf(library));
    if (opening.closedPrevious || start.opened)
        view_.state = start.opened ? stateAfter(start.play) : stopped;
    view_.polling = start.opened && pollingAfter(start.play).value_or(view_.polling);
    // Read after the calls the head start makes ahead, so they stay the same calls.
    if (start.opened)
        opening.timing = readTiming(library, view_.loops);
    return opening;
}

void Player::applyOpening(const TrackOpening& opening, bool showFailure) {
    if (opening.closedPrevious)
        setState(stopped);
    for (quint64 id : opening.failedIds)
        queue_.markFailed(id, true);
    if (opening.opened) {
        showTrack(opening);
        showPlayCalls(opening.play);
        scheduleTurn();
        return;
    }
    trackOpen_ = false;
    track_ = opening.track;
    lengthMicroseconds_ = 0;
    if (showFailure) {
        filePath_ = opening.path;
        fileName_ = QFile::decodeName(filePath_);
        openFailure_ = opening.failure;
        queue_.setCurrent(opening.entryId);
    }
    emit trackChanged();
    emit transportEnabledChanged(false);
    clock_.take(TimingReading{});
    // Without the failure text, the queue has run out of tracks that open: it ends as a
    // track's end does.
    if (showFailure) {
        setTitle(QStringLiteral("(Sorry, I can't play.)"), true);
        emit openFailed(filePath_, openFailure_);
    }
    setSeekEnabled(false);
    setPolling(false);
}

// Where a track starts to sound; the seek bar starts again from 0.
void Player::showTrack(const TrackOpening& opening) {
    trackOpen_ = true;
    track_ = opening.track;
    filePath_ = opening.path;
    fileName_ = QFile::decodeName(filePath_);
    lengthMicroseconds_ = framesToMicroseconds(opening.timing.lengthFrames, opening.timing.rate);
    openFailure_.clear();
    queue_.setCurrent(opening.entryId);
    emit trackChanged();
    emit transportEnabledChanged(true);
    showSeekPosition(0);
    seekStepSeconds_ = stepSecondsFor(track_.length);
    seekMaximum_ = int(std::clamp<int64_t>(
        (int64_t(track_.length) + seekStepSeconds_ - 1) / seekStepSeconds_, 0, seekBarLimit));
    emit seekBarChanged(seekValue_, seekMaximum_, seekEnabled_);
    const QString title = shownTitle(track_.title, fileName_);
    setTitle(title, false);
    queue_.describe(opening.entryId, title, std::max(track_.length, 0));
    clock_.take(opening.timing);
}

void Player::play() {
    library_->call([this](Decoder& library) { return playCallsOn(library); },
                   [this](const PlayCalls& calls) { showPlayCalls(calls); });
}

void Player::showPlayCalls(const PlayCalls& calls) {
    position_ = calls.position;
    setState(calls.state);
    if (calls.state == stopped) {
        showSeekPosition(0);
        showPlayed(calls.succeeded);
        setSeekEnabled(calls.succeeded);
        setPolling(calls.succeeded);
        startDancerIfOn();
    } else if (calls.state == paused) {
        if (calls.succeeded) {
            clock_.resume(SteadyClock::now());
            setState(playing);
            scheduleTurn();
        }
        setPolling(calls.succeeded);
        startDancerIfOn();
    }
}

void Player::pause() {
    library_->call([this](Decoder& library) { return pauseCallsOn(library); },
                   [this](const Pausing& pausing) { showPausing(pausing); });
}

// Decided by the library's state as the commands before it left it, as Play and Pause decide
// by asking it.
void Player::playOrPause() {
    struct Toggling {
        bool pausing = false;
        Pausing pause;
        PlayCalls play;
    };
    library_->call(
        [this](Decoder& library) {
            Toggling toggling;
            toggling.pausing = view_.state == playing;
            if (toggling.pausing)
                toggling.pause = pauseCallsOn(library);
            else
                toggling.play = playCallsOn(library);
            return toggling;
        },
        [this](const Toggling& toggling) {
            if (toggling.pausing)
                showPausing(toggling.pause);
            else
                showPlayCalls(toggling.play);
        });
}

PlayCalls Player::playCallsOn(Decoder& library) {
    const PlayCalls calls = playCalls(library);
    view_.polling = pollingAfter(calls).value_or(view_.polling);
    view_.state = stateAfter(calls);
    return calls;
}

Player::Pausing Player::pauseCallsOn(Decoder& library) {
    Pausing pausing;
    pausing.found.state = library.getState(&pausing.found.position);
    view_.state = pausing.found.state;
    if (pausing.found.state == playing) {
        pausing.pausedNow = library.pause() != 0;
        view_.polling = !pausing.pausedNow;
        if (pausing.pausedNow)
            view_.state = paused;
    }
    return pausing;
}

void Player::showPausing(const Pausing& pausing) {
    showState(pausing.found);
    if (pausing.found.state != playing)
        return;
    // A pause that fails leaves playback running, so the poll goes on.
    if (pausing.pausedNow) {
        clock_.pause(SteadyClock::now());
        setState(paused);
    }
    setPolling(!pausing.pausedNow);
}

void Player::stop() {
    struct Stopping {
        StateReport found;
        bool stillRunning = false;
    };
    library_->call(
        [this](Decoder& library) {
            Stopping stopping;
            stopping.found.state = library.getState(&stopping.found.position);
            view_.state = stopping.found.state;
            if (stopping.found.state > stopped) {
                stopping.stillRunning = library.stop() == 0;
                view_.polling = stopping.stillRunning;
                if (!stopping.stillRunning)
                    view_.state = stopped;
            }
            return stopping;
        },
        [this](const Stopping& stopping) {
            showState(stopping.found);
            if (stopping.found.state <= stopped)
                return;
            if (!stopping.stillRunning) {
                clock_.stop();
                setState(stopped);
            }
            setSeekEnabled(stopping.stillRunning);
            setPolling(stopping.stillRunning);
        });
}

void Player::toggleRepeat() {
    repeat_ = !repeat_;
    emit repeatChanged(repeat_);
    sendPlaybackOptions();
    queueChanged();
}

void Player::toggleLoudness() {
    loudness_ = !loudness_;
    emit loudnessChanged(loudness_);
    sendPlaybackOptions();
}

void Player::toggleAnalyzer() {
    analyzerOn_ = !analyzerOn_;
    emit analyzerChanged(analyzerOn_);
    // Switched off, it stops at once; switched on, it starts once the library says it plays.
    stopDancerUnlessPlaying();
    library_->call(
        [this](Decoder& library) {
            StateReport report;
            report.state = library.getState(&report.position);
            view_.state = report.state;
            return report;
        },
        [this](const StateReport& report) {
            showState(report);
            if (analyzerOn_ && report.state == playing)
                startDancerIfOn();
            stopDancerUnlessPlaying();
        });
}

void Player::setVolume(int volume) {
    volume_ = std::clamp(volume, 0, volumeMaximum);
    const int32_t level = volume_;
    library_->post([level](Decoder& library) { library.setVolume(level, level); }, {});
    emit volumeChanged(volume_);
}

void Player::poll() {
    // One poll at a time: while the library is busy, a second one would only repeat the first.
    if (pollPending_)
        return;
    pollPending_ = true;
    const bool repeat = loopsTrack();
    const bool fromRunningPoll = polling();
    QList<Candidate> following;
    if (!repeat)
        following = candidates(queue_.rowsAfterCurrent(loopQueue_));
    library_->call(
        [this, repeat, fromRunningPoll, following](Decoder& library) {
            PollReport report;
            // A command queued before this poll has ended playback: the poll was not meant to
            // run any more.
            if (fromRunningPoll && !view_.polling) {
                report.skipped = true;
                return report;
            }
            report.state.state = library.getState(&report.state.position);
            view_.state = report.state.state;
            if (report.state.state == stopped) {
                // The track has ended, or playback stopped for another reason. A file that ended
                // early now tells the length it really had.
                report.timing = readTiming(library, view_.loops);
                if (!following.isEmpty()) {
                    report.advance = startCallsOn(library, following);
                    return report;
                }
                report.replayTried = repeat;
                report.replayed = repeat && library.play() != 0;
                view_.polling = report.replayed;
                if (report.replayed)
                    view_.state = playing;
            } else if (view_.loops) {
                report.timing = readTiming(library, view_.loops);
            }
            return report;
        },
        [this](const PollReport& report) { applyPoll(report); });
}

// The length said at open is what the file claimed; one that ends early shows its real length
// only once its end has been decoded.
void Player::takeLength(const TimingReading& reading) {
    if (!trackOpen_ || reading.rate <= 0)
        return;
    const qint64 length = framesToMicroseconds(reading.lengthFrames, reading.rate);
    if (length <= 0 || length == lengthMicroseconds_)
        return;
    lengthMicroseconds_ = length;
    emit lengthChanged();
}

void Player::applyPoll(const PollReport& report) {
    pollPending_ = false;
    if (report.skipped)
        return;
    showState(report.state);
    if (report.advance) {
        clock_.stop();
        applyOpening(*report.advance, false);
        return;
    }
    if (report.state.state == stopped) {
        if (report.timing)
            takeLength(*report.timing);
        clock_.stop();
        showSeekPosition(0);
        if (report.replayTried)
            showPlayed(report.replayed);
        setSeekEnabled(report.replayed);
        setPolling(report.replayed);
        if (report.replayed)
            emit positionJumped(position_);
        return;
    }
    if (report.timing) {
        takeLength(*report.timing);
        clock_.take(*report.timing);
        noticeLoopTurn(clock_.heardMicroseconds(state_, report.timing->readAt));
    }
    if (seekFollowsPlayback_ && seeksPending_ == 0)
        showSeekPosition(seekBarValue(position_));
}

void Player::seekTo(int position) {
    const int value = std::clamp(position, 0, seekMaximum_);
    // The last step may reach past the end: it seeks to the end.
    seekToSecondAt(
        int32_t(std::min<int64_t>(int64_t(value) * seekStepSeconds_, std::max(track_.length, 0))),
        value);
}

void Player::seekToSecond(int32_t second) {
    second = std::clamp(second, 0, std::max(track_.length, 0));
    seekToSecondAt(second, seekBarValue(second));
}

void Player::seekToSecondAt(int32_t second, int barValue) {
    struct Seeking {
        StateReport found;
        bool seeking = false;
        // Where playback went: a target the library could not reach leaves it where it was.
        TimingReading landed;
    };
    seekValue_ = barValue;
    ++seeksPending_;
    library_->call(
        [this, second](Decoder& library) {
            Seeking seeking;
            seeking.found.state = library.getState(&seeking.found.position);
            view_.state = seeking.found.state;
            seeking.seeking = seeking.found.state > stopped;
            if (seeking.seeking) {
                library.seek(second);
                seeking.landed = readTiming(library, view_.loops);
            }
            return seeking;
        },
        [this, second](const Seeking& seeking) {
            --seeksPending_;
            showState(seeking.found);
            seekFollowsPlayback_ = true;
            emit seekBarChanged(seekValue_, seekMaximum_, seekEnabled_);
            if (seeking.seeking) {
                position_ = second;
                lastHeard_ = -1;
                clock_.jumpTo(second, SteadyClock::now());
                if (seeking.landed.rate > 0 && seeking.landed.state != stopped) {
                    clock_.take(seeking.landed);
                    position_ =
                        int32_t(std::clamp<int64_t>(seeking.landed.heardFrame / seeking.landed.rate,
                                                    0, std::numeric_limits<int32_t>::max()));
                    // The bar shows where playback is, unless the user has moved it since.
                    if (position_ != second && seeksPending_ == 0)
                        showSeekPosition(seekBarValue(position_));
                }
                scheduleTurn();
                emit positionJumped(position_);
            }
        });
}

qint64 Player::heardMicroseconds() {
    const quint64 readingsBefore = timingReadings_;
    if (!timingPending_) {
        timingPending_ = true;
        library_->call([this](Decoder& library) { return readTiming(library, view_.loops); },
                       [this](const TimingReading& reading) {
                           timingPending_ = false;
                           takeLength(reading);
                           clock_.take(reading);
                           ++timingReadings_;
                           scheduleTurn();
                       });
    }
    // A reading taken just now is the answer as it stands.
    const bool readNow = timingReadings_ != readingsBefore;
    return clock_.heardMicroseconds(state_, readNow ? clock_.reading().readAt : SteadyClock::now());
}

void Player::readSpectrum(int32_t* left, int32_t* right) {
    if (!spectrumPending_) {
        spectrumPending_ = true;
        struct Spectrum {
            std::array<int32_t, VBMP3_SPECTRUM_VALUES> left{};
            std::array<int32_t, VBMP3_SPECTRUM_VALUES> right{};
        };
        library_->call(
            [](Decoder& library) {
                Spectrum spectrum;
                library.getSpectrum(spectrum.left.data(), spectrum.right.data());
                return spectrum;
            },
            [this](const Spectrum& spectrum) {
                spectrumPending_ = false;
                spectrumLeft_ = spectrum.left;
                spectrumRight_ = spectrum.right;
            });
    }
    std::copy(spectrumLeft_.begin(), spectrumLeft_.end(), left);
    std::copy(spectrumRight_.begin(), spectrumRight_.end(), right);
}

void Player::askLibraryVersion() {
    library_->call([](Decoder& library) { return library.getVersion(); },
                   [this](int32_t version) { emit libraryVersionRead(version); });
}

void Player::holdSeekBar() {
    seekFollowsPlayback_ = false;
}

void Player::showPlayed(bool played) {
    if (played) {
        position_ = 0;
        lastHeard_ = -1;
        clock_.startFromZero(SteadyClock::now());
        setState(playing);
        scheduleTurn();
    } else if (trackOpen_) {
        emit playFailed();
    }
}

void Player::showState(const StateReport& report) {
    position_ = report.position;
    setState(report.state);
}

void Player::setState(int32_t state) {
    if (state != playing)
        turnTimer_.stop();
    if (state == state_)
        return;
    state_ = state;
    emit stateChanged(state_);
}

// Positions and lengths outside what the bar holds are clamped, not wrapped.
int Player::seekBarValue(int32_t second) const {
    return std::clamp(second / seekStepSeconds_, 0, seekBarLimit);
}

// A move of the bar by the player never seeks, but it does end a hold that released the thumb
// where it was taken.
void Player::showSeekPosition(int value) {
    value = std::min(value, seekMaximum_);
    if (value == seekValue_)
        return;
    seekValue_ = value;
    seekFollowsPlayback_ = true;
    emit seekBarChanged(seekValue_, seekMaximum_, seekEnabled_);
}

void Player::setSeekEnabled(bool enabled) {
    if (enabled == seekEnabled_)
        return;
    seekEnabled_ = enabled;
    emit seekBarChanged(seekValue_, seekMaximum_, seekEnabled_);
}

void Player::setPolling(bool on) {
    // Switching on a running poll must not restart its second.
    if (!on)
        pollTimer_.stop();
    else if (!pollTimer_.isActive())
        pollTimer_.start();
    stopDancerUnlessPlaying();
}

// After every play or resume attempt, and when switched on during playback. A failed attempt
// still shows one frame.
void Player::startDancerIfOn() {
    if (!analyzerOn_)
        return;
    dancerRunning_ = true;
    emit dancerStarted();
    stopDancerUnlessPlaying();
}

void Player::stopDancerUnlessPlaying() {
    if (!dancerRunning_ || (polling() && analyzerOn_))
        return;
    dancerRunning_ = false;
    emit dancerStopped();
}

void Player::setTitle(const QString& title, bool failure) {
    title_ = title;
    titleShowsFailure_ = failure;
    emit titleChanged(title_, titleShowsFailure_);
}
