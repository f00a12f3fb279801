// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "RingBuffer.h"

#include "Volume.h"

#include <algorithm>
#include <type_traits>

namespace vbmp3 {

namespace {

// Float to 16-bit goes through toPcm16 with a gain of 1; 16-bit to float divides by 32768, so
// -32768 becomes exactly -1.0 and 32767 just under 1.0.
template <typename From, typename To> void convert(const From* src, size_t n, To* dst) {
    if constexpr (std::is_same_v<From, To>)
        std::copy_n(src, n, dst);
    else if constexpr (std::is_same_v<To, int16_t>)
        std::transform(src, src + n, dst, [](float s) { return toPcm16(s, 1.0f); });
    else
        std::transform(src, src + n, dst, [](int16_t s) { return s / 32768.0f; });
}

// Copies n samples into the ring `data` from position `at` on, wrapping at its end.
template <typename Sample>
void copyIn(std::vector<Sample>& data, size_t at, const float* src, size_t n) {
    // `first` is what fits before the end of the vector, and the rest wraps to index 0. With size
    // 8, at 6 and n 5, two samples go to 6..7 and three to 0..2. When nothing wraps, the second
    // convert copies nothing.
    const size_t first = std::min(n, data.size() - at);
    convert(src, first, data.data() + at);
    convert(src + first, n - first, data.data());
}

template <typename Sample, typename Out>
void copyFrom(const std::vector<Sample>& data, size_t at, Out* dst, size_t n) {
    const size_t first = std::min(n, data.size() - at);
    convert(data.data() + at, first, dst);
    convert(data.data(), n - first, dst + first);
}

} // namespace

RingBuffer::RingBuffer(size_t capacity) : floats_(capacity) {}

size_t RingBuffer::readable() const {
    // Taken first: it never passes what was written.
    const size_t t = taken_.load(std::memory_order_acquire);
    return written_.load(std::memory_order_acquire) - t;
}

// Room counts from kept_, not taken_, so samples read with readKeeping still take space until
// released. With capacity 100, written 90 and kept 20, 30 are free.
size_t RingBuffer::writable() const {
    const size_t k = kept_.load(std::memory_order_acquire);
    return capacity() - (written_.load(std::memory_order_acquire) - k);
}

size_t RingBuffer::write(const float* src, size_t n) {
    const size_t w = written_.load(std::memory_order_relaxed);
    const size_t k = kept_.load(std::memory_order_acquire);
    // Positions are running totals, so w - k is what is still held. With a capacity of zero, n
    // becomes 0 and the function returns before any modulo by zero.
    n = std::min(n, capacity() - (w - k));
    if (n == 0)
        return 0;
    if (pcm_.empty())
        copyIn(floats_, w % floats_.size(), src, n);
    else
        copyIn(pcm_, w % pcm_.size(), src, n);
    // Stored with release only after the samples are copied, so a reader that acquires written_
    // sees them filled in.
    written_.store(w + n, std::memory_order_release);
    return n;
}

template <typename Sample> void RingBuffer::copyOut(size_t position, Sample* dst, size_t n) const {
    if (pcm_.empty())
        copyFrom(floats_, position % floats_.size(), dst, n);
    else
        copyFrom(pcm_, position % pcm_.size(), dst, n);
}

// Only the reader moves taken_, so a relaxed load of it is enough. An empty buffer returns 0
// before copyOut, which also keeps a zero capacity from reaching the modulo.
template <typename Sample> size_t RingBuffer::take(Sample* dst, size_t n) {
    const size_t t = taken_.load(std::memory_order_relaxed);
    const size_t w = written_.load(std::memory_order_acquire);
    n = std::min(n, w - t);
    if (n == 0)
        return 0;
    copyOut(t, dst, n);
    taken_.store(t + n, std::memory_order_release);
    return n;
}

size_t RingBuffer::readKeeping(float* dst, size_t n) {
    return take(dst, n);
}

size_t RingBuffer::readKeeping(int16_t* dst, size_t n) {
    return take(dst, n);
}

size_t RingBuffer::read(float* dst, size_t n) {
    n = take(dst, n);
    // Frees everything taken so far, including samples read earlier with readKeeping, by moving
    // kept_ up to taken_.
    kept_.store(taken_.load(std::memory_order_relaxed), std::memory_order_release);
    return n;
}

void RingBuffer::release(size_t position) {
    const size_t k = kept_.load(std::memory_order_relaxed);
    const size_t t = taken_.load(std::memory_order_relaxed);
    // The clamp keeps kept_ from moving back or past what was read: with kept 10 and taken 50,
    // release(70) stores 50 and release(5) stores 10.
    kept_.store(std::clamp(position, k, t), std::memory_order_release);
}

size_t RingBuffer::rereadFrom(size_t position) {
    // With kept 10 and taken 50, rereadFrom(30) goes on from 30, rereadFrom(4) from 10 and
    // rereadFrom(60) from 50.
    const size_t from = std::clamp(position, kept_.load(std::memory_order_relaxed),
                                   taken_.load(std::memory_order_relaxed));
    taken_.store(from, std::memory_order_release);
    return from;
}

// Fails when `position` lies before what the reader has taken or beyond what was written. On
// success, the next write goes on from `position`.
bool RingBuffer::truncate(size_t position) {
    if (position < taken_.load(std::memory_order_relaxed) ||
        position > written_.load(std::memory_order_relaxed))
        return false;
    written_.store(position, std::memory_order_release);
    return true;
}

bool RingBuffer::copyAt(size_t position, float* dst, size_t n) const {
    // The capacity check keeps copyOut from a modulo by zero. The whole range must lie between the
    // oldest kept sample and the end of what was written.
    if (capacity() == 0 || position < kept_.load(std::memory_order_acquire) ||
        position + n > written_.load(std::memory_order_acquire))
        return false;
    copyOut(position, dst, n);
    return true;
}

// Both vectors are swapped with empty ones so their memory is actually freed. Exactly one is then
// filled, so capacity(), the sum of both sizes, equals `capacity`.
void RingBuffer::reset(size_t capacity, Storage storage) {
    // The storage not used gives its memory back.
    std::vector<float>().swap(floats_);
    std::vector<int16_t>().swap(pcm_);
    if (storage == Storage::Pcm16)
        pcm_.assign(capacity, 0);
    else
        floats_.assign(capacity, 0.0f);
    clear();
}

// The stored samples stay in memory but cannot be reached, since every range check is made against
// these three counters.
void RingBuffer::clear() {
    written_.store(0, std::memory_order_release);
    taken_.store(0, std::memory_order_release);
    kept_.store(0, std::memory_order_release);
}

} // namespace vbmp3
