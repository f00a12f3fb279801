// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "OutputBackend.h"
#include "OutputRules.h"
#include "Recovery.h"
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
// deeper source). What was written stays kept in the ring buffer until it is
// heard, so the spectrum reads the heard samples and a stream made again after the server came
// back starts at the heard frame.
class PulseOutput final : public OutputBackend {
  public:
    // The server's buffer, the size of each request, and what it waits for before it starts.
    static constexpr int targetMs = 500;
    static constexpr int requestMs = 200;
    static constexpr int startMs = 100;

    PulseOutput(RingBuffer& ring, const OutputRules& rules);
    ~PulseOutput() override;
    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;

    // A corked stream costs the server nothing, so a paused one is kept whatever the release
    // delay.
    void shutdown() override;

    // Starts connecting to the server, without waiting: a track being opened is scanned
    // meanwhile, so its first sound does not wait for the connection.
    void connectAhead();
    // Connects to the server unless connected.
    bool prepare(const StreamFormat& format, Deadline deadline) override;
    bool start(Deadline deadline) override;
    void close() override;
    int32_t prefillFrames() const override;

    void setPaused(bool paused) override;
    void setGains(float left, float right) override;
    void setTitle(const std::string& title) override;
    void endOfStream() override;
    void restartAt(int64_t frame) override;

    int64_t heardFrames() override;
    bool finished() const override { return finished_.load(std::memory_order_acquire); }
    bool failed() const override { return failed_.load(std::memory_order_acquire); }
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
    void updateHeard();
    pa_cvolume streamVolume() const;
    void applyVolume();
    void lose(const char* why);
    void recover();
    void rewindToHeard();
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
    bool wanted_ = false; // started and not closed
    bool uncorkOnWrite_ = false;
    int64_t base_ = 0; // the track frame at ring position 0
    int64_t heard_ = 0;

    Recovery recovery_;
    std::string lostWhy_;

    std::atomic<bool> finished_{false};
    std::atomic<bool> failed_{false};
};

} // namespace vbmp3
