// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "OutputBackend.h"
#include "RingBuffer.h"
#include "SdlLibrary.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vbmp3 {

// SDL2's audio in pull mode: for systems without a sound server, and for SDL's disk and dummy
// drivers. Its callback only copies from the ring buffer a decoding thread fills, applies the
// gain, pads silence on underrun and keeps the most recent output for the spectrum; what the
// device still holds stays kept in the ring buffer until it is heard.
class SdlOutput final : public OutputBackend {
  public:
    // Longest device buffer.
    static constexpr int32_t maxLatencyFrames = 8192;

    explicit SdlOutput(RingBuffer& ring);
    ~SdlOutput() override;
    SdlOutput(const SdlOutput&) = delete;
    SdlOutput& operator=(const SdlOutput&) = delete;

    void shutdown() override;

    // The device takes 16-bit samples whatever the source's depth; our own gain goes on first.
    bool prepare(const StreamFormat& format, Deadline deadline) override;
    // SDL converts if the device wants another format. A sound server that restarted is only
    // found again by starting SDL audio anew, which a failed open does before it gives up.
    bool open(Deadline deadline) override;
    // Unpaused at once with the buffer already full: silence played first would be heard before
    // the track, one device buffer late.
    void attach() override;
    void detach() override;
    void closeDevice() override;
    bool lost() override;
    std::string describe() override;
    bool keepsPausedDevice() const override { return false; }
    int32_t prefillFrames() const override;
    // The device's own thread ends with SDL audio: what SDL keeps for it goes too.
    void leaveThread();

    // While paused the device keeps running on silence, so what it buffered is still heard.
    void setPaused(bool paused) override;
    void setGains(float left, float right) override;
    void setTitle(const std::string& title) override;
    void endOfStream() override;
    bool finished() const override { return finished_.load(std::memory_order_acquire); }
    void flush() override;
    // What a callback handed to the device is past recall.
    bool cutAt(size_t position) override;

    // What the callback worked out last, as frames played with nothing held beyond them: read
    // without waiting for the callback. Silence padded after the last real frame pushes that
    // frame out of the device's buffer.
    Playout playout() override;
    // The device's buffer is at most about 20 ms: what it took last is close enough to what is
    // heard.
    bool copyHeard(std::vector<float>& dst, int frames) override;

  private:
    static void SDLCALL feed(void* self, Uint8* stream, int len);
    void fill(int16_t* out, size_t frames);
    void remember(const int16_t* out, size_t frames);
    void publishPlayed();

    bool startAudio();
    bool openDevice();
    std::string driverName() const;

    // Shared with the callback, under callbackMutex_; the callback holds it only for a copy.
    mutable std::mutex callbackMutex_;
    bool active_ = false; // the open device plays this stream
    int32_t rate_ = 0;
    int32_t channels_ = 0;
    int32_t latency_ = 0;
    std::vector<float> scratch_;
    int64_t silence_ = 0;
    std::vector<float> recent_;
    size_t recentFrames_ = 0;
    size_t recentAt_ = 0;
    std::string title_ = "zemplay";
    std::string error_; // what SDL said when a device did not open

    RingBuffer& ring_;
    std::atomic<float> gainLeft_{1.0f};
    std::atomic<float> gainRight_{1.0f};
    std::atomic<bool> paused_{false};
    std::atomic<bool> endOfStream_{false};
    std::atomic<bool> finished_{false};
    std::atomic<int64_t> played_{0};
    std::atomic<SDL_AudioDeviceID> liveDevice_{0};

    const SdlLibrary* sdl_ = nullptr;

    // The output's device thread's own.
    SDL_AudioDeviceID device_ = 0;
    bool audioStarted_ = false;
};

} // namespace vbmp3
