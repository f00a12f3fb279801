// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace vbmp3 {

// What a stream sends: its rate, 1 or 2 channels, and whether the ring buffer keeps floats for a
// source deeper than 16 bits (else 16-bit samples, in half the memory).
struct StreamFormat {
    int32_t rate = 0;
    int32_t channels = 0;
    bool floatSamples = false;
};

// One way to a sound device: it opens a device for a stream before a deadline, starts, pauses
// and stops it, feeds it from the output's ring buffer (only copying on its audio side), and
// says what is heard and whether the device was lost for good. What to do about a loss, how long
// to keep a paused device and which backend plays are the output's rules (OutputRules); a
// backend only follows them.
class OutputBackend {
  public:
    using Deadline = std::chrono::steady_clock::time_point;

    virtual ~OutputBackend() = default;

    // Leaves the device for good; joins what the backend runs.
    virtual void shutdown() = 0;

    // Readies the backend for a stream (the ring buffer is already sized); false when this
    // backend cannot reach its device before `deadline`.
    virtual bool prepare(const StreamFormat& format, Deadline deadline) = 0;
    // Opens the device and starts it; false when none opens before `deadline`.
    virtual bool start(Deadline deadline) = 0;
    // Lets the stream go at once, without waiting for the device.
    virtual void close() = 0;
    // How much the writer puts in before the device starts.
    virtual int32_t prefillFrames() const = 0;

    virtual void setPaused(bool paused) = 0;
    virtual void setGains(float left, float right) = 0;
    // What mixers show for the stream.
    virtual void setTitle(const std::string& title) = 0;
    // Nothing more will be written: the device plays out what it has, then is finished.
    virtual void endOfStream() = 0;
    // Empties the ring buffer and sets the clock to `frame`, heard at once; the writer is idle.
    virtual void restartAt(int64_t frame) = 0;

    // The play clock: the frame being heard now.
    virtual int64_t heardFrames() = 0;
    virtual bool finished() const = 0;
    // The device went away and none came back within the recovery limit.
    virtual bool failed() const = 0;
    // The `frames` interleaved frames heard last, at the gain heard; false when nothing plays.
    virtual bool copyHeard(std::vector<float>& dst, int frames) = 0;
};

} // namespace vbmp3
