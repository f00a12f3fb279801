// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "PulseOutput.h"

#include "PulseProperties.h"
#include "Spectrum.h"
#include "Volume.h"

#include <algorithm>

namespace vbmp3 {

namespace {

// How soon a short write is tried again.
constexpr std::chrono::milliseconds topUpInterval{10};

pa_usec_t microsecondsUntil(OutputBackend::Deadline deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        deadline - std::chrono::steady_clock::now());
    return static_cast<pa_usec_t>(std::max<int64_t>(left.count(), 0));
}

void forget(pa_operation* op) {
    if (op)
        pa_operation_unref(op);
}

} // namespace

// The client library's lock, taken from any thread but its own.
class PulseOutput::Lock {
  public:
    explicit Lock(pa_threaded_mainloop* loop) : loop_(loop) {
        if (loop_)
            pa_threaded_mainloop_lock(loop_);
    }
    ~Lock() {
        if (loop_)
            pa_threaded_mainloop_unlock(loop_);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

  private:
    pa_threaded_mainloop* loop_;
};

PulseOutput::PulseOutput(RingBuffer& ring) : ring_(ring) {}

PulseOutput::~PulseOutput() {
    shutdown();
}

void PulseOutput::shutdown() {
    if (!loop_)
        return;
    {
        const Lock lock(loop_);
        attached_ = false;
        dropStream();
        dropContext();
        if (timer_) {
            pa_threaded_mainloop_get_api(loop_)->time_free(timer_);
            timer_ = nullptr;
        }
    }
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
}

bool PulseOutput::startLoop() {
    if (loop_)
        return true;
    loop_ = pa_threaded_mainloop_new();
    if (!loop_)
        return false;
    if (pa_threaded_mainloop_start(loop_) < 0) {
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
        return false;
    }
    return true;
}

void PulseOutput::connectAhead() {
    if (!startLoop())
        return;
    const Lock lock(loop_);
    if (context_ && PA_CONTEXT_IS_GOOD(contextState()))
        return;
    dropContext();
    connect();
}

bool PulseOutput::prepare(const StreamFormat& format, Deadline deadline) {
    if (!startLoop())
        return false;
    const Lock lock(loop_);
    rate_ = format.rate;
    channels_ = format.channels;
    floatSamples_ = format.floatSamples;
    played_ = 0;
    endOfStream_ = false;
    finished_.store(false);
    if (contextState() == PA_CONTEXT_READY)
        return true;
    // A connection made ahead and still on its way is waited for, not made again.
    if (!context_ || !PA_CONTEXT_IS_GOOD(contextState())) {
        dropContext();
        if (!connect())
            return false;
    }
    return waitUntil(deadline, &PulseOutput::contextSettled) && contextState() == PA_CONTEXT_READY;
}

bool PulseOutput::open(Deadline deadline) {
    const Lock lock(loop_);
    if (!loop_)
        return false;
    lost_ = false;
    if (contextState() != PA_CONTEXT_READY) {
        if (!context_ || !PA_CONTEXT_IS_GOOD(contextState())) {
            dropContext();
            connect();
        }
        if (!context_ || !waitUntil(deadline, &PulseOutput::contextSettled) ||
            contextState() != PA_CONTEXT_READY) {
            if (why_.empty())
                why_ = context_ ? pa_strerror(pa_context_errno(context_)) : "no connection";
            return false;
        }
    }
    if (makeStream() && waitUntil(deadline, &PulseOutput::streamSettled) &&
        streamState() == PA_STREAM_READY) {
        why_.clear();
        return true;
    }
    if (why_.empty())
        why_ = pa_strerror(pa_context_errno(context_));
    dropStream();
    return false;
}

void PulseOutput::attach() {
    const Lock lock(loop_);
    attached_ = true;
    writeSome();
}

void PulseOutput::detach() {
    const Lock lock(loop_);
    attached_ = false;
    dropStream();
}

// A context the server dropped is made anew by the next open.
void PulseOutput::closeDevice() {
    const Lock lock(loop_);
    dropStream();
    if (!PA_CONTEXT_IS_GOOD(contextState()))
        dropContext();
}

bool PulseOutput::lost() {
    const Lock lock(loop_);
    return lost_;
}

std::string PulseOutput::describe() {
    const Lock lock(loop_);
    return why_.empty() ? "PulseAudio" : "PulseAudio: " + why_;
}

int32_t PulseOutput::prefillFrames() const {
    return static_cast<int32_t>(int64_t{rate_} * startMs / 1000);
}

void PulseOutput::setPaused(bool paused) {
    const Lock lock(loop_);
    // Held where it was heard while paused.
    updatePlayed();
    paused_ = paused;
    uncorkOnWrite_ = false;
    if (streamState() == PA_STREAM_READY)
        forget(pa_stream_cork(stream_, paused ? 1 : 0, nullptr, nullptr));
}

void PulseOutput::setGains(float left, float right) {
    const Lock lock(loop_);
    gainLeft_ = left;
    gainRight_ = right;
    applyVolume();
}

void PulseOutput::setTitle(const std::string& title) {
    const Lock lock(loop_);
    title_ = title;
    if (streamState() != PA_STREAM_READY)
        return;
    if (const PulseProplist props = retitledProperties(title))
        forget(
            pa_stream_proplist_update(stream_, PA_UPDATE_REPLACE, props.get(), nullptr, nullptr));
}

void PulseOutput::endOfStream() {
    const Lock lock(loop_);
    endOfStream_ = true;
    writeSome();
}

void PulseOutput::flush() {
    const Lock lock(loop_);
    cancelDrain();
    ring_.clear();
    played_ = 0;
    endOfStream_ = false;
    finished_.store(false, std::memory_order_release);
    if (streamState() != PA_STREAM_READY)
        return;
    // Corked until the new frames are there: what the server would play meanwhile it would
    // skip in them.
    if (!paused_) {
        forget(pa_stream_cork(stream_, 1, nullptr, nullptr));
        uncorkOnWrite_ = true;
    }
    forget(pa_stream_flush(stream_, nullptr, nullptr));
}

bool PulseOutput::cutAt(size_t position) {
    const Lock lock(loop_);
    if (ring_.truncate(position))
        return true;
    if (streamState() != PA_STREAM_READY || channels_ == 0)
        return false;
    updatePlayed();
    const auto heardAt = static_cast<size_t>(played_) * static_cast<size_t>(channels_);
    if (position < heardAt || heardAt < ring_.keptPosition())
        return false;
    cancelDrain();
    forget(pa_stream_flush(stream_, nullptr, nullptr));
    ring_.rereadFrom(heardAt);
    ring_.truncate(position);
    writeSome();
    return true;
}

Playout PulseOutput::playout() {
    const Lock lock(loop_);
    updatePlayed();
    const int64_t taken =
        channels_ == 0 ? 0 : static_cast<int64_t>(ring_.readPosition()) / channels_;
    return Playout{taken, taken - played_};
}

bool PulseOutput::copyHeard(std::vector<float>& dst, int frames) {
    const Lock lock(loop_);
    if (!attached_ || channels_ == 0)
        return false;
    updatePlayed();
    const size_t channels = static_cast<size_t>(channels_);
    dst.assign(static_cast<size_t>(frames) * channels, 0.0f);
    // The first frames of a stream have silence before them.
    const int64_t end = played_;
    const int64_t first = std::max<int64_t>(0, end - frames);
    const size_t count = static_cast<size_t>(end - first);
    if (!ring_.copyAt(static_cast<size_t>(first) * channels,
                      dst.data() + (dst.size() - count * channels), count * channels))
        return false;
    const float gains[2] = {channels == 1 ? monoGain(gainLeft_, gainRight_) : gainLeft_,
                            gainRight_};
    for (size_t i = 0; i < dst.size(); ++i)
        dst[i] *= gains[i % channels];
    return true;
}

bool PulseOutput::connect() {
    const PulseProplist props = clientProperties();
    context_ =
        pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), nullptr, props.get());
    if (!context_)
        return false;
    pa_context_set_state_callback(context_, &PulseOutput::onContextState, this);
    // A server that is not running is not started for us: SDL's drivers are tried instead.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        dropContext();
        return false;
    }
    return true;
}

