#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include <kiss_fftr.h>

namespace vbmp3 {

// Level of one bin: full scale (A = 1) reads 100, -100 dBFS and below 0.
int32_t spectrumValue(float amplitude);

// The spectrum of the 512 most recent frames, per channel, through a real FFT.
class Spectrum {
  public:
    static constexpr int Size = 512;
    static constexpr int Bins = 256;
    enum Window { Rectangular = 0, Hann = 1, Hamming = 2, Blackman = 3 };

    Spectrum();
    ~Spectrum();
    Spectrum(const Spectrum&) = delete;
    Spectrum& operator=(const Spectrum&) = delete;

    // Kinds outside 0..3 are ignored.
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
