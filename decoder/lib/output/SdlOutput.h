// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "OutputBackend.h"
#include "OutputRules.h"
#include "Recovery.h"
#include "RingBuffer.h"
#include "SdlLibrary.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vbmp3 {

// Frames already heard: those the device took, less what still waits in its buffer. Silence
// padded after the last real frame pushes that frame out.
int64_t heardFrames(int64_t consumed, int64_t silenceSinceData, int64_t latency);

// SDL2's audio in pull mode: for systems without a sound server, and for SDL's disk and dummy
// drivers. Its callback only copies from the ring buffer a decoding thread fills, applies the
// gain, pads silence on underrun and keeps the most recent output for the spectrum.
//
// Every SDL audio call runs on a device thread of its own, so the caller never waits for a
// device to close: it releases the device while paused for a while, and when the device goes
// away (a headset switched off, the sound server restarted) it opens the default one again and
// playback goes on where it was.
class SdlOutput final : public OutputBackend {
  public:
    // Longest device buffer.
    static constexpr int32_t maxLatencyFrames = 8192;

    SdlOutput(RingBuffer& ring, const OutputRules& rules);
    ~SdlOutput() override;
    SdlOutput(const SdlOutput&) = delete;
    SdlOutput& operator=(const SdlOutput&) = delete;

    void shutdown() override;

    // The device takes 16-bit samples whatever the source's depth; our own gain goes on first.
    bool prepare(const StreamFormat& format, Deadline deadline) override;
    // SDL converts if the device wants another format.
    bool start(Deadline deadline) override;
    void close() override;
    int32_t prefillFrames() const override;

    // While paused the device keeps running on silence, so what it buffered is still heard,
    // until the release delay passes; resuming takes a device again.
    void setPaused(bool paused) override;
    void setGains(float left, float right) override;
    void setTitle(const std::string& title) override;
    void endOfStream() override;
    void restartAt(int64_t frame) override;

    int64_t heardFrames() override { return heard_.load(std::memory_order_acquire); }
    bool finished() const override { return finished_.load(std::memory_order_acquire); }
    bool failed() const override { return failed_.load(std::memory_order_acquire); }
    // The device's buffer is at most about 20 ms: what it took last is close enough to what is
    // heard.
    bool copyHeard(std::vector<float>& dst, int frames) override;

  private:
    static void SDLCALL feed(void* self, Uint8* stream, int len);
    void fill(int16_t* out, size_t frames);
    void remember(const int16_t* out, size_t frames);

    bool startup();
    int32_t channels() const;
    using Clock = std::chrono::steady_clock;
    void deviceLoop();
    bool closeDeviceIfDone(std::unique_lock<std::mutex>& lock);
    bool tryOpen(std::unique_lock<std::mutex>& lock, bool first);
    void waitForWork(std::unique_lock<std::mutex>& lock);
    bool startAudio();
    bool openDevice();
    void closeDevice();
    std::string driverName() const;

    // Shared with the callback, under callbackMutex_; the callback holds it only for a copy.
    mutable std::mutex callbackMutex_;
    bool active_ = false; // the open device plays this stream
    int32_t rate_ = 0;
    int32_t channels_ = 0;
    int32_t latency_ = 0;
    std::vector<float> scratch_;
    int64_t consumed_ = 0;
    int64_t silence_ = 0;
    std::vector<float> recent_;
    size_t recentFrames_ = 0;
    size_t recentAt_ = 0;

    RingBuffer& ring_;
    std::atomic<float> gainLeft_{1.0f};
    std::atomic<float> gainRight_{1.0f};
    std::atomic<bool> paused_{false};
    std::atomic<bool> endOfStream_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> failed_{false};
    std::atomic<int64_t> heard_{0};
    std::atomic<SDL_AudioDeviceID> liveDevice_{0};

    // Requests to the device thread, under requestMutex_.
    enum class Opening { None, Pending, Opened, Failed };
    std::thread deviceThread_;
    std::mutex requestMutex_;
    std::condition_variable requestWake_;
    bool quit_ = false;
    bool wanted_ = false; // a started stream wants sound
    uint64_t stream_ = 0; // counts start and close calls
    Opening opening_ = Opening::None;
    std::chrono::steady_clock::time_point pausedAt_;
    const OutputRules& rules_;

    const SdlLibrary* sdl_ = nullptr;
    std::string title_ = "zemplay";

    // The device thread's own.
    Recovery recovery_;
    Clock::time_point nextTry_;
    SDL_AudioDeviceID device_ = 0;
    uint64_t deviceStream_ = 0; // the stream the open device plays
    bool audioStarted_ = false;
};

} // namespace vbmp3