void PulseOutput::dropContext() {
    if (!context_)
        return;
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
}

bool PulseOutput::makeStream() {
    dropStream();
    uncorkOnWrite_ = false;
    // A new stream holds nothing: all that was written before counts as heard.
    played_ = channels_ == 0 ? 0 : static_cast<int64_t>(ring_.readPosition()) / channels_;
    pa_sample_spec format{floatSamples_ ? PA_SAMPLE_FLOAT32NE : PA_SAMPLE_S16NE,
                          static_cast<uint32_t>(rate_), static_cast<uint8_t>(channels_)};
    pa_channel_map map;
    pa_channel_map_init_auto(&map, format.channels, PA_CHANNEL_MAP_DEFAULT);
    const PulseProplist props = streamProperties(title_);
    stream_ = pa_stream_new_with_proplist(context_, nullptr, &format, &map, props.get());
    if (!stream_)
        return false;
    pa_stream_set_state_callback(stream_, &PulseOutput::onStreamState, this);
    pa_stream_set_write_callback(stream_, &PulseOutput::onWritable, this);

    const auto bytes = [&](int ms) {
        return static_cast<uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(ms) * 1000, &format));
    };
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = bytes(targetMs);
    attr.prebuf = bytes(startMs);
    attr.minreq = bytes(requestMs);
    attr.fragsize = static_cast<uint32_t>(-1);
    const pa_cvolume volume = streamVolume();
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_AUTO_TIMING_UPDATE | (paused_ ? PA_STREAM_START_CORKED : PA_STREAM_NOFLAGS));
    if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, &volume, nullptr) < 0) {
        dropStream();
        return false;
    }
    return true;
}

