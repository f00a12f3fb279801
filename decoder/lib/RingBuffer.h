#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

namespace vbmp3 {

// Samples passed from one writer thread to one reader thread without locks. The reader may keep
// what it has read for a while (to read it again, or to look at it) before giving the room back.
// Positions count samples since the last clear.
class RingBuffer {
  public:
    explicit RingBuffer(size_t capacity = 0);

    size_t capacity() const { return data_.size(); }
    // Written and not read yet.
    size_t readable() const;
    size_t writable() const;

    // Writer side: copies up to n samples, returns how many.
    size_t write(const float* src, size_t n);
    // Reader side: copies up to n samples and frees their room, returns how many.
    size_t read(float* dst, size_t n);
    // Reader side: as read, but the samples stay kept until released.
    size_t readKeeping(float* dst, size_t n);
    // Reader side: gives back the room of kept samples before `position`.
    void release(size_t position);
    // Reader side: reads again from a kept `position`; false when it is no longer kept.
    bool rereadFrom(size_t position);
    // Reader side: copies kept or readable samples from `position`; false when they are not all
    // there.
    bool copyAt(size_t position, float* dst, size_t n) const;
    size_t readPosition() const { return taken_.load(std::memory_order_acquire); }

    // Only while neither side runs.
    void reset(size_t capacity);
    void clear();

  private:
    void copyOut(size_t position, float* dst, size_t n) const;

    std::vector<float> data_;
    // Running totals: written, read, and the oldest sample whose room is not free yet.
    std::atomic<size_t> written_{0};
    std::atomic<size_t> taken_{0};
    std::atomic<size_t> kept_{0};
};

} // namespace vbmp3
