// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Player.h"

#include "StartDefaults.h"
#include "TrackTitle.h"

#include <QByteArray>
#include <algorithm>

namespace {

constexpr qint64 kMicroseconds = 1000000;

// Frames to microseconds without overflow, for any length a file can claim.
qint64 toMicroseconds(int64_t frames, int32_t rate) {
    if (frames <= 0 || rate <= 0)
        return 0;
    return frames / rate * kMicroseconds + frames % rate * kMicroseconds / rate;
}

// As many seconds a step as it takes to fit the whole track into the bar.
int stepSecondsFor(int32_t length) {
    return std::max(
        1, int((int64_t(std::max(length, 0)) + Player::seekBarLimit - 1) / Player::seekBarLimit));
}

} // namespace

Player::Player(Decoder& decoder, QObject* parent)
    : QObject(parent), decoder_(decoder), volume_(kLibraryStart.volume),
      title_(QStringLiteral("Welcome to zemplay")) {
    pollTimer_.setInterval(pollIntervalMs);
    connect(&pollTimer_, &QTimer::timeout, this, &Player::poll);
}

// The launcher's head start makes the same calls ahead, from the same description.
bool Player::startLibrary() {
    int32_t volume = 0;
    if (!startLibraryCalls(decoder_, kLibraryStart, &volume))
        return false;
    // The volume bar cannot show anything else; it then keeps its value and sends nothing.
    if (volumeSentBack(volume, volume_, volumeMaximum))
        setVolume(int(volume));
    libraryStarted_ = true;
    if (repeat_ || loudness_)
        sendPlaybackOptions();
    return true;
}

void Player::sendPlaybackOptions() {
    if (!libraryStarted_)
        return;
    const int32_t flags =
        (repeat_ ? VBMP3_OPTION_LOOP : 0) | (loudness_ ? VBMP3_OPTION_TRACK_GAIN : 0);
    libraryLoops_ = decoder_.setPlaybackOptions(flags) != 0 && repeat_;
    lastHeard_ = -1;
}

// Polled, so a loop shorter than the poll's interval may turn unseen; the seek bar follows all
// the same.
void Player::noticeLoopTurn() {
    if (!libraryLoops_)
        return;
    const qint64 heard = heardMicroseconds();
    if (lastHeard_ >= 0 && heard < lastHeard_)
        emit positionJumped(position_);
    lastHeard_ = heard;
}

void Player::closeLibrary() {
    if (trackOpen_)
        decoder_.close();
    decoder_.free();
}

// The launcher's head start makes the same track start ahead, from the same description.
void Player::openFile(const QByteArray& path) {
    if (trackOpen_) {
        decoder_.close();
        setState(stopped);
    }

    // The path and the record are read back whether the open succeeded or not.
    QByteArray bytes = path;
    TrackInfo8 record = track_.toRecord();
    const TrackStartCalls start = trackStartCalls(decoder_, bytes.data(), &record);
    trackOpen_ = start.opened;
    track_ = TrackDetails::fromRecord(record);
    filePath_ = QByteArray(bytes.constData());
    fileName_ = QFile::decodeName(filePath_);
    lengthMicroseconds_ = 0;
    emit trackChanged();
    emit transportEnabledChanged(trackOpen_);

    if (!trackOpen_) {
        setTitle(QStringLiteral("(Sorry, I can't play.)"), true);
        setSeekEnabled(false);
        setPolling(false);
        return;
    }
    showSeekPosition(0);
    seekStepSeconds_ = stepSecondsFor(track_.length);
    seekMaximum_ = int(std::clamp<int64_t>(
        (int64_t(track_.length) + seekStepSeconds_ - 1) / seekStepSeconds_, 0, seekBarLimit));
    emit seekBarChanged(seekValue_, seekMaximum_, seekEnabled_);
    setTitle(shownTitle(track_.title, fileName_), false);
    showPlayCalls(start.play);
    // Read after the calls the head start makes ahead, so they stay the same calls.
    int64_t lengthFrames = 0;
    int32_t rate = 0;
    decoder_.getTiming(nullptr, &lengthFrames, &rate);
    lengthMicroseconds_ = toMicroseconds(lengthFrames, rate);
}

void Player::play() {
    showPlayCalls(playCalls(decoder_));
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
        if (calls.succeeded)
            setState(playing);
        setPolling(calls.succeeded);
        startDancerIfOn();
    }
}

void Player::pause() {
    if (queryState() != playing)
        return;
    // A pause that fails leaves playback running, so the poll goes on.
    const bool pausedNow = decoder_.pause() != 0;
    if (pausedNow)
        setState(paused);
    setPolling(!pausedNow);
}

void Player::stop() {
    if (queryState() <= stopped)
        return;
    const bool stillRunning = decoder_.stop() == 0;
    if (!stillRunning)
        setState(stopped);
    setSeekEnabled(stillRunning);
    setPolling(stillRunning);
}

void Player::toggleRepeat() {
    repeat_ = !repeat_;
    emit repeatChanged(repeat_);
    sendPlaybackOptions();
}

void Player::toggleLoudness() {
    loudness_ = !loudness_;
    emit loudnessChanged(loudness_);
    sendPlaybackOptions();
}

void Player::toggleAnalyzer() {
    analyzerOn_ = !analyzerOn_;
    emit analyzerChanged(analyzerOn_);
    const int32_t state = queryState();
    if (analyzerOn_ && state == playing)
        startDancerIfOn();
    stopDancerUnlessPlaying();
}

void Player::setVolume(int volume) {
    volume_ = std::clamp(volume, 0, volumeMaximum);
    decoder_.setVolume(volume_, volume_);
    emit volumeChanged(volume_);
}

void Player::poll() {
    if (queryState() == stopped) {
        // The track has ended, or playback stopped for another reason.
        showSeekPosition(0);
        const bool replayed = repeat_ && startPlaying();
        setSeekEnabled(replayed);
        setPolling(replayed);
        if (replayed)
            emit positionJumped(position_);
    } else {
        noticeLoopTurn();
        if (seekFollowsPlayback_)
            showSeekPosition(seekBarValue(position_));
    }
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
    seekValue_ = barValue;
    const bool seeking = queryState() > stopped;
    if (seeking)
        decoder_.seek(second);
    seekFollowsPlayback_ = true;
    emit seekBarChanged(seekValue_, seekMaximum_, seekEnabled_);
    if (seeking) {
        position_ = second;
        lastHeard_ = -1;
        emit positionJumped(position_);
    }
}

qint64 Player::heardMicroseconds() {
    int64_t heard = 0;
    int64_t length = 0;
    int32_t rate = 0;
    // Ended, not yet polled: all that played has been heard. A file that ends before the length
    // it claimed shows its real length only now.
    if (decoder_.getTiming(&heard, &length, &rate) == stopped)
        return state_ == stopped ? 0 : toMicroseconds(length, rate);
    return toMicroseconds(heard, rate);
}

void Player::holdSeekBar() {
    seekFollowsPlayback_ = false;
}

// Plays the open track from its start.
bool Player::startPlaying() {
    const bool played = decoder_.play() != 0;
    showPlayed(played);
    return played;
}

void Player::showPlayed(bool played) {
    if (played) {
        position_ = 0;
        lastHeard_ = -1;
        setState(playing);
    } else if (trackOpen_) {
        emit playFailed();
    }
}

int32_t Player::queryState() {
    const int32_t state = decoder_.getState(&position_);
    setState(state);
    return state;
}

void Player::setState(int32_t state) {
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
