// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Spectrum.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace vbmp3 {

namespace {

// Decibels above -100 dBFS, rounded: amplitude 1 gives 100 and 0.5 gives 94. Zero or less gives 0,
// including the negative infinity of log10(0).
int32_t levelByFormula(float amplitude) {
    const double db = 20.0 * std::log10(static_cast<double>(amplitude)) + 100.0;
    return db <= 0 ? 0 : static_cast<int32_t>(std::lround(db));
}

// The amplitudes where the level steps up: 20 log10(A) + 100 rounds to m from
// 10^((m - 100.5) / 20) on. A look-up costs a fraction of a logarithm, and the dancer asks
// for 512 levels every frame.
constexpr int tableLevels = 160;
// Built once, on the first call. Entry m - 1 is the lowest amplitude at level m; entry 99, about
// 0.944, is where 100 starts.
const std::array<float, tableLevels>& levelSteps() {
    static const std::array<float, tableLevels> steps = [] {
        std::array<float, tableLevels> s{};
        for (int m = 1; m <= tableLevels; ++m)
            s[m - 1] = static_cast<float>(std::pow(10.0, (m - 100.5) / 20.0));
        return s;
    }();
    return steps;
}

} // namespace

// A NaN fails the first test and reads 0. Inside the table, upper_bound counts the thresholds at
// or below the amplitude, and that count is the level. Beyond the last threshold the formula takes
// over.
int32_t spectrumValue(float amplitude) {
    const auto& steps = levelSteps();
    if (!(amplitude >= steps.front()))
        return 0;
    if (amplitude >= steps.back())
        return levelByFormula(amplitude);
    return static_cast<int32_t>(std::upper_bound(steps.begin(), steps.end(), amplitude) -
                                steps.begin());
}

void Spectrum::FftFree::operator()(kiss_fftr_state* cfg) const {
    kiss_fftr_free(cfg);
}

// Scales the 512 frames of 44.1 kHz to the rate, rounded to the nearest even count. At 48000 Hz
// that is 557.3 frames, giving 558. The result is clamped to 16 through maxFrames.
int Spectrum::framesFor(int32_t rate) {
    const int64_t even =
        2 * ((int64_t{rate} * referenceFrames + referenceRate) / (2 * referenceRate));
    return static_cast<int>(std::clamp<int64_t>(even, 16, maxFrames));
}

Spectrum::Spectrum() : size_(framesFor(referenceRate)) {}

Spectrum::~Spectrum() = default;

// A new size only drops the transform; ready() makes it again on the next compute.
void Spectrum::setRate(int32_t rate) {
    const int size = framesFor(rate);
    if (size == size_)
        return;
    size_ = size;
    release();
}

// Clearing the window makes ready() rebuild it for the new kind.
void Spectrum::setWindow(int32_t kind) {
    if (kind < Rectangular || kind > Blackman || kind == kind_)
        return;
    kind_ = kind;
    window_.clear();
}

// The transform and its window are made on the first look: a player whose analyzer stays off
// never pays for them.
bool Spectrum::ready() {
    if (!fft_) {
        fft_.reset(kiss_fftr_alloc(size_, 0, nullptr, nullptr));
        if (!fft_)
            return false;
        in_.assign(static_cast<size_t>(size_), 0.0f);
        out_.assign(static_cast<size_t>(size_ / 2 + 1), kiss_fft_cpx{});
    }
    if (window_.size() != static_cast<size_t>(size_))
        makeWindow();
    return true;
}

void Spectrum::release() {
    fft_.reset();
    window_.clear();
    in_.clear();
    out_.clear();
}

// windowSum_ divides the bin magnitudes in computeChannel and is recomputed with each window.
void Spectrum::makeWindow() {
    // Periodic windows: a sine centred on a bin then reads exactly its amplitude.
    const double step = 2.0 * std::numbers::pi / size_;
    window_.assign(static_cast<size_t>(size_), 0.0f);
    windowSum_ = 0;
    for (int n = 0; n < size_; ++n) {
        double w = 1.0;
        switch (kind_) {
        case Hann:
            w = 0.5 - 0.5 * std::cos(step * n);
            break;
        case Hamming:
            w = 0.54 - 0.46 * std::cos(step * n);
            break;
        case Blackman:
            w = 0.42 - 0.5 * std::cos(step * n) + 0.08 * std::cos(2 * step * n);
            break;
        default:
            break;
        }
        window_[n] = static_cast<float>(w);
        windowSum_ += window_[n];
    }
}

// When the transform cannot be made, each output given reads all zeros.
void Spectrum::compute(const float* frames, int channels, int32_t* specA, int32_t* specB) {
    if (!ready()) {
        for (int32_t* out : {specA, specB})
            if (out)
                std::fill(out, out + Bins, 0);
        return;
    }
    if (specA)
        computeChannel(frames, channels, 0, specA);
    if (!specB)
        return;
    // Mono fills both from one transform.
    if (channels > 1 || !specA)
        computeChannel(frames, channels, channels > 1 ? 1 : 0, specB);
    else
        std::copy(specA, specA + Bins, specB);
}

// Takes every channels-th sample from the given channel. Scaling by 2 / windowSum_ makes a
// full-scale sine on a bin read 1, which is level 100. At 22050 Hz, 256 frames give 129 bins, and
// the rest read 0.
void Spectrum::computeChannel(const float* frames, int channels, int channel, int32_t* out) {
    for (int n = 0; n < size_; ++n)
        in_[n] = frames[n * channels + channel] * window_[n];
    kiss_fftr(fft_.get(), in_.data(), out_.data());
    const int bins = std::min(Bins, size_ / 2 + 1);
    std::fill(out + bins, out + Bins, 0);
    for (int k = 0; k < bins; ++k) {
        const float a =
            2.0f * std::sqrt(out_[k].r * out_[k].r + out_[k].i * out_[k].i) / windowSum_;
        out[k] = spectrumValue(a);
    }
}

} // namespace vbmp3
