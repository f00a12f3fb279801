// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Mp4Reader.h"

#include "Text.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

namespace vbmp3 {

// Maps each refusal to its message; None gives the empty string, and the return after the switch
// covers a value outside the enumerators.
const char* describe(Mp4Refusal refusal) {
    switch (refusal) {
    case Mp4Refusal::None:
        return "";
    case Mp4Refusal::NotMp4:
        return "not an MP4 file";
    case Mp4Refusal::Damaged:
        return "damaged MP4 file";
    case Mp4Refusal::NoAudioTrack:
        return "no audio track in this MP4 file";
    case Mp4Refusal::OtherCodec:
        return "this MP4 file's audio is neither AAC nor ALAC";
    }
    return "";
}

namespace {

// Boxes nest a few levels deep in real files; more is a loop of boxes made to exhaust us.
constexpr int kMaxDepth = 12;
// Samples kept at most: 27 hours of AAC at 44.1 kHz, 12 bytes each.
constexpr size_t kMaxSamples = size_t(1) << 22;
// A table box is read whole up to this; beyond it the table is cut.
constexpr int64_t kMaxTableBytes = 64 << 20;
// Text items are read this far; the record holds far less.
constexpr int64_t kMaxItemBytes = 8192;
// Bytes of text kept from one item; longer text is cut to this and its cut end passed through
// withoutCutCharacter.
constexpr size_t kMaxTextBytes = 1023;

// Packs four characters big-endian into the word a box header holds, so a type read with be32
// compares equal to its name; the casts through uint8_t keep a byte such as 0xa9 from
// sign-extending.
constexpr uint32_t fourcc(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
           uint32_t(uint8_t(s[2])) << 8 | uint32_t(uint8_t(s[3]));
}

// Each reader takes exactly its width from p, so every caller checks the length first.
uint32_t be16(const uint8_t* p) {
    return uint32_t(p[0]) << 8 | p[1];
}
uint32_t be24(const uint8_t* p) {
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}
uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint64_t be64(const uint8_t* p) {
    return uint64_t(be32(p)) << 32 | be32(p + 4);
}

// A box's type and its payload range; begin is just past the 8- or 16-byte header, so size()
// excludes the header.
struct Box {
    uint32_t type = 0;
    int64_t begin = 0; // the payload
    int64_t end = 0;
    int64_t size() const { return end - begin; }
};

// The boxes one after another in [at, end): a box that claims more than its parent holds ends
// with it (a cut file), one too small for its own header ends the walk.
class BoxWalk {
  public:
    BoxWalk(WindowedReader& reader, int64_t begin, int64_t end)
        : reader_(reader), at_(begin), end_(end) {}

    // A 32-bit size of 1 means a 64-bit size follows and the header is 16 bytes; 0 means the box
    // runs to end_. The size is then cut to end_: a box claiming 100 bytes with 40 left yields a
    // 40-byte box, and the walk ends after it.
    std::optional<Box> next() {
        if (end_ - at_ < 8)
            return std::nullopt;
        // Room for the long header; the second 8 bytes are read only when the size is 1.
        uint8_t head[16];
        if (reader_.readAt(at_, head, 8) != 8)
            return std::nullopt;
        int64_t size = be32(head);
        int64_t header = 8;
        if (size == 1) {
            if (end_ - at_ < 16 || reader_.readAt(at_ + 8, head + 8, 8) != 8)
                return std::nullopt;
            const uint64_t large = be64(head + 8);
            size = large > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(large);
            header = 16;
        } else if (size == 0) {
            size = end_ - at_;
        }
        // A size below its own header could not move the walk forward, so the walk stops here;
        // readMp4 looks at the flag only for the top-level walk.
        if (size < header) {
            damaged_ = true;
            return std::nullopt;
        }
        size = std::min(size, end_ - at_);
        const Box box{be32(head + 4), at_ + header, at_ + size};
        at_ += size;
        return box;
    }
    bool damaged() const { return damaged_; }

