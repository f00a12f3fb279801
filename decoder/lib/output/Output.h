// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "OutputRules.h"
#include "PlayClock.h"
#include "PulseOutput.h"
#include "Recovery.h"
#include "RingBuffer.h"
#include "SdlOutput.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vbmp3 {

// The sound output: the ring buffer a decoding thread fills, the backend that plays it, and the
// rules every backend plays by. Each stream picks its backend afresh: SDL when SDL_AUDIODRIVER
// names a driver, else the desktop's sound server when one answers, else SDL's own choice.
//
// Every device is opened and closed on the output's own device thread, so the caller never waits
// for a device to close. That thread lets a paused device go once the release delay has passed
// (unless the backend keeps paused devices), and when a device goes away (a headset switched off,
// the sound server restarted) it looks for one every retry interval until the recovery limit,
// then says playback failed; a device found again starts at the frame last heard.
class Output {
  public:
    // The ring buffer holds this much of a stream (what the server holds, the spectrum's window
    // and what is decoded ahead), up to 2^21 samples (8 MiB of floats).
    static constexpr std::chrono::milliseconds ringSpan{1000};
    static constexpr size_t maxRingSamples = size_t{1} << 21;
    // Opening a device takes no longer than this.
    static constexpr std::chrono::milliseconds openLimit{3000};
    // How often the device thread looks at a playing device for a loss.
    static constexpr std::chrono::milliseconds watchInterval{100};

    Output();
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Closes what is open and joins the device thread and the backends' own.
    void shutdown();
    // How long a paused stream keeps its device.
    void setReleaseDelay(std::chrono::milliseconds delay);
    // How long a lost device is looked for before playback gives up.
    void setRecoveryLimit(std::chrono::milliseconds limit);

    // Gets the sound server's connection under way for a stream about to be prepared.
    void connectAhead();
    // Picks the backend and sizes the buffers for a stream of a playable format (Limits.h),
    // which the caller has checked; the device is not
    // opened yet, so the writer can fill the buffer first. Starts the open's time limit.
    // A source deeper than 16 bits reaches the sound server as floats.
    bool prepare(int32_t rate, int32_t channels, int bitsPerSample = 16);
    // Opens the device and starts it; false when none opens within the time limit.
    bool start();
    // Lets the device go at once.
    void close();
    int32_t channels() const { return channels_; }
    // How much the writer puts in before the device starts.
    size_t prefillFrames() const;
    // The most frames the writer puts in at a time: a quarter of the ring buffer at most.
    size_t writeFrames() const;

    void setPaused(bool paused);
    void setGains(float left, float right);
    // The name mixers show for the stream.
    void setTitle(const std::string& title);

    // The writer's side; only whole frames go in.
    RingBuffer& ring() { return ring_; }
    void endOfStream();
    // Empties the buffer and sets the clock to `frame`, heard at once; the writer must be idle.
    void restartAt(int64_t frame);
    // Nothing from the clock's `frame` on is heard, and the writer goes on at that frame; false
    // when the device already has some of it past recall. The writer must be idle.
    bool cutAt(int64_t frame);

    // The frame being heard: the one the stream started at, plus what the backend took since,
    // less what its device holds. It stands still while no device plays the stream.
    int64_t heardFrames();
    // The end of the stream has been heard.
    bool finished() const;
    // The device went away and none came back: playback cannot go on.
    bool failed() const { return failed_.load(std::memory_order_acquire); }
    // The `frames` interleaved frames heard last, at the gain heard; false when nothing plays.
    bool copyHeard(std::vector<float>& dst, int frames);

  private:
    using Clock = std::chrono::steady_clock;
    enum class Opening { None, Pending, Opened, Failed };

    OutputBackend* pickBackend(bool deepSource);
    void deviceLoop();
    bool closeDeviceIfDone(std::unique_lock<std::mutex>& lock);
    bool tryOpen(std::unique_lock<std::mutex>& lock, bool first);
    void attach(bool first);
    bool notOpened(const std::string& device, bool first);
    bool rewindToHeard(uint64_t stream);
    void holdClock(OutputBackend* backend);
    void waitForWork(std::unique_lock<std::mutex>& lock);

    OutputRules rules_;
    RingBuffer ring_;
    SdlOutput sdl_;
    PulseOutput pulse_;
    std::chrono::steady_clock::time_point deadline_;
    int32_t rate_ = 0;
    int32_t channels_ = 0;
    float gainLeft_ = 1.0f;
    float gainRight_ = 1.0f;
    std::string title_;
    std::atomic<bool> failed_{false};

    // What the caller asks of the device thread, under mutex_.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread deviceThread_;
    OutputBackend* backend_;
    bool quit_ = false;
    bool wanted_ = false; // a started stream wants sound
    uint64_t stream_ = 0; // counts start and close calls
    Opening opening_ = Opening::None;
    bool paused_ = false;
    Clock::time_point pausedAt_;

    // The device thread's own.
    OutputBackend* open_ = nullptr; // the backend whose device is open
    uint64_t openStream_ = 0;       // the stream that device plays
    Recovery recovery_;
    Clock::time_point nextTry_;

    // The play clock, under clockMutex_ (taken after mutex_, before a backend's own lock).
    std::mutex clockMutex_;
    PlayClock clock_;
    bool clockHeld_ = false; // no device plays the stream
};

} // namespace vbmp3
