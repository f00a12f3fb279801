#include "TrackTags.h"

#include "Id3Compression.h"

#include <QFile>
#include <QFileInfo>
#include <aifffile.h>
#include <algorithm>
#include <attachedpictureframe.h>
#include <fileref.h>
#include <flacfile.h>
#include <id3v2tag.h>
#include <mp4file.h>
#include <mpegfile.h>
#include <opusfile.h>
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

} // namespace

TrackTags readTrackTags(const QString& path) {
    // A pipe or a device would be read for ever.
    if (!QFileInfo(path).isFile())
        return {};
    const QByteArray name = QFile::encodeName(path);
    BoundedFileStream stream(name.constData());
    if (!stream.isOpen())
        return {};
    const TagLib::FileRef file(&stream, false);
    if (file.isNull() || !file.tag())
        return {};

    TrackTags tags;
    tags.album = QString::fromUtf8(file.tag()->album().toCString(true)).trimmed();
    tags.trackNumber = int(std::min(file.tag()->track(), 0x7fffffffu));
    QByteArray picture = pictureOf(file.file());
    // A picture cut short would show as a broken image.
    if (!stream.cut() && picture.size() <= TrackTags::pictureLimit)
        tags.picture = std::move(picture);
    return tags;
}
