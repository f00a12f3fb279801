// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrackTags.h"

#include "Id3Compression.h"

#include <AudioTypes.h>
#include <QFile>
#include <aifffile.h>
#include <algorithm>
#include <array>
#include <attachedpictureframe.h>
#include <flacfile.h>
#include <id3v2framefactory.h>
#include <id3v2tag.h>
#include <infotag.h>
#include <memory>
#include <mp4file.h>
#include <mpegfile.h>
#include <opusfile.h>
#include <string_view>
#include <sys/stat.h>
#include <taglib.h>
#include <tfilestream.h>
#include <vorbisfile.h>
#include <wavfile.h>
#include <xiphcomment.h>

namespace {

// One read holds a picture at the limit and the tag around it; all reads together, a few.
constexpr unsigned long kReadLimit = 24ul << 20;
constexpr unsigned long kTotalLimit = 64ul << 20;

// A file that gives TagLib no more than the limits above, and remembers when it held back.
class BoundedFileStream : public TagLib::FileStream {
  public:
    explicit BoundedFileStream(TagLib::FileName name) : TagLib::FileStream(name, true) {}

    TagLib::ByteVector readBlock(unsigned long length) override {
        const unsigned long allowed = std::min({length, kReadLimit, remaining_});
        cut_ = cut_ || allowed < length;
        remaining_ -= allowed;
        TagLib::ByteVector data =
            allowed == 0 ? TagLib::ByteVector() : TagLib::FileStream::readBlock(allowed);
        // TagLib reads an ID3v2 tag as its header, then its body: a body with a compressed
        // frame is handed over as padding, an empty tag.
        const QByteArrayView read(data.data(), data.size());
        if (!id3Header_.isEmpty() && qsizetype(length) == id3BodySize(id3Header_) &&
            id3TagHasCompressedFrame(id3Header_, read))
            data = TagLib::ByteVector(data.size(), '\0');
        id3Header_ = length == 10 && id3BodySize(read) >= 0 ? read.toByteArray() : QByteArray();
        return data;
    }

    bool cut() const { return cut_; }

  private:
    unsigned long remaining_ = kTotalLimit;
    bool cut_ = false;
    QByteArray id3Header_; // the last read, when it was an ID3v2 tag's header
};

QByteArray toBytes(const TagLib::ByteVector& data) {
    return QByteArray(data.data(), qsizetype(data.size()));
}

QByteArray frontOf(TagLib::ID3v2::Tag* tag) {
    if (!tag)
        return {};
    QByteArray first;
    for (TagLib::ID3v2::Frame* frame : tag->frameList("APIC")) {
        auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame);
        if (!picture)
            continue;
        if (picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover)
            return toBytes(picture->picture());
        if (first.isEmpty())
            first = toBytes(picture->picture());
    }
    return first;
}

QByteArray frontOf(const TagLib::List<TagLib::FLAC::Picture*>& pictures) {
    QByteArray first;
    for (TagLib::FLAC::Picture* picture : pictures) {
        if (picture->type() == TagLib::FLAC::Picture::FrontCover)
            return toBytes(picture->data());
        if (first.isEmpty())
            first = toBytes(picture->data());
    }
    return first;
}

QByteArray frontOf(TagLib::MP4::Tag* tag) {
    if (!tag || !tag->contains("covr"))
        return {};
    const TagLib::MP4::CoverArtList covers = tag->item("covr").toCoverArtList();
    return covers.isEmpty() ? QByteArray() : toBytes(covers.front().data());
}

QByteArray pictureOf(TagLib::File* file) {
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file))
        return frontOf(mpeg->ID3v2Tag());
    if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
        const QByteArray own = frontOf(flac->pictureList());
        return own.isEmpty() && flac->hasXiphComment() ? frontOf(flac->xiphComment()->pictureList())
                                                       : own;
    }
    if (auto* vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File*>(file))
        return vorbis->tag() ? frontOf(vorbis->tag()->pictureList()) : QByteArray();
    if (auto* opus = dynamic_cast<TagLib::Ogg::Opus::File*>(file))
        return opus->tag() ? frontOf(opus->tag()->pictureList()) : QByteArray();
    if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file))
        return frontOf(mp4->tag());
    if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file))
        return frontOf(aiff->tag());
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file))
        return wav->hasID3v2Tag() ? frontOf(wav->ID3v2Tag()) : QByteArray();
    return {};
}

// The album and number where tags has none yet. LIST/INFO writers put the number in IPRT or
// ITRK.
void takeAlbumAndNumber(TagLib::Tag* from, TrackTags& tags) {
    if (tags.album.isEmpty())
        tags.album = QString::fromUtf8(from->album().toCString(true)).trimmed();
    unsigned number = from->track();
    if (auto* info = dynamic_cast<TagLib::RIFF::Info::Tag*>(from); info && number == 0)
        number = unsigned(std::max(0, info->fieldText("ITRK").toInt()));
    if (tags.trackNumber == 0)
        tags.trackNumber = int(std::min(number, 0x7fffffffu));
}

template <class Kind> std::unique_ptr<TagLib::File> open(TagLib::IOStream* stream) {
    return std::make_unique<Kind>(stream, false);
}

