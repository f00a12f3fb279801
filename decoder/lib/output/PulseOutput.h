// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "OutputBackend.h"
#include "RingBuffer.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace vbmp3 {

// A native client of the desktop's sound server (PulseAudio, or PipeWire serving its protocol).
// The server holds half a second and asks for more a fifth of a second at a time, so the server
// and we wake a few times a second; pause corks the stream, a seek flushes it and the volume is
// the stream's own, all of which the server applies at once by rewriting what its sink holds.
//
// Everything runs on the client library's own thread under its lock: its write callback only
// copies from the ring buffer, which keeps the samples as they are sent (16-bit, or floats for a
// deeper source). What was written stays kept in the ring buffer until it is heard, so the
// spectrum reads the heard samples and the output can start a stream made again after the server
// came back at the heard frame.
class PulseOutput final : public OutputBackend {
  public:
    // The server's buffer, the size of each request, and what it waits for before it starts.
    static constexpr int targetMs = 500;
    static constexpr int requestMs = 200;
    static constexpr int startMs = 100;

    explicit PulseOutput(RingBuffer& ring);
    ~PulseOutput() override;
    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;

    void shutdown() override;

    // Starts connecting to the server, without waiting: a track being opened is scanned
    // meanwhile, so its first sound does not wait for the connection.
    void connectAhead();
    // Connects to the server unless connected.
    bool prepare(const StreamFormat& format, Deadline deadline) override;
    // Connects again first when the server went away; a connection still on its way is waited
    // for, not made again.
    bool open(Deadline deadline) override;
    void attach() override;
    void detach() override;
    void closeDevice() override;
    bool lost() override;
    std::string describe() override;
    // A corked stream costs the server nothing.
    bool keepsPausedDevice() const override { return true; }
    int32_t prefillFrames() const override;

    void setPaused(bool paused) override;
    void setGains(float left, float right) override;
    void setTitle(const std::string& title) override;
    void endOfStream() override;
    void flush() override;
    // What the server holds and has not played is taken back and sent again up to the cut.
    bool cutAt(size_t position) override;

    // The server's latency, from its last timing report; it stands still while the stream is
    // corked, lost or has no report yet.
    Playout playout() override;
    bool finished() const override { return finished_.load(std::memory_order_acquire); }
    bool copyHeard(std::vector<float>& dst, int frames) override;

  private:
    class Lock;
    using Clock = std::chrono::steady_clock;

    bool startLoop();

    // All below run under the client library's lock.
    bool connect();
    void dropContext();
    bool makeStream();
    void dropStream();
    void cancelDrain();
    void writeSome();
    void releaseHeard();
    size_t writeBlocks(size_t frames);
    void updatePlayed();
    pa_cvolume streamVolume() const;
    void applyVolume();
    void lose(const char* why);
    void wakeIn(std::chrono::milliseconds delay);
    pa_context_state_t contextState() const;
    pa_stream_state_t streamState() const;
    bool waitUntil(Deadline deadline, bool (PulseOutput::*settled)() const);
    bool contextSettled() const;
    bool streamSettled() const;

    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onWritable(pa_stream* stream, size_t bytes, void* self);
    static void onDrained(pa_stream* stream, int success, void* self);
    static void onTimer(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv,
                        void* self);

    RingBuffer& ring_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    pa_operation* drain_ = nullptr;
    pa_time_event* timer_ = nullptr;

    int32_t rate_ = 0;
    int32_t channels_ = 0;
    bool floatSamples_ = false; // else 16-bit
    std::string title_;
    float gainLeft_ = 1.0f;
    float gainRight_ = 1.0f;
    bool paused_ = false;
    bool endOfStream_ = false;
    bool attached_ = false; // the stream takes from the ring buffer
    bool lost_ = false;
    std::string why_; // what the server said last
    bool uncorkOnWrite_ = false;
    int64_t played_ = 0; // frames since the flush that the server has played

    std::atomic<bool> finished_{false};
};

} // namespace vbmp3
