// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vbmp3 {

// Samples passed from one writer thread to one reader thread without locks. The reader may keep
// what it has read for a while (to read it again, or to look at it) before giving the room back.
// Positions count samples since the last clear. Samples go in as floats and are kept either as
// floats or rounded to 16 bits, for an output that takes nothing finer.
class RingBuffer {
  public:
    enum class Storage { Float, Pcm16 };

    explicit RingBuffer(size_t capacity = 0);

    size_t capacity() const { return floats_.size() + pcm_.size(); }
    // Written and not read yet.
    size_t readable() const;
    size_t writable() const;

    // Writer side: copies up to n samples, returns how many.
    size_t write(const float* src, size_t n);
    // Reader side: copies up to n samples and frees their room, returns how many.
    size_t read(float* dst, size_t n);
    // Reader side: as read, but the samples stay kept until released.
    size_t readKeeping(float* dst, size_t n);
    size_t readKeeping(int16_t* dst, size_t n);
    // Reader side: gives back the room of kept samples before `position`.
    void release(size_t position);
    // Reader side: reads again from `position`, or from the oldest kept sample when that one is
    // no longer kept; returns the position reading goes on from.
    size_t rereadFrom(size_t position);
    // Reader side: copies kept or readable samples from `position`; false when they are not all
    // there.
    bool copyAt(size_t position, float* dst, size_t n) const;
    size_t readPosition() const { return taken_.load(std::memory_order_acquire); }
    // The oldest sample still kept for the reader.
    size_t keptPosition() const { return kept_.load(std::memory_order_acquire); }
    // Drops what was written from `position` on and not read yet; false when the reader has
    // taken some of it. Only while the writer is idle and the reader is held off.
    bool truncate(size_t position);

    // Only while neither side runs.
    void reset(size_t capacity, Storage storage = Storage::Float);
    void clear();

  private:
    template <typename Sample> size_t take(Sample* dst, size_t n);
    template <typename Sample> void copyOut(size_t position, Sample* dst, size_t n) const;

    // One of the two holds the samples; the other is empty.
    std::vector<float> floats_;
    std::vector<int16_t> pcm_;
    // Running totals: written, read, and the oldest sample whose room is not free yet.
    std::atomic<size_t> written_{0};
    std::atomic<size_t> taken_{0};
    std::atomic<size_t> kept_{0};
};

} // namespace vbmp3
