#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace vbmp3 {

// One way to a sound device. The output picks one each time it prepares a stream; the backend
// reads the stream's decoded samples from the output's ring buffer, only copying on its audio
// side, and keeps the play clock: which frame is heard now.
class OutputBackend {
  public:
    using Deadline = std::chrono::steady_clock::time_point;

    virtual ~OutputBackend() = default;

    // Leaves the device for good; joins what the backend runs.
    virtual void shutdown() = 0;
    virtual void setReleaseDelay(std::chrono::milliseconds delay) = 0;
    virtual void setRecoveryLimit(std::chrono::milliseconds limit) = 0;

    // Readies the backend for a stream (the ring buffer is already sized); false when this
    // backend cannot reach its device before `deadline`.
    virtual bool prepare(int32_t rate, int32_t channels, Deadline deadline) = 0;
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
    virtual void endOfStream() = 0;
    // Empties the ring buffer and sets the clock to `frame`, heard at once; the writer is idle.
    virtual void restartAt(int64_t frame) = 0;

    virtual int64_t heardFrames() = 0;
    virtual bool finished() const = 0;
    virtual bool failed() const = 0;
    // The `frames` interleaved frames heard last, at the gain heard; false when nothing plays.
    virtual bool copyHeard(std::vector<float>& dst, int frames) = 0;
};

} // namespace vbmp3
