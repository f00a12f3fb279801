// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Text.h"

#include <cstdint>

namespace vbmp3 {

namespace {

// Bytes a UTF-8 character takes by its first byte; 0 for a byte that cannot start one.
size_t characterBytes(uint8_t lead) {
    // Continuation bytes (0x80 to 0xBF) and bytes from 0xF8 upward fall through to 0.
    if (lead < 0x80)
        return 1;
    if ((lead & 0xe0) == 0xc0)
        return 2;
    if ((lead & 0xf0) == 0xe0)
        return 3;
    if ((lead & 0xf8) == 0xf0)
        return 4;
    return 0;
}

// Bytes of the valid UTF-8 character at s[i]; 0 when none starts there.
size_t validCharacterAt(std::string_view s, size_t i) {
    const auto c = uint8_t(s[i]);
    const size_t len = characterBytes(c);
    // ASCII counts as one byte; an invalid lead byte or a sequence running past the end counts as
    // 0.
    if (len <= 1 || i + len > s.size())
        return len == 1 ? 1 : 0;
    // Keeps the payload bits of the lead byte: 0x1f for two bytes, 0x0f for three, 0x07 for four.
    uint32_t cp = c & (0x7f >> len);
    for (size_t k = 1; k < len; ++k) {
        const auto d = uint8_t(s[i + k]);
        if ((d & 0xc0) != 0x80)
            return 0;
        cp = (cp << 6) | (d & 0x3f);
    }
    // Rejects overlong forms (C0 80 decodes to 0, which is below 0x80), surrogates, and anything
    // above U+10FFFF.
    static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        return 0;
    return len;
}

std::string_view trimmedTagText(std::string_view raw) {
    // With no NUL, find returns npos and the whole text is kept.
    raw = raw.substr(0, raw.find('\0'));
    while (!raw.empty() &&
           (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\r' || raw.back() == '\n'))
        raw.remove_suffix(1);
    return raw;
}

} // namespace

bool isValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const size_t len = validCharacterAt(s, i);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

std::string_view withoutCutCharacter(std::string_view cut) {
    // The last character starts at most three bytes before the end.
    for (size_t back = 1; back <= 4 && back <= cut.size(); ++back) {
        // Steps back over continuation bytes to the last lead byte; a cut "é" ending at C3 drops
        // that byte, since it needs 2 bytes and only 1 is present, while a whole C3 A9 is kept.
        const auto c = uint8_t(cut[cut.size() - back]);
        if ((c & 0xc0) == 0x80)
            continue;
        const size_t len = characterBytes(c);
        return len > back ? cut.substr(0, cut.size() - back) : cut;
    }
    return cut;
}

std::string utf8TagText(std::string_view raw) {
    raw = trimmedTagText(raw);
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size();) {
        const size_t len = validCharacterAt(raw, i);
        if (len == 0) {
            // Only the offending byte is skipped, so the byte after it is checked again as a
            // possible start.
            out += "\xef\xbf\xbd";
            ++i;
        } else {
            out.append(raw.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::string tagTextToUtf8(std::string_view raw) {
    raw = trimmedTagText(raw);
    // Otherwise each byte is taken as a Latin-1 code point, for example 0xE9 becomes C3 A9.
    if (isValidUtf8(raw))
        return std::string(raw);
    std::string out;
    out.reserve(raw.size() * 2);
    for (const char ch : raw) {
        const auto c = uint8_t(ch);
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xc0 | (c >> 6));
            out += char(0x80 | (c & 0x3f));
        }
    }
    return out;
}

} // namespace vbmp3
