#pragma once

#include "RingBuffer.h"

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

// The sound device in pull mode. Its callback only copies from the ring buffer a decoding thread
// fills, applies the gain, pads silence on underrun and keeps the most recent output for the
// spectrum.
//
// Every SDL audio call runs on a device thread of its own, so the caller never waits for a
// device to close: it releases the device while paused for a while, and when the device goes
// away (a headset switched off, the sound server restarted) it opens the default one again and
// playback goes on where it was.
class Output {
  public:
    // Sample rates the output takes: every rate a real file uses.
    static constexpr int32_t minRate = 1000;
    static constexpr int32_t maxRate = 768000;
    // Longest device buffer, and the most samples the ring buffer holds (4 MiB of floats).
    static constexpr int32_t maxLatencyFrames = 8192;
    static constexpr size_t maxRingSamples = size_t{1} << 20;
    // The most recent output kept for the spectrum.
    static constexpr int recentFrames = 512;

    Output();
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Starts the device thread, which starts SDL audio; `shutdown` closes what is open, stops
    // SDL audio and joins the thread.
    void startup();
    void shutdown();
    // How long a paused stream keeps its device.
    void setReleaseDelay(std::chrono::milliseconds delay);
    // How long a lost device is looked for before playback gives up.
    void setRecoveryLimit(std::chrono::milliseconds limit);

    // Sizes the buffers for a stream (1 or 2 channels); the device is not opened yet, so the
    // writer can fill the buffer first.
    bool prepare(int32_t rate, int32_t channels);
    // Opens the device and starts it, waiting for the device thread; false when no device
    // opens (stderr says why). SDL converts if the device wants another format.
    bool start();
    // Detaches the device at once; the device thread closes it.
    void close();
    int32_t channels() const;
    int32_t latencyFrames() const;

    // While paused the device keeps running on silence, so what it buffered is still heard,
    // until the release delay passes; resuming takes a device again.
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
    // The device went away and none came back: playback cannot go on.
    bool failed() const { return failed_.load(std::memory_order_acquire); }
    // The most recent output, `recentFrames` interleaved frames, oldest first; returns the
    // channel count (0 when nothing plays).
    int32_t copyRecent(std::vector<float>& dst) const;

  private:
    static void SDLCALL feed(void* self, Uint8* stream, int len);
    void fill(int16_t* out, size_t frames);
    void remember(const int16_t* out, size_t frames);

    void deviceLoop();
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
    size_t recentAt_ = 0;

    RingBuffer ring_;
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
    std::chrono::milliseconds releaseDelay_{3000};
    std::chrono::milliseconds recoveryLimit_{5000};

    // The device thread's own.
    SDL_AudioDeviceID device_ = 0;
    uint64_t deviceStream_ = 0; // the stream the open device plays
    bool audioStarted_ = false;
};

} // namespace vbmp3
