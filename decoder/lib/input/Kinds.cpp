// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Kinds.h"

#include "RiffReader.h"
#include "Sniff.h"

namespace vbmp3 {

namespace {

bool hasId3v2Tag(std::span<const uint8_t> head) {
    return id3v2TagSize(head) > 0;
}

bool anything(std::span<const uint8_t>) {
    return true;
}

// An opener that gives no reason of its own: the row's words are said.
template <std::unique_ptr<Source> (*open)(std::shared_ptr<InputFile>)>
Opened withRowReason(std::shared_ptr<InputFile> file) {
    return open(std::move(file));
}

// Some taggers put an ID3v2 tag in front of a FLAC stream; an MP3 file starts the same way, so
// a tagged file that is not FLAC goes on down the table.
constexpr KindRow kRows[] = {
    {{"FLAC"}, startsAsFlac, openFlacSource, false, "damaged FLAC file"},
    {{"Ogg Vorbis", "Opus"}, startsAsOgg, openOggSource, false, "damaged or unknown Ogg file"},
    {{"AIFF", "AIFF-C"}, startsAsAiff, withRowReason<openAiffSource>, false, "damaged AIFF file"},
    {{"MPEG-4 audio (AAC, ALAC)"},
     startsAsMp4,
     withRowReason<openMp4Source>,
     false,
     "damaged MP4 file"},
    {{"FLAC"}, hasId3v2Tag, openId3TaggedFlacSource, true},
    {{"WAV", "RF64", "Wave64", "MPEG audio in RIFF"},
     startsAsRiff,
     openRiffSource,
     false,
     "damaged WAV file"},
    // Anything reaches this row: what it refuses was never a sound file.
    {{"MPEG audio layer I", "MPEG audio layer II", "MPEG audio layer III"},
     anything,
     openMpegSource,
     false,
     "not a sound file"},
};

} // namespace

std::span<const KindRow> kindTable() {
    return kRows;
}

} // namespace vbmp3
