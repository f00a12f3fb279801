// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PassMap.h"
#include "input/Source.h"
#include "output/Output.h"
#include "output/Spectrum.h"
#include "vbmp3.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vbmp3 {

// Everything behind the C functions: one open track, one decoding thread feeding the output,
// the play clock, volume and spectrum. Called from one thread at a time; the C interface
// serializes its callers.
class Engine {
  public:
    enum State : int32_t {
        Stopped = VBMP3_STATE_STOPPED,
        Playing = VBMP3_STATE_PLAYING,
        Paused = VBMP3_STATE_PAUSED
    };

    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    bool init();
    void free();
    bool open(const char* path, TrackInfo8* info);
    // Takes an already opened stream.
    bool open(std::unique_ptr<Source> source, TrackInfo8* info);
    // Why the last open failed, in a listener's words; empty after one that succeeded.
    const std::string& openFailure() const { return openFailure_; }
    void close();
    bool play();
    bool stop();
    bool pause();
    bool restart();
    State state(int32_t* pos);
    // The heard position and the exact length in frames, and the rate they count in.
    State timing(int64_t* heardFrame, int64_t* lengthFrames, int32_t* rate);
    void seek(int32_t pos);
    void setVolume(int32_t left, int32_t right);
    void volume(int32_t* left, int32_t* right) const;
    void spectrum(int32_t* specA, int32_t* specB);
    void setFftWindow(int32_t kind) { spectrum_.setWindow(kind); }
    // VBMP3_OPTION_* flags; they stay from one track to the next.
    void setPlaybackOptions(int32_t flags);
    // The frame of the track being heard now (while stopped, wherever the last stream was).
    int64_t heardFrames();
    // How long a paused track keeps the sound device, and how long a lost one is looked for.
    void setDeviceTimes(std::chrono::milliseconds releaseDelay,
                        std::chrono::milliseconds recoveryLimit) {
        output_.setReleaseDelay(releaseDelay);
        output_.setRecoveryLimit(recoveryLimit);
    }

  private:
    void halt();
    bool playFrom(int64_t frame);
    void finishIfEnded();
    void takeFoundEnd();
    void prefill();
    bool feedOnce();
    // Tells the output that nothing more comes; false, for the caller to return.
    bool endStream();
    bool turnBack();
    // Frames served from the loop's copy in memory, going round it as often as they reach its end.
    bool feedFromMemory(size_t frames);
    // Keeps what a pass read of a short loop, so the passes after it need no file.
    void rememberLoop(const float* samples, size_t frames, int64_t at);
    bool loopInMemory() const;
    // The loop was switched off: what was fed past its next turn that the output can still take
    // back is dropped, and the track goes on from the loop's end.
    void cutAtNextTurn();
    // The source is where a loop would turn back: its end, or the loop's end.
    bool atSeam() const;
    bool holdingAtSeam();
    // Empties the output and feeds it again from `frame` of the track.
    bool refeedFrom(int64_t frame);
    bool looping() const;
    // The loop the tags give when it lies inside the track, else the whole track.
    int64_t loopStart() const;
    int64_t loopEnd() const;
    void startDecoding();
    void stopDecoding();
    void decodeLoop();

    bool initialized_ = false;
    bool audioStarted_ = false;
    std::unique_ptr<Source> source_;
    TrackMeta meta_;
    std::string openFailure_;
    int32_t length_ = 0;
    // Where a source that ended before its length really ended, for the caller's side to take
    // as the length; -1 when none did.
    std::atomic<int64_t> foundEnd_{-1};
    State state_ = Stopped;
    // Where playback was heard last when the output went away for good; -1 otherwise.
    int64_t lostAt_ = -1;
    int32_t volumeLeft_ = 100;
    int32_t volumeRight_ = 100;

    std::atomic<int32_t> options_{0};
    // The track's ReplayGain as a factor, kept from clipping by its peak; 1 without one.
    float trackGain_ = 1.0f;
    bool validLoop_ = false;

    // The decoding thread's: the track frame it reads next, the frame the source reads next, and
    // the track's length as the decoding thread knows it (shorter once the source ended early;
    // the callers take that through foundEnd_). The map is shared with the callers, under
    // passMutex_, as is the clock frame the next fed frame will be heard at.
    int64_t readFrame_ = 0;
    int64_t sourceAt_ = 0;
    int64_t streamFrames_ = 0;
    // A loop short enough to keep, as one pass read it; whole once it reaches the loop's end.
    std::vector<float> loopMemory_;
    bool loopKept_ = false;
    // The end of the stream was handed to the output.
    bool fedToEnd_ = false;
    // The last read found the source's end.
    bool sourceEnded_ = false;
    int64_t fedClock_ = 0;
    PassMap passes_;
    std::mutex passMutex_;

    Output output_;
    Spectrum spectrum_;
    std::vector<float> recent_;
    std::vector<float> chunk_;

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false;
};

} // namespace vbmp3
