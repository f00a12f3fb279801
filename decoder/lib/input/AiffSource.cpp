// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "AiffSource.h"

#include "SndfileSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace vbmp3 {

namespace {

using Encoding = PcmLayout::Encoding;

void putBe(std::vector<unsigned char>& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void putTag(std::vector<unsigned char>& out, const char* tag) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(tag[i]));
}

// libsndfile sees an AIFF-C header of our own, then the sample data: nothing else the file
// holds reaches its parser, and the sizes it reads are the ones found here.
std::unique_ptr<Source> openWithSndfile(std::shared_ptr<InputFile> file, const AiffInfo& aiff,
                                        const TrackMeta& tags) {
    const uint64_t dataBytes = uint64_t(aiff.soundEnd - aiff.soundBegin);
    if (dataBytes > 0xFFFFFFFFu - 64)
        return nullptr;
    auto bytes = std::make_unique<SndfileBytes>();
    std::vector<unsigned char>& h = bytes->header;
    putTag(h, "FORM");
    putBe(h, 4 + 12 + 32 + 16 + dataBytes, 4);
    putTag(h, "AIFC");
    putTag(h, "FVER");
    putBe(h, 4, 4);
    putBe(h, 0xA2805140u, 4); // the one version of AIFF-C
    putTag(h, "COMM");
    putBe(h, 24, 4);
    putBe(h, uint64_t(aiff.channels), 2);
    putBe(h, uint64_t(aiff.claimedFrames), 4);
    putBe(h, uint64_t(aiff.bits), 2);
    for (const uint8_t byte : aiff.rateBytes)
        h.push_back(byte);
    for (const char letter : aiff.compression)
        h.push_back(static_cast<unsigned char>(letter));
    putBe(h, 0, 2); // an empty name, padded
    putTag(h, "SSND");
    putBe(h, 8 + dataBytes, 4);
    putBe(h, 0, 8); // offset and block size
    bytes->data = ByteRange{std::move(file), aiff.soundBegin, aiff.soundEnd};
    // COMM counts frames for the byte-per-sample codecs; libsndfile counts what the data holds.
    const bool g711 = aiff.compression == std::array{'u', 'l', 'a', 'w'} ||
                      aiff.compression == std::array{'U', 'L', 'A', 'W'} ||
                      aiff.compression == std::array{'a', 'l', 'a', 'w'} ||
                      aiff.compression == std::array{'A', 'L', 'A', 'W'};
    return SndfileSource::open(std::move(bytes), SndfileKind::Aiff, {tags.title, tags.artist},
                               g711 && aiff.claimedFrames > 0 ? aiff.claimedFrames : -1);
}

} // namespace

std::optional<PcmLayout> aiffPcmLayout(const AiffInfo& aiff) {
    const std::string_view type(aiff.compression.data(), aiff.compression.size());
    // The integer kinds store a sample in as many whole bytes as its size takes; a size they
    // cannot have leaves a layout that is not valid.
    const int bytes = aiff.bits >= 1 && aiff.bits <= 32 ? (aiff.bits + 7) / 8 : 0;
    const auto integer = [&](Encoding encoding, bool bigEndian) {
        return PcmLayout{encoding, bytes, bigEndian};
    };
    if (!aiff.aifc || type == "NONE" || type == "twos")
        return integer(Encoding::Signed, true);
    if (type == "sowt")
        return integer(Encoding::Signed, false);
    if (type == "raw ")
        return integer(Encoding::Unsigned, true);
    if (type == "in24" || type == "42ni")
        return PcmLayout{Encoding::Signed, 3, type == "in24"};
    if (type == "in32" || type == "23ni")
        return PcmLayout{Encoding::Signed, 4, type == "in32"};
    if (type == "fl32" || type == "FL32")
        return PcmLayout{Encoding::Float, 4, true};
    if (type == "fl64" || type == "FL64")
        return PcmLayout{Encoding::Float, 8, true};
    return std::nullopt;
}

std::unique_ptr<Source> openAiffSource(std::shared_ptr<InputFile> file) {
    AiffInfo aiff;
    if (!file || !readAiff(*file, aiff) || !aiff.hasCommon || aiff.soundBegin < 0 ||
        aiff.soundEnd <= aiff.soundBegin)
        return nullptr;
    // Rates are whole numbers here; an old Mac's 22254.54 Hz plays at 22255. Whether the
    // output takes the rate is the engine's to say.
    if (!(aiff.rate >= 1 && aiff.rate < double(std::numeric_limits<int32_t>::max())))
        return nullptr;
    TrackMeta meta;
    meta.rate = int32_t(std::lround(aiff.rate));
    aiff.tags.fillMeta(meta);
    if (const auto layout = aiffPcmLayout(aiff)) {
        return PcmSource::open(ByteRange{std::move(file), aiff.soundBegin, aiff.soundEnd}, *layout,
                               aiff.channels, std::move(meta),
                               aiff.claimedFrames > 0 ? aiff.claimedFrames : -1);
    }
    return openWithSndfile(std::move(file), aiff, meta);
}

} // namespace vbmp3