  private:
    WindowedReader& reader_;
    int64_t at_;
    int64_t end_;
    bool damaged_ = false;
};

using Bytes = std::vector<uint8_t>;

// Reads at most cap bytes of the payload, and the vector shrinks to what readAt returned, so a cut
// file gives fewer bytes and callers check the size they got.
Bytes payload(const InputFile& file, const Box& box, int64_t cap) {
    Bytes bytes(size_t(std::clamp<int64_t>(box.size(), 0, cap)));
    bytes.resize(file.readAt(box.begin, bytes.data(), bytes.size()));
    return bytes;
}

// The boxes inside a payload already read.
template <typename Visit> void forEachBox(std::span<const uint8_t> bytes, Visit&& visit) {
    // Same rules as BoxWalk over bytes in memory; a size of 1 with fewer than 16 bytes left keeps
    // size 1 against an 8-byte header, which ends the walk.
    size_t at = 0;
    while (bytes.size() - at >= 8) {
        size_t size = be32(&bytes[at]);
        size_t header = 8;
        if (size == 1 && bytes.size() - at >= 16) {
            const uint64_t large = be64(&bytes[at + 8]);
            // Clamped to the buffer before narrowing, so a huge 64-bit size cannot wrap size_t.
            size = large > bytes.size() ? bytes.size() : size_t(large);
            header = 16;
        } else if (size == 0) {
            size = bytes.size() - at;
        }
        if (size < header)
            return;
        size = std::min(size, bytes.size() - at);
        visit(be32(&bytes[at + 4]), bytes.subspan(at + header, size - header));
        at += size;
    }
}

// A table's fixed head and entries: what the box holds, never what its count claims.
struct Table {
    Bytes bytes;
    // The entry count stands in the 4 bytes just before the entries and is cut to the entries that
    // fit: a head of 8, 4-byte entries and 100 bytes give at most 23, whatever the box claims.
    size_t count(size_t head, size_t entryBytes) const {
        if (bytes.size() < head)
            return 0;
        return std::min<size_t>(be32(&bytes[head - 4]), (bytes.size() - head) / entryBytes);
    }
    // The entries after a head of `head` bytes; only for a count above 0.
    const uint8_t* entries(size_t head) const { return bytes.data() + head; }
};

// The raw boxes of one trak; buildSampleTable turns the tables into samples later.
struct TrackBoxes {
    uint32_t id = 0;
    uint32_t handler = 0;
    uint32_t timescale = 0;
    Bytes stsd, elst;
    Table stts, stsc, stsz, stco;
    bool compactSizes = false; // stz2
    bool longOffsets = false;  // co64
};

// From a trex box: the duration and size a fragment's samples take when neither tfhd nor trun
// gives them.
struct TrackDefaults {
    uint32_t id = 0;
    uint32_t duration = 0;
    uint32_t size = 0;
};

// What the first moov holds; its metadata and iTunSMPB values are copied into whichever track is
// returned.
struct Movie {
    uint32_t timescale = 0;
    std::vector<TrackBoxes> tracks;
    std::vector<TrackDefaults> defaults;
    PlaybackTags tags;
    bool hasGaplessNote = false;
    int64_t notePriming = 0;
    int64_t noteFrames = 0;
};

// Where the samples may be: the payloads of the mdat boxes, in the file's order.
class MediaData {
  public:
    // Only non-empty ranges are kept, in the order added, which is rising file order because the
    // top-level walk only moves forward; holds relies on that order.
    void add(int64_t begin, int64_t end) {
        if (end > begin) {
            ranges_.push_back({begin, end});
            bytes_ += end - begin;
        }
    }
    // True when [offset, offset + size) lies wholly in one range. last_ caches the previous hit,
    // so samples laid out in order skip the search; otherwise upper_bound finds the first range
    // starting past offset and the one before it is the only candidate. With [100,200) and
    // [300,400): offset 350 size 40 is true, offset 250 fails since 250 is past 200.
    bool holds(int64_t offset, uint32_t size) {
        if (offset < 0)
            return false;
        if (last_ >= ranges_.size() || offset < ranges_[last_].first ||
            offset >= ranges_[last_].second) {
            const auto it =
                std::upper_bound(ranges_.begin(), ranges_.end(), offset,
                                 [](int64_t value, const std::pair<int64_t, int64_t>& r) {
                                     return value < r.first;
                                 });
            if (it == ranges_.begin())
                return false;
            last_ = size_t(it - ranges_.begin()) - 1;
        }
        return offset >= ranges_[last_].first && ranges_[last_].second - offset >= int64_t(size);
    }
    int64_t bytes() const { return bytes_; }
    bool empty() const { return ranges_.empty(); }

