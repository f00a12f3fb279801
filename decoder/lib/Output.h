#pragma once

#include "RingBuffer.h"

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vbmp3 {

// Frames already heard: those the device took, less what still waits in its buffer. Silence
// padded after the last real frame pushes that frame out.
int64_t heardFrames(int64_t consumed, int64_t silenceSinceData, int64_t latency);

// The sound device in pull mode. Its callback only copies from the ring buffer a decoding thread
// fills, applies the gain, pads silence on underrun and keeps the most recent output for the
// spectrum.
class Output {
  public:
    Output();
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Sizes the buffers for a stream; the device is not opened yet, so the writer can fill
    // the buffer first.
    bool prepare(int32_t rate, int32_t channels);
    // Opens the device and starts it; SDL converts if the device wants another format.
    bool start();
    void close();
    bool isOpen() const { return device_ != 0; }
    int32_t channels() const { return channels_; }
    int32_t latencyFrames() const { return latency_; }

    // While paused the device keeps running on silence, so what it buffered is still heard.
    void setPaused(bool paused);
    void setGains(float left, float right);

    // The writer's side; only whole frames go in.
    RingBuffer& ring() { return ring_; }
    void endOfStream();
    // Empties the buffer and sets the clock to `frame`, heard at once; the writer must be idle.
    void restartAt(int64_t frame);

    int64_t heardFrames() const { return heard_.load(std::memory_order_acquire); }
    // The end of the stream has been heard.
    bool finished() const { return finished_.load(std::memory_order_acquire); }
    // The most recent output, `recentFrames` interleaved frames, oldest first.
    static constexpr int recentFrames = 512;
    void copyRecent(float* dst) const;

  private:
    static void SDLCALL feed(void* self, Uint8* stream, int len);
    void fill(int16_t* out, size_t frames);
    void remember(const int16_t* out, size_t frames);

    SDL_AudioDeviceID device_ = 0;
    int32_t rate_ = 0;
    int32_t channels_ = 0;
    int32_t latency_ = 0;
    RingBuffer ring_;
    std::vector<float> scratch_;

    std::atomic<float> gainLeft_{1.0f};
    std::atomic<float> gainRight_{1.0f};
    std::atomic<bool> paused_{false};
    std::atomic<bool> endOfStream_{false};
    std::atomic<bool> finished_{false};
    std::atomic<int64_t> heard_{0};
    // The callback's own clock; changed elsewhere only under the device lock.
    int64_t consumed_ = 0;
    int64_t silence_ = 0;

    // Held by the callback only for a copy, and only when free.
    mutable std::mutex recentMutex_;
    std::vector<float> recent_;
    size_t recentAt_ = 0;
};

} // namespace vbmp3