void PulseOutput::dropStream() {
    cancelDrain();
    if (!stream_)
        return;
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    if (streamState() == PA_STREAM_READY || streamState() == PA_STREAM_CREATING)
        pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
}

void PulseOutput::cancelDrain() {
    if (!drain_)
        return;
    pa_operation_cancel(drain_);
    pa_operation_unref(drain_);
    drain_ = nullptr;
}

pa_cvolume PulseOutput::streamVolume() const {
    pa_cvolume volume;
    pa_cvolume_init(&volume);
    volume.channels = static_cast<uint8_t>(channels_);
    if (channels_ == 1) {
        volume.values[0] = pa_sw_volume_from_linear(monoGain(gainLeft_, gainRight_));
    } else {
        volume.values[0] = pa_sw_volume_from_linear(gainLeft_);
        volume.values[1] = pa_sw_volume_from_linear(gainRight_);
    }
    return volume;
}

// The server's stream volume: it rewrites what its sink holds, so a change is heard at once.
void PulseOutput::applyVolume() {
    if (streamState() != PA_STREAM_READY)
        return;
    const pa_cvolume volume = streamVolume();
    forget(pa_context_set_sink_input_volume(context_, pa_stream_get_index(stream_), &volume,
                                            nullptr, nullptr));
}

// Gives the server what it asked for, as far as the ring buffer has it.
void PulseOutput::writeSome() {
    if (streamState() != PA_STREAM_READY || !attached_)
        return;
    updatePlayed();
    releaseHeard();
    const size_t writable = pa_stream_writable_size(stream_);
    if (writable == static_cast<size_t>(-1))
        return;
    const size_t sampleBytes = floatSamples_ ? sizeof(float) : sizeof(int16_t);
    const size_t wanted = writable / (sampleBytes * static_cast<size_t>(channels_));
    if (writeBlocks(wanted) == wanted)
        return;
    if (endOfStream_ && ring_.readable() == 0) {
        if (!drain_ && !finished_.load(std::memory_order_relaxed))
            drain_ = pa_stream_drain(stream_, &PulseOutput::onDrained, this);
        return;
    }
    // The decoder is behind: the server would not ask again before it has played on.
    wakeIn(topUpInterval);
}

// The heard frames stay for the spectrum; those before its window are free again. Three quarters
// of the ring buffer behind what was written are free whatever the clock says, so a server that
// reports no timing cannot starve the stream.
void PulseOutput::releaseHeard() {
    const int64_t heardAt = played_ * channels_;
    const int64_t keepFrom = std::max(heardAt - int64_t{Spectrum::maxFrames} * channels_,
                                      static_cast<int64_t>(ring_.readPosition()) -
                                          static_cast<int64_t>(ring_.capacity() * 3 / 4));
    if (keepFrom > 0)
        ring_.release(static_cast<size_t>(keepFrom));
}