  private:
    std::vector<std::pair<int64_t, int64_t>> ranges_;
    int64_t bytes_ = 0;
    size_t last_ = 0;
};

// The sample list as it grows: each sample inside an mdat, all of them together never more
// than the mdat boxes hold, and never more than kMaxSamples.
class SampleList {
  public:
    SampleList(MediaData& media, std::vector<Mp4Sample>& samples)
        : media_(media), samples_(samples) {}
    // Refuses a zero size, a sample outside every mdat, any sample once kMaxSamples are kept, or
    // one pushing the total past all mdat bytes; a refusal sets full_, so every later add fails
    // and the list ends at the first bad sample.
    bool add(int64_t offset, uint32_t size) {
        if (full_ || size == 0 || samples_.size() >= kMaxSamples ||
            size > media_.bytes() - bytes_ || !media_.holds(offset, size)) {
            full_ = true;
            return false;
        }
        samples_.push_back({offset, size});
        bytes_ += size;
        return true;
    }
    bool full() const { return full_; }

  private:
    MediaData& media_;
    std::vector<Mp4Sample>& samples_;
    int64_t bytes_ = 0;
    bool full_ = false;
};

// Only the first data child of 8 bytes or more is used; the 8 bytes before its text are skipped.
std::string itemText(std::span<const uint8_t> item) {
    std::string text;
    forEachBox(item, [&](uint32_t type, std::span<const uint8_t> data) {
        if (type == fourcc("data") && text.empty() && data.size() >= 8) {
            const std::string_view raw(reinterpret_cast<const char*>(data.data() + 8),
                                       std::min(data.size() - 8, kMaxTextBytes));
            text = utf8TagText(data.size() - 8 > kMaxTextBytes ? withoutCutCharacter(raw) : raw);
        }
    });
    return text;
}

// A "----" item: its name child (after 4 bytes of version and flags, at most 256 bytes) decides
// what the value is.
void readFreeform(std::span<const uint8_t> item, Movie& movie) {
    std::string name;
    forEachBox(item, [&](uint32_t type, std::span<const uint8_t> data) {
        if (type == fourcc("name") && data.size() >= 4)
            name.assign(reinterpret_cast<const char*>(data.data() + 4),
                        std::min<size_t>(data.size() - 4, 256));
    });
    const std::string value = itemText(item);
    if (name == "iTunSMPB") {
        unsigned long long v[4] = {};
        // Four hex words: the second is the priming and the fourth the frame count, the third only
        // bounded. Words 0, 840, 0, 2A3F00 give priming 2112 and 2768640 frames; a zero frame
        // count or any bound exceeded leaves no note.
        if (std::sscanf(value.c_str(), " %llx %llx %llx %llx", &v[0], &v[1], &v[2], &v[3]) == 4 &&
            v[3] != 0 && v[1] <= 1u << 20 && v[2] <= 1u << 20 && v[3] <= (1ull << 50)) {
            movie.hasGaplessNote = true;
            movie.notePriming = int64_t(v[1]);
            movie.noteFrames = int64_t(v[3]);
        }
        return;
    }
    // Values spanning lines are not kept as tags.
    if (!name.empty() && value.find('\n') == std::string::npos)
        movie.tags.add(name, value);
}

// Only title, artist and freeform items are read, each at most kMaxItemBytes; the first title and
// first artist win, later ones are skipped.
void readItems(const InputFile& file, WindowedReader& reader, const Box& ilst, Movie& movie) {
    BoxWalk walk(reader, ilst.begin, ilst.end);
    while (const auto item = walk.next()) {
        // The literal is split because a hex escape takes every hex digit after it: "\xa9ART"
        // would read \xa9A as one escape.
        const bool title = item->type == fourcc("\xa9nam");
        const bool artist = item->type == fourcc("\xa9"
                                                 "ART");
        const bool freeform = item->type == fourcc("----");
        if (!title && !artist && !freeform)
            continue;
        const Bytes bytes = payload(file, *item, kMaxItemBytes);
        if (freeform)
            readFreeform(bytes, movie);
        else if (title && movie.tags.text.title.empty())
            movie.tags.text.title = itemText(bytes);
        else if (artist && movie.tags.text.artist.empty())
            movie.tags.text.artist = itemText(bytes);
    }
}

// meta is a full box in MP4 files and a plain one in QuickTime's.
void readMeta(const InputFile& file, WindowedReader& reader, const Box& meta, Movie& movie) {
    uint8_t head[8];
    if (meta.size() < 8 || reader.readAt(meta.begin, head, 8) != 8)
        return;
    // In the plain form the first child's type, hdlr, sits at bytes 4 to 8; in the full form those
    // bytes hold the first child's size, so the walk skips 4 bytes of version and flags.
    const bool full = be32(head + 4) != fourcc("hdlr");
    BoxWalk walk(reader, meta.begin + (full ? 4 : 0), meta.end);
    while (const auto box = walk.next()) {
        if (box->type == fourcc("ilst"))
            readItems(file, reader, *box, movie);
    }
}

// Descends mdia, minf, stbl and edts into the same TrackBoxes, stopping past kMaxDepth. The first
// elst and stsd are kept; a later table box replaces an earlier one.
void readTrack(const InputFile& file, WindowedReader& reader, const Box& parent, int depth,
               TrackBoxes& track) {
    if (depth > kMaxDepth)
        return;
    BoxWalk walk(reader, parent.begin, parent.end);
    while (const auto box = walk.next()) {
        switch (box->type) {
        case fourcc("mdia"):
        case fourcc("minf"):
        case fourcc("stbl"):
        case fourcc("edts"):
            readTrack(file, reader, *box, depth + 1, track);
            break;
        case fourcc("tkhd"): {
            const Bytes b = payload(file, *box, 32);
            if (b.size() >= 24)
                track.id = be32(&b[b[0] == 1 ? 20 : 12]);
            break;
        }
        case fourcc("mdhd"): {
            const Bytes b = payload(file, *box, 32);
            if (b.size() >= 24)
                track.timescale = be32(&b[b[0] == 1 ? 20 : 12]);
            break;
        }
        case fourcc("hdlr"): {
            const Bytes b = payload(file, *box, 12);
            if (b.size() >= 12)
                track.handler = be32(&b[8]);
            break;
        }
        case fourcc("elst"):
            if (track.elst.empty())
                track.elst = payload(file, *box, kMaxTableBytes);
            break;
        case fourcc("stsd"):
            if (track.stsd.empty())
                track.stsd = payload(file, *box, kMaxItemBytes);
            break;
        case fourcc("stts"):
            track.stts.bytes = payload(file, *box, kMaxTableBytes);
            break;
        case fourcc("stsc"):
            track.stsc.bytes = payload(file, *box, kMaxTableBytes);
            break;
        case fourcc("stsz"):
        case fourcc("stz2"):
            track.stsz.bytes = payload(file, *box, kMaxTableBytes);
            // compactSizes tells buildSampleTable which layout the stored bytes have.
            track.compactSizes = box->type == fourcc("stz2");
            break;
        case fourcc("stco"):
        case fourcc("co64"):
            track.stco.bytes = payload(file, *box, kMaxTableBytes);
            track.longOffsets = box->type == fourcc("co64");
            break;
        default:
            break;
        }
    }
}

// Each trak adds a TrackBoxes in file order; meta is read both inside udta and directly under
// moov.
void readMovie(const InputFile& file, WindowedReader& reader, const Box& moov, Movie& movie) {
    BoxWalk walk(reader, moov.begin, moov.end);
    while (const auto box = walk.next()) {
        switch (box->type) {
        case fourcc("mvhd"): {
            const Bytes b = payload(file, *box, 32);
            if (b.size() >= 24)
                movie.timescale = be32(&b[b[0] == 1 ? 20 : 12]);
            break;
        }
        case fourcc("trak"):
            movie.tracks.emplace_back();
            readTrack(file, reader, *box, 0, movie.tracks.back());
            break;
        case fourcc("mvex"): {
            BoxWalk inner(reader, box->begin, box->end);
            while (const auto trex = inner.next()) {
                if (trex->type != fourcc("trex"))
                    continue;
                const Bytes b = payload(file, *trex, 24);
                if (b.size() >= 20)
                    movie.defaults.push_back({be32(&b[4]), be32(&b[12]), be32(&b[16])});
            }
            break;
        }
        case fourcc("udta"): {
            BoxWalk inner(reader, box->begin, box->end);
            while (const auto meta = inner.next()) {
                if (meta->type == fourcc("meta"))
                    readMeta(file, reader, *meta, movie);
            }
            break;
        }
        case fourcc("meta"):
            readMeta(file, reader, *box, movie);
            break;
        default:
            break;
        }
    }
}

// The AudioSpecificConfig from an esds box's descriptors, and the average bitrate.
bool readEsds(std::span<const uint8_t> esds, Mp4Track& track) {
    if (esds.size() < 4)
        return false;
    // Skips the esds box's version and flags.
    std::span<const uint8_t> d = esds.subspan(4);
    // A descriptor: its tag and the size of what follows, 7 bits a byte.
    auto open = [&](uint8_t tag) -> bool {
        if (d.empty() || d[0] != tag)
            return false;
        size_t at = 1;
        size_t size = 0;
        // Up to 4 size bytes; d is then narrowed to the descriptor's contents, cut to what the
        // buffer holds.
        for (int i = 0; i < 4 && at < d.size(); ++i) {
            const uint8_t b = d[at++];
            size = size << 7 | (b & 0x7f);
            if (!(b & 0x80))
                break;
        }
        d = d.subspan(std::min(at, d.size()));
        d = d.first(std::min(size, d.size()));
        return true;
    };
    // After the 2-byte ES_ID, the flags byte says which optional fields follow: 0x80 a 2-byte
    // dependence ID, 0x40 a URL after its length byte, 0x20 a 2-byte OCR ID.
    if (!open(0x03) || d.size() < 3)
        return false;
    const uint8_t flags = d[2];
    size_t skip = 3;
    if (flags & 0x80)
        skip += 2;
    if ((flags & 0x40) && d.size() > skip)
        skip += 1 + d[skip];
    if (flags & 0x20)
        skip += 2;
    d = d.subspan(std::min(skip, d.size()));
    // The 13 fixed bytes: object type, stream type, a 3-byte buffer size, the maximum bitrate, and
    // the average bitrate at 9.
    if (!open(0x04) || d.size() < 13)
        return false;
    const uint8_t objectType = d[0];
    // MPEG-4 audio, or MPEG-2 AAC (Main, LC, SSR).
    if (objectType != 0x40 && objectType != 0x66 && objectType != 0x67 && objectType != 0x68)
        return false;
    track.bitrate = be32(&d[9]);
    d = d.subspan(13);
    if (!open(0x05) || d.empty())
        return false;
    // The contents of tag 5, the decoder-specific info, become the config.
    track.decoderConfig.assign(d.begin(), d.end());
    return true;
}

// The first sample entry: AAC (mp4a with an esds, also inside QuickTime's wave box) or ALAC.
Mp4Refusal readSampleEntry(std::span<const uint8_t> stsd, Mp4Track& track) {
    // Version, flags and entry count take 8 bytes, then the first entry needs an 8-byte header and
    // 28 bytes of fields; anything shorter, an absent stsd included, is Damaged.
    if (stsd.size() < 8 + 8 + 28)
        return Mp4Refusal::Damaged;
    Mp4Refusal result = Mp4Refusal::OtherCodec;
    bool first = true;
    forEachBox(stsd.subspan(8), [&](uint32_t type, std::span<const uint8_t> entry) {
        // Only the first entry counts; later ones are skipped.
        if (!first)
            return;
        first = false;
        if (entry.size() < 28)
            return;
        // QuickTime's sound description version: 1 adds 16 bytes and 2 adds 36 before the child
        // boxes. The rate at 24 is 16.16 fixed point, so 44100 Hz is stored as 44100 << 16.
        const uint32_t version = be16(&entry[8]);
        track.channels = int(be16(&entry[16]));
        track.rate = int(be32(&entry[24]) >> 16);
        const size_t children = 28 + (version == 1 ? 16 : version == 2 ? 36 : 0);
        // Version 2 holds the rate as a 64-bit double at 32, copied bit for bit; a rate outside
        // [1, 1e7) gives 0. Its channel count is at 40.
        if (version == 2 && entry.size() >= 48) {
            double rate = 0;
            const uint64_t bits = be64(&entry[32]);
            std::memcpy(&rate, &bits, sizeof rate);
            track.rate = rate >= 1 && rate < 1e7 ? int(rate) : 0;
            track.channels = int(be32(&entry[40]));
        }
        if (type == fourcc("alac")) {
            track.codec = Mp4Codec::Alac;
            result = Mp4Refusal::None;
            return;
        }
        if (type != fourcc("mp4a") || entry.size() < children)
            return;
        // The generic lambda passes itself along so a wave box inside a wave is descended as well;
        // the first esds that parses sets the config, later ones are skipped.
        auto visit = [&](auto& self, uint32_t child, std::span<const uint8_t> bytes) -> void {
            if (child == fourcc("esds") && track.decoderConfig.empty() && readEsds(bytes, track))
                result = Mp4Refusal::None;
            else if (child == fourcc("wave"))
                forEachBox(bytes,
                           [&](uint32_t t, std::span<const uint8_t> b) { self(self, t, b); });
        };
        forEachBox(entry.subspan(children),
                   [&](uint32_t t, std::span<const uint8_t> b) { visit(visit, t, b); });
    });
    // Success with an empty config can only come from the alac branch, so that is Alac; every
    // other outcome, refusals included, is marked Aac.
    track.codec =
        result == Mp4Refusal::None && track.decoderConfig.empty() ? Mp4Codec::Alac : Mp4Codec::Aac;
    return result;
}

// The sample table of a track that is not fragmented (or its part before the fragments).
void buildSampleTable(const TrackBoxes& boxes, SampleList& list, Mp4Track& track) {
    // Version, flags, uniform size and count take 12 bytes. In stz2 bytes 4 to 8 are reserved
    // bytes and the field width, so there is no uniform size.
    if (boxes.stsz.bytes.size() < 12)
        return;
    const uint8_t* z = boxes.stsz.bytes.data();
    const uint32_t uniform = boxes.compactSizes ? 0 : be32(z + 4);
    const unsigned fieldBits = boxes.compactSizes ? z[7] : 32;
    if (boxes.compactSizes && fieldBits != 4 && fieldBits != 8 && fieldBits != 16)
        return;
    const size_t claimed = be32(z + 8);
    // Sizes the bytes hold: 10 bytes of 4-bit fields hold 20.
    const size_t held = (boxes.stsz.bytes.size() - 12) * 8 / fieldBits;
    // With a uniform size no entries are read, so the claimed count stands and SampleList bounds
    // it.
    const size_t count = uniform ? claimed : std::min(claimed, held);
    auto sizeOf = [&](size_t i) -> uint32_t {
        if (uniform)
            return uniform;
        const uint8_t* e = z + 12;
        switch (fieldBits) {
        case 4:
            // Even samples take the high nibble, odd the low one.
            return i % 2 ? e[i / 2] & 0xf : e[i / 2] >> 4;
        case 8:
            return e[i];
        case 16:
            return be16(e + 2 * i);
        default:
            return be32(e + 4 * i);
        }
    };

    const size_t chunks = boxes.stco.count(8, boxes.longOffsets ? 8 : 4);
    const size_t runs = boxes.stsc.count(8, 12);
    const uint8_t* c = chunks ? boxes.stco.entries(8) : nullptr;
    const uint8_t* r = runs ? boxes.stsc.entries(8) : nullptr;
    size_t sample = 0;
    size_t run = 0;
    // Stops when stsc has no runs, the chunks or sizes run out, or the list is full.
    for (size_t chunk = 0; runs && chunk < chunks && sample < count && !list.full(); ++chunk) {
        // The run that holds this chunk (chunks counted from 1).
        while (run + 1 < runs && be32(r + 12 * (run + 1)) <= chunk + 1)
            ++run;
        // A first run starting after chunk 1 leaves this chunk without a run, and the table ends.
        if (be32(r + 12 * run) > chunk + 1)
            break;
        const uint32_t perChunk = be32(r + 12 * run + 4);
        int64_t offset = boxes.longOffsets
                             ? int64_t(std::min<uint64_t>(be64(c + 8 * chunk), INT64_MAX / 2))
                             : int64_t(be32(c + 4 * chunk));
        for (uint32_t i = 0; i < perChunk && sample < count; ++i, ++sample) {
            const uint32_t size = sizeOf(sample);
            // A chunk's samples lie back to back from its offset; the first refused sample ends
            // the whole table.
            if (!list.add(offset, size))
                break;
            offset += size;
        }
    }

    // The durations of the samples kept.
    const size_t entries = boxes.stts.count(8, 8);
    const uint8_t* t = entries ? boxes.stts.entries(8) : nullptr;
    // Durations are counted only for the samples kept.
    size_t left = track.samples.size();
    for (size_t i = 0; i < entries && left > 0; ++i) {
        const size_t n = std::min<size_t>(be32(t + 8 * i), left);
        const uint32_t delta = be32(t + 8 * i + 4);
        if (track.sampleDuration == 0 && n > 0)
            track.sampleDuration = delta;
        track.mediaDuration += int64_t(n) * delta;
        left -= n;
    }
    // Kept samples past the stts entries take the first delta: 1000 samples with one entry of 900
    // at 1024 give 900 × 1024 plus 100 × 1024.
    if (left > 0 && track.sampleDuration > 0)
        track.mediaDuration += int64_t(left) * track.sampleDuration;
}

// A movie fragment's runs of samples for the track.
void readFragment(const InputFile& file, WindowedReader& reader, const Box& moof,
                  const TrackDefaults& defaults, SampleList& list, Mp4Track& track) {
    BoxWalk walk(reader, moof.begin, moof.end);
    // The start of the moof box, taking an 8-byte header; fragment offsets count from here unless
    // tfhd gives a base.
    const int64_t moofStart = moof.begin - 8;
    while (const auto traf = walk.next()) {
        if (traf->type != fourcc("traf") || list.full())
            continue;
        BoxWalk inner(reader, traf->begin, traf->end);
        bool ours = false;
        int64_t base = moofStart;
        uint32_t duration = defaults.duration;
        uint32_t size = defaults.size;
        int64_t next = -1; // where a run without an offset of its own starts
        while (const auto box = inner.next()) {
            if (box->type == fourcc("tfhd")) {
                const Bytes b = payload(file, *box, 40);
                if (b.size() < 8)
                    break;
                const uint32_t flags = be24(&b[1]);
                // Only a traf whose tfhd names this track has its trun boxes read; trun boxes
                // before the tfhd are skipped.
                ours = be32(&b[4]) == defaults.id;
                size_t at = 8;
                // Optional fields come in flag order; a flagged field that does not fit gives 0
                // and leaves at where it was.
                auto field = [&](uint32_t flag, size_t bytes) -> std::optional<uint64_t> {
                    if (!(flags & flag))
                        return std::nullopt;
                    if (b.size() < at + bytes)
                        return uint64_t(0);
                    const uint64_t v = bytes == 8 ? be64(&b[at]) : be32(&b[at]);
                    at += bytes;
                    return v;
                };
                if (const auto v = field(0x1, 8))
                    base = int64_t(std::min<uint64_t>(*v, INT64_MAX / 2));
                // The sample description index is read only to step past it.
                field(0x2, 4);
                if (const auto v = field(0x8, 4))
                    duration = uint32_t(*v);
                if (const auto v = field(0x10, 4))
                    size = uint32_t(*v);
            } else if (box->type == fourcc("trun") && ours) {
                const Bytes b = payload(file, *box, kMaxTableBytes);
                if (b.size() < 8)
                    continue;
                const uint32_t flags = be24(&b[1]);
                size_t at = 8;
                int64_t offset = next >= 0 ? next : base;
                if (flags & 0x1) {
                    if (b.size() < at + 4)
                        continue;
                    // A signed data offset from the base, so a run can start before it.
                    offset = base + int32_t(be32(&b[at]));
                    at += 4;
                }
                if (flags & 0x4)
                    at += 4;
                // Each per-sample field (0x100 duration, 0x200 size, 0x400 flags, 0x800
                // composition offset) adds 4 bytes an entry: flags 0x301 give 8, and the count is
                // cut to the entries that fit.
                const size_t entryBytes = 4 * size_t(std::popcount(flags & 0xf00));
                const size_t claimed = be32(&b[4]);
                const size_t count =
                    entryBytes ? std::min(claimed, (b.size() - std::min(at, b.size())) / entryBytes)
                               : claimed;
                for (size_t i = 0; i < count; ++i) {
                    uint32_t d = duration;
                    uint32_t s = size;
                    if (flags & 0x100) {
                        d = be32(&b[at]);
                        at += 4;
                    }
                    if (flags & 0x200) {
                        s = be32(&b[at]);
                        at += 4;
                    }
                    at += 4 * size_t(std::popcount(flags & 0xc00));
                    if (!list.add(offset, s))
                        break;
                    offset += s;
                    if (track.sampleDuration == 0)
                        track.sampleDuration = d;
                    // Durations are added only for samples the list kept.
                    track.mediaDuration += d;
                }
                // A later run in this traf without its own offset starts where this one ended.
                next = offset;
            }
        }
    }
}

// Keeps the first edit whose media time is not negative; later edits are ignored.
void readEdits(std::span<const uint8_t> elst, Mp4Track& track) {
    if (elst.size() < 8)
        return;
    const bool wide = elst[0] == 1;
    const size_t entryBytes = wide ? 20 : 12;
    const size_t count = std::min<size_t>(be32(&elst[4]), (elst.size() - 8) / entryBytes);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = &elst[8 + i * entryBytes];
        // In version 1 the top bit of the duration is masked so it stays non-negative.
        const int64_t duration = wide ? int64_t(be64(e) & INT64_MAX) : int64_t(be32(e));
        const int64_t start = wide ? int64_t(be64(e + 8)) : int64_t(int32_t(be32(e + 4)));
        if (start < 0)
            continue; // an empty edit: a pause before the sound, not played
        track.hasEdit = true;
        track.editStart = start;
        track.editDuration = duration;
        return;
    }
}

} // namespace

