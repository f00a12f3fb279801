// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The bounds the public header promises are the ones the code keeps.
#include "Limits.h"
#include "input/InputFile.h"
#include "output/Output.h"
#include "output/OutputRules.h"
#include "output/SdlOutput.h"
#include "vbmp3.h"

#include <gtest/gtest.h>

#include <bit>
#include <fstream>
#include <iterator>
#include <string>

using namespace vbmp3;

namespace {

// Reads the whole file named by VBMP3_HEADER; a file that cannot be opened gives an empty string,
// which the test then fails on.
std::string header() {
    std::ifstream in(VBMP3_HEADER);
    return {std::istreambuf_iterator<char>(in), {}};
}

// As the header writes a count: thousands set apart by a space.
std::string grouped(int64_t n) {
    // Inserts from the right every three digits, e.g. 192000 gives "192 000" and 8000 gives "8
    // 000".
    std::string digits = std::to_string(n);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<size_t>(at), " ");
    return digits;
}

// A comment's words run on over line breaks and the indent after them.
std::string flowed(const std::string& text) {
    // Each newline becomes a space and a space right after another is dropped, so a phrase broken
    // as "to\n    192" still reads "to 192".
    std::string out;
    for (char c : text) {
        if (c == '\n' || c == ' ') {
            if (!out.empty() && out.back() == ' ')
                continue;
            c = ' ';
        }
        out += c;
    }
    return out;
}

// Whole seconds only, truncated: 2500 ms reads "2 s".
std::string seconds(std::chrono::milliseconds ms) {
    return std::to_string(ms.count() / 1000) + " s";
}

} // namespace

TEST(HeaderFigures, TheDocumentedBoundsAreTheCodes) {
    const std::string text = flowed(header());
    ASSERT_FALSE(text.empty()) << VBMP3_HEADER;
    // Each phrase is built from the live constants, so changing one without the header's text
    // fails here.
    const std::string promises[] = {
        "takes " + grouped(minSampleRate) + " to " + grouped(maxSampleRate) + " Hz, 1 or " +
            std::to_string(maxOutputChannels) + " channels",
        "holds " + seconds(Output::ringSpan) + ", at most 2^" +
            std::to_string(std::countr_zero(Output::maxRingSamples)) +
            " samples: " + std::to_string(Output::maxRingSamples * sizeof(float) >> 20) +
            " MiB as 32-bit floats, " +
            std::to_string(Output::maxRingSamples * sizeof(int16_t) >> 20) + " MiB",
        "at most " + std::to_string(SdlOutput::maxLatencyFrames) + " frames",
        "at most " + std::to_string(maxFileChannels) + " channels",
        std::to_string(ByteRange::readAhead / 1024) + " KiB of read-ahead",
        "at most " + seconds(Output::openLimit),
        "paused for more than " + seconds(OutputRules::defaultReleaseDelay),
        "looked for again for " + seconds(OutputRules::defaultRecoveryLimit),
        "VBMP3_STATE_STOPPED = " + std::to_string(VBMP3_STATE_STOPPED),
    };
    for (const std::string& promise : promises)
        EXPECT_NE(text.find(promise), std::string::npos) << promise;
    // The "2^" figure uses the count of trailing zeros as the exponent, which is exact only for a
    // power of two.
    static_assert(std::has_single_bit(Output::maxRingSamples));
}
