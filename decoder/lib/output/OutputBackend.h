// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlayClock.h"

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

// One way to a sound device: it opens a device for a stream's rate and channels before a
// deadline, takes samples from the output's ring buffer while attached (only copying on its audio
// side), pauses and lets the device go, and says how much its device holds and whether the device
// was lost. The play clock, when to let a paused device go, what to do about a lost one, which
// backend plays and every message are the output's (Output).
//
// open() and closeDevice() may wait for the device and run on the output's device thread only;
// the rest never wait for a device.
class OutputBackend {
  public:
    using Deadline = std::chrono::steady_clock::time_point;

    virtual ~OutputBackend() = default;

    // Leaves for good: frees what the backend loaded or started. No device is open.
    virtual void shutdown() = 0;

    // Readies the backend for a stream (the ring buffer is already sized); false when this
    // backend cannot reach its device system before `deadline`.
    virtual bool prepare(const StreamFormat& format, Deadline deadline) = 0;
    // Opens a device for the prepared stream, running but taking nothing yet; false when none
    // opens before `deadline`. A device just opened holds nothing.
    virtual bool open(Deadline deadline) = 0;
    // The open device takes from the ring buffer from now on.
    virtual void attach() = 0;
    // The device takes nothing more from the ring buffer, at once.
    virtual void detach() = 0;
    // Lets the device go.
    virtual void closeDevice() = 0;
    // The device went away by itself.
    virtual bool lost() = 0;
    // Names the way out and what it said last, as "PulseAudio: Connection terminated".
    virtual std::string describe() = 0;
    // A paused stream costs nothing here, so its device is kept whatever the release delay.
    virtual bool keepsPausedDevice() const = 0;
    // How much the writer puts in before the device starts.
    virtual int32_t prefillFrames() const = 0;

    virtual void setPaused(bool paused) = 0;
    virtual void setGains(float left, float right) = 0;
    // What mixers show for the stream.
    virtual void setTitle(const std::string& title) = 0;
    // Nothing more will be written: the device plays out what it has, then is finished.
    virtual void endOfStream() = 0;
    virtual bool finished() const = 0;
    // Empties the ring buffer and drops what the device holds; the writer is idle.
    virtual void flush() = 0;
    // Nothing from ring position `position` on is played: what the device has not taken, or
    // can still give back, is dropped, and the writer goes on from there. False when some of it
    // is past recall. The writer is idle.
    virtual bool cutAt(size_t position) = 0;

    // What the stream has taken from the ring buffer and how much of it the device still holds.
    virtual Playout playout() = 0;
    // The `frames` interleaved frames heard last, at the gain heard; false when nothing plays.
    virtual bool copyHeard(std::vector<float>& dst, int frames) = 0;
};

} // namespace vbmp3
