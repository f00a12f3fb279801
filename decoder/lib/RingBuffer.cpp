/*
 * Keeps three running counters over a fixed float array. The writer advances written_; the reader
 * advances taken_ as it reads and kept_ as it frees room. Storage is indexed by counter modulo
 * capacity. Room for writing is capacity minus the samples between kept_ and written_, so kept
 * samples are not overwritten.
 */
#include "RingBuffer.h"

#include <algorithm>

namespace vbmp3 {

RingBuffer::RingBuffer(size_t capacity) : data_(capacity) {}

size_t RingBuffer::readable() const {
    // Taken first: it never passes what was written.
    const size_t t = taken_.load(std::memory_order_acquire);
    return written_.load(std::memory_order_acquire) - t;
}

size_t RingBuffer::writable() const {
    const size_t k = kept_.load(std::memory_order_acquire);
    return data_.size() - (written_.load(std::memory_order_acquire) - k);
}

size_t RingBuffer::write(const float* src, size_t n) {
    const size_t w = written_.load(std::memory_order_relaxed);
    const size_t k = kept_.load(std::memory_order_acquire);
    // With capacity 8, written 10 and kept 4, six samples still hold room and only 2 can be
    // written.
    n = std::min(n, data_.size() - (w - k));
    if (n == 0)
        return 0;
    const size_t at = w % data_.size();
    // Wraps in two copies: with capacity 8, at 6 and n 5, 2 samples go at the end and 3 at the
    // start.
    const size_t first = std::min(n, data_.size() - at);
    std::copy_n(src, first, data_.begin() + at);
    std::copy_n(src + first, n - first, data_.begin());
    // Stored after the copy, so a reader that acquires written_ sees the samples.
    written_.store(w + n, std::memory_order_release);
    return n;
}

void RingBuffer::copyOut(size_t position, float* dst, size_t n) const {
    const size_t at = position % data_.size();
    const size_t first = std::min(n, data_.size() - at);
    std::copy_n(data_.begin() + at, first, dst);
    std::copy_n(data_.begin(), n - first, dst + first);
}

size_t RingBuffer::readKeeping(float* dst, size_t n) {
    const size_t t = taken_.load(std::memory_order_relaxed);
    const size_t w = written_.load(std::memory_order_acquire);
    n = std::min(n, w - t);
    if (n == 0)
        return 0;
    copyOut(t, dst, n);
    taken_.store(t + n, std::memory_order_release);
    return n;
}

size_t RingBuffer::read(float* dst, size_t n) {
    n = readKeeping(dst, n);
    // Frees all room up to what was read, earlier kept samples included.
    kept_.store(taken_.load(std::memory_order_relaxed), std::memory_order_release);
    return n;
}

void RingBuffer::release(size_t position) {
    const size_t k = kept_.load(std::memory_order_relaxed);
    const size_t t = taken_.load(std::memory_order_relaxed);
    // kept_ never moves back, nor past what was read.
    kept_.store(std::clamp(position, k, t), std::memory_order_release);
}

bool RingBuffer::rereadFrom(size_t position) {
    if (position < kept_.load(std::memory_order_relaxed) ||
        position > taken_.load(std::memory_order_relaxed))
        return false;
    taken_.store(position, std::memory_order_release);
    return true;
}

bool RingBuffer::copyAt(size_t position, float* dst, size_t n) const {
    // With an empty buffer, copyOut would take a modulo by zero.
    if (data_.empty() || position < kept_.load(std::memory_order_acquire) ||
        position + n > written_.load(std::memory_order_acquire))
        return false;
    copyOut(position, dst, n);
    return true;
}

void RingBuffer::reset(size_t capacity) {
    data_.assign(capacity, 0.0f);
    clear();
}

void RingBuffer::clear() {
    written_.store(0, std::memory_order_release);
    taken_.store(0, std::memory_order_release);
    kept_.store(0, std::memory_order_release);
}

} // namespace vbmp3
