// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommentTags.h"
#include "ByteOrder.h"

#include "Text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace vbmp3 {

namespace {

// Case-insensitive and byte by byte: the lengths must match first, so "TITLE" and "title" match
// but "TITLE " does not. The cast to uint8_t keeps bytes above 0x7f in the range std::toupper
// accepts.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(uint8_t(x)) == std::toupper(uint8_t(y));
           });
}

// Returns a narrower view into the same text; text that is all whitespace becomes empty.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(uint8_t(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(uint8_t(s.back())))
        s.remove_suffix(1);
    return s;
}

// "-6.54 dB", "+1.2", "0.988": a decimal number, anything after it ignored.
std::optional<double> leadingNumber(std::string_view s) {
    // std::from_chars neither skips spaces nor accepts a leading '+', so both are removed first.
    // It stops at the first character it cannot use, so "-6.54 dB" gives -6.54.
    s = trimmed(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    // from_chars also accepts "inf" and "nan"; isfinite refuses them.
    if (error != std::errc{} || end == s.data() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Unlike leadingNumber, the whole trimmed text must be the number: "12 samples" is refused.
// Negatives and values past int64_t, which from_chars reports as out of range, are also refused.
std::optional<int64_t> wholeNumber(std::string_view s) {
    s = trimmed(s);
    int64_t value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc{} || end != s.data() + s.size() || value < 0)
        return std::nullopt;
    return value;
}

// A gain beyond this is a broken tag, not a quiet or loud master.
constexpr double kMaxGainDb = 64.0;

} // namespace

void PlaybackTags::add(std::string_view name, std::string_view value) {
    // Stores only into an empty field and only a parsed value, so an unreadable first tag does not
    // block a valid later one. Being generic, it serves both the double and the int64_t fields.
    const auto setOnce = [](auto& field, auto parsed) {
        if (!field && parsed)
            field = parsed;
    };
    // Gains beyond ±kMaxGainDb become nullopt, so they leave the field free for a later tag.
    const auto gain = [&](std::optional<double> db) {
        return db && std::abs(*db) <= kMaxGainDb ? db : std::nullopt;
    };
    if (sameName(name, "TITLE")) {
        if (text.title.empty())
            text.title = tagTextToUtf8(value);
    } else if (sameName(name, "ARTIST")) {
        if (text.artist.empty())
            text.artist = tagTextToUtf8(value);
    } else if (sameName(name, "REPLAYGAIN_TRACK_GAIN")) {
        setOnce(trackGainDb, gain(leadingNumber(value)));
    } else if (sameName(name, "R128_TRACK_GAIN")) {
        // Q7.8 dB against EBU R128's -23 LUFS; ReplayGain's reference is 5 dB louder.
        if (const auto q = wholeNumber(value.starts_with('-') ? value.substr(1) : value);
            q && *q <= 32768) {
            const double db = double(value.starts_with('-') ? -*q : *q) / 256.0 + 5.0;
            setOnce(trackGainDb, gain(db));
        }
    } else if (sameName(name, "REPLAYGAIN_TRACK_PEAK")) {
        const auto peak = leadingNumber(value);
        // A peak of zero or below is ignored and leaves room for a later tag.
        setOnce(trackPeak, peak && *peak > 0 ? peak : std::nullopt);
    } else if (sameName(name, "LOOPSTART")) {
        setOnce(loopStart, wholeNumber(value));
    } else if (sameName(name, "LOOPLENGTH")) {
        setOnce(loopLength, wholeNumber(value));
    } else if (sameName(name, "LOOPEND")) {
        setOnce(loopEnd, wholeNumber(value));
    }
}

void PlaybackTags::addComment(std::string_view comment) {
    // The split is at the first '=', so "A=b=c" gives the name "A" and the value "b=c". "=x" gives
    // an empty name, which matches nothing.
    const size_t eq = comment.find('=');
    if (eq != std::string_view::npos)
        add(comment.substr(0, eq), comment.substr(eq + 1));
}

void PlaybackTags::fillMeta(TrackMeta& meta) const {
    TagText own{meta.title, meta.artist};
    own.fillFrom(text);
    meta.title = own.title;
    meta.artist = own.artist;
    // The peak goes in only together with a gain and becomes 0 when absent. A peak found without a
    // gain is not copied.
    if (trackGainDb && !meta.trackGainDb) {
        meta.trackGainDb = trackGainDb;
        meta.trackPeak = trackPeak.value_or(0);
    }
    // A loop needs a start plus a length or an end. The length wins when both are present: a start
    // of 1000 and a length of 500 give an end of 1500. Clamping both to max/4 keeps their sum
    // below max/2. LOOPEND is used as given.
    if (loopStart && (loopLength || loopEnd)) {
        // Far past any track, and no overflow when added.
        constexpr int64_t kFar = std::numeric_limits<int64_t>::max() / 4;
        meta.loopStart = std::min(*loopStart, kFar);
        meta.loopEnd = loopLength ? meta.loopStart + std::min(*loopLength, kFar) : *loopEnd;
    }
}

void readCommentBlock(std::span<const uint8_t> block, PlaybackTags& tags) {
    // Fewer than 8 bytes cannot hold the vendor length and the comment count.
    if (block.size() < 8)
        return;
    const uint64_t vendor = le32(block.data());
    size_t at = 4;
    // The size is at least 8 here, so the subtraction cannot wrap. This check keeps the vendor
    // string and the count inside the block: for a 20-byte block, a vendor length of 12 passes and
    // 13 does not.
    if (vendor > block.size() - at - 4)
        return;
    at += size_t(vendor);
    const uint32_t count = le32(block.data() + at);
    at += 4;
    // An overstated count simply ends when fewer than 4 bytes remain. `at` never passes
    // block.size(), because each step is checked first.
    for (uint32_t i = 0; i < count && block.size() - at >= 4; ++i) {
        const uint32_t bytes = le32(block.data() + at);
        at += 4;
        // A comment that runs past the block stops the reading; comments already added stay.
        if (bytes > block.size() - at)
            return;
        tags.addComment(
            std::string_view(reinterpret_cast<const char*>(block.data() + at), size_t(bytes)));
        at += bytes;
    }
}

} // namespace vbmp3
