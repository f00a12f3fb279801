// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "OutputRules.h"
#include "PulseOutput.h"
#include "RingBuffer.h"
#include "SdlOutput.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace vbmp3 {

// The sound output: the ring buffer a decoding thread fills, and the backend that plays it.
// Each stream picks its backend afresh: SDL when SDL_AUDIODRIVER names a driver, else the
// desktop's sound server when one answers, else SDL's own choice.
class Output {
  public:
    // The ring buffer holds this much of a stream (what the server holds, the spectrum's window
    // and what is decoded ahead), up to 2^21 samples (8 MiB of floats).
    static constexpr std::chrono::milliseconds ringSpan{1000};
    static constexpr size_t maxRingSamples = size_t{1} << 21;
    // Opening a device takes no longer than this.
    static constexpr std::chrono::milliseconds openLimit{3000};

    Output();
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Closes what is open and joins the backends' threads.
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

    int64_t heardFrames();
    // The end of the stream has been heard.
    bool finished() const;
    // The device went away and none came back: playback cannot go on.
    bool failed() const;
    // The `frames` interleaved frames heard last, at the gain heard; false when nothing plays.
    bool copyHeard(std::vector<float>& dst, int frames);

  private:
    OutputRules rules_;
    RingBuffer ring_;
    SdlOutput sdl_;
    PulseOutput pulse_;
    OutputBackend* backend_;
    std::chrono::steady_clock::time_point deadline_;
    int32_t rate_ = 0;
    int32_t channels_ = 0;
    float gainLeft_ = 1.0f;
    float gainRight_ = 1.0f;
    std::string title_;
};

} // namespace vbmp3
