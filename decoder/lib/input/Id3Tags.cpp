// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Id3Tags.h"

#include "ByteOrder.h"
#include "CommentTags.h"
#include "Text.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vbmp3 {

namespace {

// Seven bits of each of the four bytes are used, 28 bits in all: bytes 00 00 02 01 give 2 << 7 | 1
// = 257.
uint32_t syncsafe(std::span<const uint8_t> p) {
    return uint32_t(p[0] & 0x7f) << 21 | uint32_t(p[1] & 0x7f) << 14 | uint32_t(p[2] & 0x7f) << 7 |
           uint32_t(p[3] & 0x7f);
}

// Undoes unsynchronisation: every 0xFF 0x00 pair loses its 0x00.
std::vector<uint8_t> resynchronise(std::span<const uint8_t> in) {
    std::vector<uint8_t> out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        out.push_back(in[i]);
        // FF 00 E0 becomes FF E0. A final FF with nothing after it is kept.
        if (in[i] == 0xff && i + 1 < in.size() && in[i + 1] == 0)
            ++i;
    }
    return out;
}

// Encodes one code point as one to four bytes; every value at or above 0x10000 takes the four-byte
// form.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xc0 | cp >> 6);
        out += char(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += char(0xe0 | cp >> 12);
        out += char(0x80 | (cp >> 6 & 0x3f));
        out += char(0x80 | (cp & 0x3f));
    } else {
        out += char(0xf0 | cp >> 18);
        out += char(0x80 | (cp >> 12 & 0x3f));
        out += char(0x80 | (cp >> 6 & 0x3f));
        out += char(0x80 | (cp & 0x3f));
    }
}

// The first string of UTF-16 text, in the byte order its mark says, else the one given.
std::string utf16ToUtf8(std::span<const uint8_t> text, bool bigEndian) {
    // A byte-order mark overrides bigEndian and is dropped from the text.
    if (text.size() >= 2 &&
        ((text[0] == 0xff && text[1] == 0xfe) || (text[0] == 0xfe && text[1] == 0xff))) {
        bigEndian = text[0] == 0xfe;
        text = text.subspan(2);
    }
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        const uint32_t unit = bigEndian ? be16(&text[i]) : le16(&text[i]);
        // Decoding stops at the first NUL unit, so of several NUL-separated strings only the first
        // is returned.
        if (unit == 0)
            break;
        uint32_t cp = unit;
        // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. A lone low surrogate, or a high one without a low one,
        // becomes U+FFFD.
        if (unit >= 0xd800 && unit < 0xdc00 && i + 3 < text.size()) {
            const uint32_t low = bigEndian ? be16(&text[i + 2]) : le16(&text[i + 2]);
            if (low >= 0xdc00 && low < 0xe000) {
                cp = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
                i += 2;
            } else {
                // The unit after it is not consumed, so it is decoded on its own in the next
                // round.
                cp = 0xfffd;
            }
        } else if (unit >= 0xd800 && unit < 0xe000) {
            cp = 0xfffd;
        }
        appendUtf8(out, cp);
    }
    return out;
}

// A text frame's body: an encoding byte, then the text.
std::string textFrame(std::span<const uint8_t> body) {
    // An empty body has no encoding byte and gives empty text.
    if (body.empty())
        return {};
    const auto text = body.subspan(1);
    const std::string_view raw(reinterpret_cast<const char*>(text.data()), text.size());
    switch (body[0]) {
    case 1: // with a byte-order mark; without one, big-endian as the 2.4 form without it
        return tagTextToUtf8(utf16ToUtf8(text, true));
    case 2:
        return tagTextToUtf8(utf16ToUtf8(text, true));
    default: // Latin-1, UTF-8, or an encoding of its own: read as the other tag texts
        return tagTextToUtf8(raw);
    }
}

// A TXXX frame's body: an encoding byte, the description ended by a NUL of that encoding, then
// the value.
void addUserText(std::span<const uint8_t> body, PlaybackTags& playback) {
    if (body.empty())
        return;
    const uint8_t encoding = body[0];
    const auto text = body.subspan(1);
    // Encodings 1 and 2 are UTF-16, so the terminator is two zero bytes, looked for only at even
    // offsets of the text.
    const size_t width = encoding == 1 || encoding == 2 ? 2 : 1;
    size_t end = 0;
    while (end + width <= text.size() && !(text[end] == 0 && (width == 1 || text[end + 1] == 0)))
        end += width;
    // Without a terminator the frame adds nothing.
    if (end + width > text.size())
        return;
    // Each half gets the encoding byte back in front so that textFrame decodes it. With encoding
    // 0, text NAME, NUL, VAL gives the name NAME and the value VAL.
    std::vector<uint8_t> part{encoding};
    part.insert(part.end(), text.begin(), text.begin() + ptrdiff_t(end));
    const std::string name = textFrame(part);
    part.assign(1, encoding);
    part.insert(part.end(), text.begin() + ptrdiff_t(end + width), text.end());
    playback.add(name, textFrame(part));
}

} // namespace

