#include "Player.h"

#include "StartDefaults.h"
#include "TrackTitle.h"

#include <QByteArray>
#include <algorithm>

namespace {

// Lengths and positions outside what the bar holds are clamped, not wrapped.
int toSeekBarValue(int32_t value) {
    return std::clamp<int32_t>(value, 0, Player::seekBarLimit);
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
    return true;
}

void Player::closeLibrary() {
    if (trackOpen_)
        decoder_.close();
    decoder_.free();
}

// Mirrored by the launcher's head start for a file named on the command line.
void Player::openFile(const QByteArray& path) {
    if (trackOpen_) {
        decoder_.close();
        setState(stopped);
    }

    // The library sees the previous track's record and may rewrite the path in place; both are
    // read back whether the open succeeded or not.
    QByteArray bytes = path;
    TrackInfo8 record = track_.toRecord();
    trackOpen_ = decoder_.open(bytes.data(), &record) != 0;
    track_ = TrackDetails::fromRecord(record);
    filePath_ = QByteArray(bytes.constData());
    fileName_ = QFile::decodeName(filePath_);
    emit trackChanged();
    emit transportEnabledChanged(trackOpen_);

    if (!trackOpen_) {
        setTitle(QStringLiteral("(Sorry, I can't play.)"), true);
        setSeekEnabled(false);
        setPolling(false);
        return;
    }
    showSeekPosition(0);
    seekMaximum_ = toSeekBarValue(track_.length);
    emit seekBarChanged(seekValue_, seekMaximum_, seekEnabled_);
    setTitle(shownTitle(track_.title, fileName_), false);
    play();
}

// Mirrored by the launcher's head start (state, then play).
void Player::play() {
    const int32_t state = queryState();
    if (state == stopped) {
        showSeekPosition(0);
        const bool played = startPlaying();
        setSeekEnabled(played);
        setPolling(played);
        startDancerIfOn();
    } else if (state == paused) {
        const bool resumed = decoder_.restart() != 0;
        if (resumed)
            setState(playing);
        setPolling(resumed);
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
    } else if (seekFollowsPlayback_) {
        showSeekPosition(toSeekBarValue(position_));
    }
}

void Player::seekTo(int position) {
    seekValue_ = std::clamp(position, 0, seekMaximum_);
    const bool seeking = queryState() > stopped;
    if (seeking)
        decoder_.seek(seekValue_);
    seekFollowsPlayback_ = true;
    emit seekBarChanged(seekValue_, seekMaximum_, seekEnabled_);
    if (seeking) {
        position_ = seekValue_;
        emit positionJumped(position_);
    }
}

void Player::holdSeekBar() {
    seekFollowsPlayback_ = false;
}

// Plays the open track from its start.
bool Player::startPlaying() {
    const bool played = decoder_.play() != 0;
    if (played) {
        position_ = 0;
        setState(playing);
    } else if (trackOpen_) {
        emit playFailed();
    }
    return played;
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