// Straight into the memory the server reads, in blocks as large as it takes: fewer blocks in
// flight, and no copy of our own. Returns the frames written.
size_t PulseOutput::writeBlocks(size_t frames) {
    const size_t channels = static_cast<size_t>(channels_);
    const size_t sampleBytes = floatSamples_ ? sizeof(float) : sizeof(int16_t);
    const size_t frameBytes = sampleBytes * channels;
    size_t written = 0;
    while (written < frames) {
        void* block = nullptr;
        size_t bytes = (frames - written) * frameBytes;
        if (pa_stream_begin_write(stream_, &block, &bytes) < 0)
            break;
        const size_t samples = bytes / frameBytes * channels;
        const size_t got = floatSamples_ ? ring_.readKeeping(static_cast<float*>(block), samples)
                                         : ring_.readKeeping(static_cast<int16_t*>(block), samples);
        if (got == 0) {
            pa_stream_cancel_write(stream_);
            break;
        }
        if (pa_stream_write(stream_, block, got * sampleBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            break;
        written += got / channels;
        if (uncorkOnWrite_ && !paused_)
            forget(pa_stream_cork(stream_, 0, nullptr, nullptr));
        uncorkOnWrite_ = false;
    }
    return written;
}

// The server's last timing report, moved on by the time since while the stream plays. (The
// client library's own interpolation runs ahead when the sink's latency drops at once.)
void PulseOutput::updatePlayed() {
    if (streamState() != PA_STREAM_READY || paused_)
        return;
    pa_usec_t usec = 0;
    int negative = 0;
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    if (!timing || pa_stream_get_latency(stream_, &usec, &negative) != 0)
        return;
    int64_t latency = static_cast<int64_t>(usec * static_cast<pa_usec_t>(rate_) / 1000000);
    if (negative)
        latency = -latency;
    if (timing->playing)
        latency -= static_cast<int64_t>(pa_timeval_age(&timing->timestamp) *
                                        static_cast<pa_usec_t>(rate_) / 1000000);
    const int64_t written = static_cast<int64_t>(ring_.readPosition()) / channels_;
    played_ = std::clamp<int64_t>(written - latency, 0, written);
}

void PulseOutput::lose(const char* why) {
    if (!attached_ || lost_)
        return;
    lost_ = true;
    why_ = why;
}

// One timer for the stream's whole life, moved on each time: a decoder that stays behind would
// otherwise make and free one every few milliseconds.
void PulseOutput::wakeIn(std::chrono::milliseconds delay) {
    if (!context_)
        return;
    const pa_usec_t at = pa_rtclock_now() + static_cast<pa_usec_t>(delay.count()) * 1000;
    if (timer_)
        pa_context_rttime_restart(context_, timer_, at);
    else
        timer_ = pa_context_rttime_new(context_, at, &PulseOutput::onTimer, this);
}

pa_context_state_t PulseOutput::contextState() const {
    return context_ ? pa_context_get_state(context_) : PA_CONTEXT_UNCONNECTED;
}

pa_stream_state_t PulseOutput::streamState() const {
    return stream_ ? pa_stream_get_state(stream_) : PA_STREAM_UNCONNECTED;
}

bool PulseOutput::contextSettled() const {
    const pa_context_state_t state = contextState();
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
}

bool PulseOutput::streamSettled() const {
    const pa_stream_state_t state = streamState();
    return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state) || !contextSettled() ||
           contextState() != PA_CONTEXT_READY;
}

// Waits with the lock held; the client library's thread takes it in turn, and its callbacks and
// an alarm at the deadline signal. The alarm is on the monotonic clock, as the deadline is: a
// wall clock set back must not hold the caller.
bool PulseOutput::waitUntil(Deadline deadline, bool (PulseOutput::*settled)() const) {
    if (!context_)
        return (this->*settled)();
    pa_time_event* alarm = pa_context_rttime_new(
        context_, pa_rtclock_now() + microsecondsUntil(deadline),
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* loop) {
            pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
        },
        loop_);
    while (!(this->*settled)() && Clock::now() < deadline)
        pa_threaded_mainloop_wait(loop_);
    if (alarm)
        pa_threaded_mainloop_get_api(loop_)->time_free(alarm);
    return (this->*settled)();
}

void PulseOutput::onContextState(pa_context* context, void* self) {
    auto* output = static_cast<PulseOutput*>(self);
    pa_threaded_mainloop_signal(output->loop_, 0);
    const pa_context_state_t state = pa_context_get_state(context);
    if (!PA_CONTEXT_IS_GOOD(state) && output->stream_)
        output->lose(pa_strerror(pa_context_errno(context)));
}

void PulseOutput::onStreamState(pa_stream* stream, void* self) {
    auto* output = static_cast<PulseOutput*>(self);
    pa_threaded_mainloop_signal(output->loop_, 0);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) {
        output->applyVolume();
        output->writeSome();
    } else if (!PA_STREAM_IS_GOOD(state)) {
        output->lose(pa_strerror(pa_context_errno(pa_stream_get_context(stream))));
    }
}

void PulseOutput::onWritable(pa_stream*, size_t, void* self) {
    static_cast<PulseOutput*>(self)->writeSome();
}

void PulseOutput::onDrained(pa_stream*, int success, void* self) {
    auto* output = static_cast<PulseOutput*>(self);
    if (output->drain_) {
        pa_operation_unref(output->drain_);
        output->drain_ = nullptr;
    }
    if (success)
        output->finished_.store(true, std::memory_order_release);
}

void PulseOutput::onTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    static_cast<PulseOutput*>(self)->writeSome();
}

} // namespace vbmp3