TagText parseId3v2(std::span<const uint8_t> tag, PlaybackTags* playback) {
    TagText out;
    // Anything shorter than the ten-byte header, or without the ID3 mark, gives empty text.
    if (tag.size() < 10 || std::memcmp(tag.data(), "ID3", 3) != 0)
        return out;
    // tag[3] is the major version. In the flags at tag[5], 0x80 is unsynchronisation and 0x40 is
    // an extended header in 2.3 and 2.4 but compression in 2.2.
    const int version = tag[3];
    const uint8_t flags = tag[5];
    if (version < 2 || version > 4 || (version == 2 && (flags & 0x40)))
        return out; // unknown, or a compressed 2.2 tag
    // The syncsafe size at bytes 6 to 9 counts the tag after its header; it is clamped to what tag
    // holds.
    std::span<const uint8_t> body =
        tag.subspan(10, std::min<size_t>(syncsafe(tag.subspan(6)), tag.size() - 10));
    std::vector<uint8_t> plain;
    // Before 2.4, unsynchronisation covers the whole tag and is undone once here; in 2.4 it is
    // handled frame by frame below.
    if ((flags & 0x80) && version < 4) {
        plain = resynchronise(body);
        body = plain;
    }
    size_t pos = 0;
    // The extended header is skipped. In 2.3 its size field leaves out its own four bytes, hence
    // the 4 +; in 2.4 the syncsafe size includes them. A pos beyond the body just ends the loop.
    if ((flags & 0x40) && body.size() >= 4)
        pos = version == 3 ? 4 + size_t(be32(body.data())) : size_t(syncsafe(body));

    // In 2.2 a frame header is a three-byte id and a three-byte size. In 2.3 and 2.4 it is a
    // four-byte id, a four-byte size and two flag bytes, the second being format.
    const size_t headerBytes = version == 2 ? 6 : 10;
    // Without playback, the walk stops as soon as both title and artist are found.
    while (pos + headerBytes <= body.size() &&
           (playback || out.title.empty() || out.artist.empty())) {
        const auto head = body.subspan(pos, headerBytes);
        if (head[0] == 0)
            break; // padding
        const size_t idBytes = version == 2 ? 3 : 4;
        const std::string_view id(reinterpret_cast<const char*>(head.data()), idBytes);
        const size_t size = version == 2   ? be24(&head[3])
                            : version == 3 ? be32(&head[4])
                                           : syncsafe(head.subspan(4));
        const uint8_t format = version == 2 ? 0 : head[9];
        pos += headerBytes;
        // Comparing with the bytes left, not pos + size, keeps a huge size from wrapping. A frame
        // running past the body ends the walk.
        if (size > body.size() - pos)
            break;
        std::span<const uint8_t> frame = body.subspan(pos, size);
        pos += size;

        const bool isTitle = id == "TIT2" || id == "TT2";
        const bool isArtist = id == "TPE1" || id == "TP1";
        const bool isUserText = playback && (id == "TXXX" || id == "TXX");
        // Frames that are not wanted are passed over after pos has already moved beyond them.
        if (!isTitle && !isArtist && !isUserText)
            continue;
        // Compressed or encrypted frames are passed over.
        if ((version == 3 && (format & 0xc0)) || (version == 4 && (format & 0x0c)))
            continue;
        // Grouping puts one byte before the data (0x20 in 2.3, 0x40 in 2.4), and a 2.4 data length
        // indicator (0x01) puts four; both are stripped.
        if (version == 3 && (format & 0x20) && !frame.empty())
            frame = frame.subspan(1); // group
        if (version == 4 && (head[9] & 0x40) && !frame.empty())
            frame = frame.subspan(1); // group
        if (version == 4 && (format & 0x01))
            frame = frame.subspan(std::min<size_t>(4, frame.size())); // data length
        std::vector<uint8_t> frameBytes;
        // In 2.4 a frame is resynchronised when its own flag 0x02 or the tag's flag 0x80 is set.
        if (version == 4 && ((format & 0x02) || (flags & 0x80))) {
            frameBytes = resynchronise(frame);
            frame = frameBytes;
        }
        if (isUserText) {
            addUserText(frame, *playback);
            continue;
        }
        std::string& field = isTitle ? out.title : out.artist;
        // Only the first title frame and the first artist frame are kept.
        if (field.empty())
            field = textFrame(frame);
    }
    return out;
}

TagText readId3v1(const InputFile& file, int64_t begin, int64_t end) {
    TagText out;
    uint8_t tag[128];
    // A range shorter than 128 bytes, a short read or no TAG mark gives empty text.
    if (end - begin < int64_t(sizeof tag) ||
        file.readAt(end - 128, tag, sizeof tag) != sizeof tag || std::memcmp(tag, "TAG", 3) != 0)
        return out;
    // The title is the 30 bytes after TAG and the artist the next 30; all 30 bytes of each are
    // passed on.
    out.title = tagTextToUtf8(std::string_view(reinterpret_cast<const char*>(tag + 3), 30));
    out.artist = tagTextToUtf8(std::string_view(reinterpret_cast<const char*>(tag + 33), 30));
    return out;
}

} // namespace vbmp3