// The top-level walk gathers the first moov, every mdat range and every moof. Sound tracks are
// then tried in order; the first with an AAC or ALAC entry gets its table from stbl and then every
// fragment in file order, and is returned.
Mp4ReadResult readMp4(const InputFile& file) {
    WindowedReader reader(file);
    BoxWalk top(reader, 0, file.size());
    Movie movie;
    bool hasMovie = false;
    MediaData media;
    std::vector<Box> fragments;
    while (const auto box = top.next()) {
        switch (box->type) {
        case fourcc("moov"):
            // Only the first moov is read; hasMovie still marks the file as MP4.
            if (!hasMovie)
                readMovie(file, reader, *box, movie);
            hasMovie = true;
            break;
        case fourcc("mdat"):
            media.add(box->begin, box->end);
            break;
        case fourcc("moof"):
            fragments.push_back(*box);
            break;
        default:
            break;
        }
    }
    if (!hasMovie)
        return {std::nullopt, Mp4Refusal::NotMp4};

    Mp4Refusal refusal = Mp4Refusal::NoAudioTrack;
    for (const TrackBoxes& boxes : movie.tracks) {
        if (boxes.handler != fourcc("soun"))
            continue;
        Mp4Track track;
        const Mp4Refusal entry = readSampleEntry(boxes.stsd, track);
        if (entry != Mp4Refusal::None) {
            // The reason a track failed is kept; the last one is reported if none succeeds.
            refusal = entry;
            continue;
        }
        track.mediaTimescale = boxes.timescale;
        track.movieTimescale = movie.timescale;
        readEdits(boxes.elst, track);
        track.hasGaplessNote = movie.hasGaplessNote;
        track.notePriming = movie.notePriming;
        track.noteFrames = movie.noteFrames;
        track.tags = movie.tags;
        SampleList list(media, track.samples);
        buildSampleTable(boxes, list, track);
        // With no matching trex the defaults are zero but the ID still lets fragments be matched.
        TrackDefaults defaults{boxes.id, 0, 0};
        for (const TrackDefaults& d : movie.defaults) {
            if (d.id == boxes.id)
                defaults = d;
        }
        for (const Box& moof : fragments)
            readFragment(file, reader, moof, defaults, list, track);
        // An AAC track without samples, timescale or first duration is Damaged and ends the
        // search; ALAC is not checked here because openMp4Source hands an ALAC file to the module
        // without this track.
        if (track.codec == Mp4Codec::Aac &&
            (track.samples.empty() || track.mediaTimescale == 0 || track.sampleDuration == 0))
            return {std::nullopt, Mp4Refusal::Damaged};
        return {std::move(track), Mp4Refusal::None};
    }
    // Damaged only when the top-level walk hit a box too small for its header and no trak was
    // found.
    return {std::nullopt, top.damaged() && movie.tracks.empty() ? Mp4Refusal::Damaged : refusal};
}

} // namespace vbmp3
