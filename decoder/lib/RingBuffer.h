#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

namespace vbmp3 {

// Samples passed from one writer thread to one reader thread without locks.
class RingBuffer {
  public:
    explicit RingBuffer(size_t capacity = 0);

    size_t capacity() const { return data_.size(); }
    size_t readable() const;
    size_t writable() const;

    // Writer side: copies up to n samples, returns how many.
    size_t write(const float* src, size_t n);
    // Reader side: copies up to n samples, returns how many.
    size_t read(float* dst, size_t n);

    // Only while neither side runs.
    void reset(size_t capacity);
    void clear();

  private:
    std::vector<float> data_;
    // Running totals; their difference is the fill.
    std::atomic<size_t> written_{0};
    std::atomic<size_t> taken_{0};
};

} // namespace vbmp3