// MPEG and FLAC files take the ID3 frame factory first in TagLib 1, last in TagLib 2.
template <> std::unique_ptr<TagLib::File> open<TagLib::MPEG::File>(TagLib::IOStream* stream) {
#if TAGLIB_MAJOR_VERSION >= 2
    return std::make_unique<TagLib::MPEG::File>(stream, false);
#else
    return std::make_unique<TagLib::MPEG::File>(stream, TagLib::ID3v2::FrameFactory::instance(),
                                                false);
#endif
}

template <> std::unique_ptr<TagLib::File> open<TagLib::FLAC::File>(TagLib::IOStream* stream) {
#if TAGLIB_MAJOR_VERSION >= 2
    return std::make_unique<TagLib::FLAC::File>(stream, false);
#else
    return std::make_unique<TagLib::FLAC::File>(stream, TagLib::ID3v2::FrameFactory::instance(),
                                                false);
#endif
}

// Only TagLib's readers of the kinds the player opens are reached, never those of the others it
// knows (ASF, APE, WavPack, tracker modules...): the file is one of them or has no tags here.
struct Kind {
    std::array<std::string_view, 3> kinds; // named as the list of audio types names them
    bool (*isSupported)(TagLib::IOStream*);
    std::unique_ptr<TagLib::File> (*open)(TagLib::IOStream*);
};

// By content, MPEG last: its frame sync turns up in anything.
constexpr Kind kKinds[] = {
    {{"FLAC"}, TagLib::FLAC::File::isSupported, open<TagLib::FLAC::File>},
    {{"Ogg Vorbis"}, TagLib::Ogg::Vorbis::File::isSupported, open<TagLib::Ogg::Vorbis::File>},
    {{"Opus"}, TagLib::Ogg::Opus::File::isSupported, open<TagLib::Ogg::Opus::File>},
    {{"MPEG-4 audio (AAC, ALAC)"}, TagLib::MP4::File::isSupported, open<TagLib::MP4::File>},
    {{"AIFF", "AIFF-C"}, TagLib::RIFF::AIFF::File::isSupported, open<TagLib::RIFF::AIFF::File>},
    {{"WAV"}, TagLib::RIFF::WAV::File::isSupported, open<TagLib::RIFF::WAV::File>},
    {{"MPEG audio layer I", "MPEG audio layer II", "MPEG audio layer III"},
     TagLib::MPEG::File::isSupported,
     open<TagLib::MPEG::File>},
};

// The extension of the file's name, lower case; names are bytes, extensions ASCII.
QString extensionOf(const QByteArray& path) {
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? QString() : QString::fromLatin1(name.mid(dot + 1)).toLower();
}

constexpr bool namesListedKinds() {
    for (const Kind& kind : kKinds) {
        for (const std::string_view& name : kind.kinds) {
            if (!name.empty() && !audio_types::isKind(name))
                return false;
        }
    }
    return true;
}
static_assert(namesListedKinds(), "a kind the list of audio types does not name");

bool hasExtension(const Kind& kind, const QString& extension) {
    const QByteArray spaced = ' ' + extension.toLatin1() + ' ';
    const std::string_view wanted(spaced.constData(), size_t(spaced.size()));
    for (const std::string_view name : kind.kinds) {
        for (const audio_types::Kind& listed : audio_types::kinds) {
            if (!name.empty() && listed.name == name &&
                listed.extensions.find(wanted) != std::string_view::npos)
                return true;
        }
    }
    return false;
}

// The kind its extension names when its content agrees (TagLib calls a file of another kind
// valid all the same), else the first kind its content is, else the named kind all the same
// (TagLib's look at the content misses an MP3 with two ID3 tags in a row).
std::unique_ptr<TagLib::File> openTagged(TagLib::IOStream* stream, const QByteArray& path) {
    const QString extension = extensionOf(path);
    const auto named = std::find_if(std::begin(kKinds), std::end(kKinds), [&](const Kind& kind) {
        return hasExtension(kind, extension);
    });
    if (named != std::end(kKinds) && named->isSupported(stream))
        return named->open(stream);
    for (const Kind& kind : kKinds) {
        if (&kind != named && kind.isSupported(stream))
            return kind.open(stream);
    }
    return named != std::end(kKinds) ? named->open(stream) : nullptr;
}

} // namespace

TrackTags readTrackTags(const QString& path) {
    return readTrackTags(QFile::encodeName(path));
}

TrackTags readTrackTags(const QByteArray& path) {
    // A pipe or a device would be read for ever.
    struct stat status {};
    if (path.isEmpty() || path.contains('\0') || ::stat(path.constData(), &status) != 0 ||
        !S_ISREG(status.st_mode))
        return {};
    BoundedFileStream stream(path.constData());
    if (!stream.isOpen())
        return {};
    const std::unique_ptr<TagLib::File> file = openTagged(&stream, path);
    if (!file || !file->tag())
        return {};

    TrackTags tags;
    takeAlbumAndNumber(file->tag(), tags);
    // WAV keeps them in an ID3 chunk or in LIST/INFO (as ffmpeg writes them); TagLib 1's tag()
    // is only the first.
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file.get()); wav && wav->hasInfoTag())
        takeAlbumAndNumber(wav->InfoTag(), tags);
    QByteArray picture = pictureOf(file.get());
    // A picture cut short would show as a broken image.
    if (!stream.cut() && picture.size() <= TrackTags::pictureLimit)
        tags.picture = std::move(picture);
    return tags;
}
