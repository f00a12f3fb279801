#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include <kiss_fftr.h>

#include "vbmp3.h"

namespace vbmp3 {

// Level of one bin: full scale (A = 1) reads 100, -100 dBFS and below 0.
int32_t spectrumValue(float amplitude);

// The spectrum of the most recent `Size` frames, per channel, through a real FFT.
class Spectrum {
  public:
    static constexpr int Bins = VBMP3_SPECTRUM_VALUES;
    static constexpr int Size = 2 * Bins;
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

    // `frames` holds Size interleaved frames of `channels` channels. Mono fills both outputs;
    // either output may be null.
    void compute(const float* frames, int channels, int32_t* specA, int32_t* specB);

  private:
    void computeChannel(const float* frames, int channels, int channel, int32_t* out);

    struct FftFree {
        void operator()(kiss_fftr_state* cfg) const;
    };
    std::unique_ptr<kiss_fftr_state, FftFree> fft_;
    int32_t kind_ = Blackman;
    std::array<float, Size> window_{};
    float windowSum_ = 0;
    std::array<float, Size> in_{};
    std::array<kiss_fft_cpx, Size / 2 + 1> out_{};
};

} // namespace vbmp3
