#pragma once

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
#include <thread>
#include <vector>

namespace vbmp3 {

// Everything behind the C functions: one open track, one decoding thread feeding the output,
// the play clock, volume and spectrum. Called from one thread at a time; the C interface
// serializes its callers.
class Engine {
  public:
    enum State : int32_t { Stopped = 0, Playing = 1, Paused = 2 };

    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    bool init();
    void free();
    bool open(const char* path, TrackInfo8* info);
    // Takes an already opened stream.
    bool open(std::unique_ptr<Source> source, TrackInfo8* info);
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
    // The frame being heard now (while stopped, wherever the last stream was).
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
    void startDecoding();
    void stopDecoding();
    void decodeLoop();

    bool initialized_ = false;
    bool audioStarted_ = false;
    std::unique_ptr<Source> source_;
    TrackMeta meta_;
    int32_t length_ = 0;
    // The frame the next chunk from the source starts at; the decoding thread's while it runs.
    int64_t fedTo_ = 0;
    // Where a source that ended before its length really ended, for the caller's side to take
    // as the length; -1 when none did.
    std::atomic<int64_t> foundEnd_{-1};
    State state_ = Stopped;
    // Where playback was heard last when the output went away for good; -1 otherwise.
    int64_t lostAt_ = -1;
    int32_t volumeLeft_ = 100;
    int32_t volumeRight_ = 100;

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
