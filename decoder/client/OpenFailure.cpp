// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "OpenFailure.h"

#include "Decoder.h"

#include <algorithm>
#include <vector>

namespace {

// A reason is a few words; a longer one is cut here, whatever the library claims.
constexpr int32_t kLongestReason = 4096;

} // namespace

std::string openFailureOf(Decoder& library) {
    std::vector<char> text(256, '\0');
    const int32_t length = library.getOpenFailure(text.data(), int32_t(text.size()));
    if (length >= int32_t(text.size())) {
        text.assign(size_t(std::min(length, kLongestReason)) + 1, '\0');
        library.getOpenFailure(text.data(), int32_t(text.size()));
    }
    text.back() = '\0';
    return std::string(text.data());
}

std::string whyLibraryRefuses(Decoder& library, const std::string& path) {
    if (library.init() == 0)
        return {};
    std::string buffer = path; // the library may rewrite the path in place
    TrackInfo8 record{};
    std::string reason;
    if (library.open(buffer.data(), &record) != 0) {
        library.close();
    } else {
        reason = openFailureOf(library);
        if (reason.empty())
            reason = "the decoder library cannot open it";
    }
    library.free();
    return reason;
}
