// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <kiss_fftr.h>

#include "vbmp3.h"

namespace vbmp3 {

// Level of one bin: full scale (A = 1) reads 100, -100 dBFS and below 0.
int32_t spectrumValue(float amplitude);

// The spectrum of the most recent frames, per channel, through a real FFT. Its bins are as wide
// in Hz at every rate as at 44.1 kHz (where it transforms 512 frames), so a bin means the same
// pitch whatever the file's rate; above the file's Nyquist frequency they read 0.
class Spectrum {
  public:
    static constexpr int Bins = VBMP3_SPECTRUM_VALUES;
    static constexpr int referenceRate = 44100;
    static constexpr int referenceFrames = 2 * Bins;
    // The most frames any rate transforms.
    static constexpr int maxFrames = 8918;

    // Frames transformed at `rate`: even, at least 16.
    static int framesFor(int32_t rate);
    enum Window {
        Rectangular = VBMP3_WINDOW_RECTANGULAR,
        Hann = VBMP3_WINDOW_HANN,
        Hamming = VBMP3_WINDOW_HAMMING,
        Blackman = VBMP3_WINDOW_BLACKMAN
    };

    Spectrum();
    ~Spectrum();
    Spectrum(const Spectrum&) = delete;
    Spectrum& operator=(const Spectrum&) = delete;

    // Other kinds are ignored.
    void setWindow(int32_t kind);
    int32_t window() const { return kind_; }
    // Sizes the transform for a stream's rate.
    void setRate(int32_t rate);
    int frames() const { return size_; }

    // `frames` holds frames() interleaved frames of `channels` channels. Mono fills both outputs;
    // either output may be null.
    void compute(const float* frames, int channels, int32_t* specA, int32_t* specB);

  private:
    void computeChannel(const float* frames, int channels, int channel, int32_t* out);

    struct FftFree {
        void operator()(kiss_fftr_state* cfg) const;
    };
    // False when the transform cannot be made.
    bool ready();
    void release();
    void makeWindow();

    std::unique_ptr<kiss_fftr_state, FftFree> fft_;
    int32_t kind_ = Blackman;
    int size_ = 0;
    std::vector<float> window_;
    float windowSum_ = 0;
    std::vector<float> in_;
    std::vector<kiss_fft_cpx> out_;
};

} // namespace vbmp3
