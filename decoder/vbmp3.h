// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
/* libvbmp3: sound-file playback behind a plain C interface.

   Kinds, recognised by content whatever the file's name: MPEG audio layers I-III (also inside
   RIFF), WAV (PCM, float, A-law, µ-law, IMA and MS ADPCM, GSM 6.10; RF64, Wave64, and plain
   WAV past 4 GiB whose sizes say 0, all ones or wrapped), FLAC, Ogg Vorbis, Ogg Opus,
   AIFF/AIFF-C, and MP4/M4A with AAC (LC, HE-AAC, HE-AAC v2) or ALAC. MP4 files are read by
   the library's own bounded reader (plain and fragmented); AAC is decoded by libfaad2. ALAC is
   decoded by FFmpeg in a module of this library, libvbmp3-mp4.so beside it, loaded the first
   time an ALAC file is opened; FFmpeg reads only the bytes handed to it, with only its mov
   demuxer and ALAC decoder. Executables,
   libraries, archives, pictures and documents are refused whatever their name. More than two
   channels are mixed down to stereo (centre and surrounds at -3 dB, LFE left out, scaled so
   that nothing clips). The length is what plays: encoder delay and padding are left out
   (MPEG gapless headers, Opus pre-skip, Vorbis granules, the MP4 edit list or iTunSMPB), a
   FLAC length is checked against the stream's last whole frame, and a stream that still ends
   early ends the track there, with that as the length vbmp3_getTiming reports.
   Title and artist come from ID3v1/v2, RIFF INFO, Vorbis comments (FLAC, Vorbis, Opus), AIFF
   NAME/AUTH or its ID3 chunk, and MP4 atoms (UTF-8).

   Threads: the calls are serialized. Any thread may call any function; one call runs at a time
   and the others wait for it. No function waits for the sound device to close except
   vbmp3_free, which releases the sound output completely and so waits for the last close;
   vbmp3_play (and vbmp3_restart after the output went away) waits for a device to open, at
   most 3 s, and past that fails as for no device.

   Failures: no exception or abort leaves the library; a call that fails inside returns its
   failure value (0; vbmp3_getState: stopped at position 0).

   Sound output: each play picks its way afresh. With SDL_AUDIODRIVER set, SDL2 plays through
   that driver; otherwise the desktop's sound server (PulseAudio, or PipeWire serving its
   protocol) is used when one answers, else SDL2's own choice. To the server the stream is
   zemplay's music, named after the track's title, unless the environment (PULSE_PROP, SDL's
   hints) names it; a track deeper than 16 bits reaches it as 32-bit floats, not rounded to 16
   bits. The server holds half a second of sound: pause, seek, stop and the volume
   (the stream's own, on our curve) still take effect at once, and the position and spectrum
   follow what is heard. Through SDL2 the device is released while paused for more than 3 s
   and while stopped; resuming takes it again where playback was. When the output goes away,
   it is looked for again for 5 s and playback goes on where it was (vbmp3_getState keeps
   reporting playing meanwhile); if none comes back, the track is paused where it was heard,
   stderr says that the sound output went away, and the next vbmp3_restart goes on from there
   on whatever output works then.

   Bounds (nothing the library allocates or waits for follows a header value unchecked):
   - the output takes 1 000 to 768 000 Hz, 1 or 2 channels; vbmp3_open refuses a
     track outside;
   - its decoded-audio buffer holds 1 s, at most 2^21 samples: 8 MiB as 32-bit floats, 4 MiB
     where a 16-bit track goes to the sound server as 16-bit samples; SDL2's device buffer is
     at most 8192 frames and a quarter of the decoded-audio buffer;
   - files: at most 4 leading ID3v2 tags, each read up to 16 MiB (a tag claiming more than the
     file holds refuses the file); the MPEG stream starts within 128 KiB after the tags, its
     frames fill at least a quarter of the bytes after them, and it needs 3 frames in a row to
     start (8 for free format); a frame is at most 4096 bytes; at most 65536 runs of audio
     between damaged stretches (later ones are not played) and 65536 muted frames, at most 16
     after each gap;
   - RIFF, RF64, Wave64: at most 2^20 chunks, LIST/INFO read up to 64 KiB, a fmt chunk up to
     256 bytes; libsndfile is shown only the fmt and data chunks;
   - AIFF, AIFF-C: at most 2^20 chunks, NAME and AUTH read up to 64 KiB, an ID3 chunk up to
     16 MiB; PCM and float are decoded by the library, other codecs by libsndfile, shown only
     a COMM and an SSND chunk of the library's own; the length is the frames in SSND, at most
     what COMM claims;
   - FLAC: at most 1024 metadata blocks, comments read up to 1 MiB (a broken count or length
     costs the tags, never the sound), the last frame looked for in the last 64 KiB to 1 MiB
     (three of the largest frames STREAMINFO names; with a total of 0 and no whole frame
     there, the frames are counted at open); one block is decoded at a time;
   - the other kinds: at most 1024 frames are decoded at a time whatever the channel count; an
     MP4 stream ends after 4096 packets in a row that give no sound, and has at most 64
     channels;
   - an ID3v2 tag in front of a FLAC stream is read as in front of MPEG audio; an APEv2 tag
     at the end of an MPEG stream is found from its footer;
   - reading: one 256 KiB buffer for the walk through the file at open, and 16 KiB of
     read-ahead while playing.
*/
#ifndef VBMP3_H
#define VBMP3_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define VBMP3_API __declspec(dllexport)
#else
#define VBMP3_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Filled by vbmp3_open: texts UTF-8, NUL-terminated within their 128 bytes. */
typedef struct TrackInfo8 {
    char title[128];
    char artist[128];
    int32_t sampleRate; /* Hz */
    int32_t channels;
    int32_t bitrate; /* average, kbit/s */
    int32_t length;  /* whole seconds */
} TrackInfo8;

#ifdef __cplusplus
static_assert(sizeof(TrackInfo8) == 272, "TrackInfo8 is 272 bytes");
static_assert(offsetof(TrackInfo8, artist) == 128 && offsetof(TrackInfo8, sampleRate) == 256 &&
                  offsetof(TrackInfo8, channels) == 260 && offsetof(TrackInfo8, bitrate) == 264 &&
                  offsetof(TrackInfo8, length) == 268,
              "TrackInfo8 field offsets");
#else
_Static_assert(sizeof(TrackInfo8) == 272, "TrackInfo8 is 272 bytes");
_Static_assert(offsetof(TrackInfo8, length) == 268, "TrackInfo8 field offsets");
#endif

/* vbmp3_getSpectrum fills two arrays of this many values each, left and right (a mono stream
   gives the same values in both). */
#define VBMP3_SPECTRUM_VALUES 256

/* Analysis windows for vbmp3_setFftWindow; other kinds are ignored. The library starts with
   VBMP3_WINDOW_BLACKMAN. */
enum {
    VBMP3_WINDOW_RECTANGULAR = 0,
    VBMP3_WINDOW_HANN = 1,
    VBMP3_WINDOW_HAMMING = 2,
    VBMP3_WINDOW_BLACKMAN = 3
};

/* What vbmp3_getState and vbmp3_getTiming return. */
enum { VBMP3_STATE_STOPPED = 0, VBMP3_STATE_PLAYING = 1, VBMP3_STATE_PAUSED = 2 };

/* Flags (int16_t): 0 failure, anything else success. */
VBMP3_API int16_t vbmp3_init(void);
VBMP3_API void vbmp3_free(void);
VBMP3_API int16_t vbmp3_open(char* path, TrackInfo8* info);
VBMP3_API void vbmp3_close(void);
VBMP3_API int16_t vbmp3_play(void);
VBMP3_API int16_t vbmp3_stop(void);
VBMP3_API int16_t vbmp3_pause(void);
VBMP3_API int16_t vbmp3_restart(void);
VBMP3_API int32_t vbmp3_getState(int32_t* pos);
VBMP3_API void vbmp3_seek(int32_t pos);
VBMP3_API void vbmp3_setVolume(int32_t left, int32_t right);
VBMP3_API void vbmp3_getVolume(int32_t* left, int32_t* right);
VBMP3_API void vbmp3_getSpectrum(int32_t* specA, int32_t* specB);
VBMP3_API void vbmp3_setFftWindow(int32_t kind);
VBMP3_API int32_t vbmp3_getVersion(void);

/* The sound heard so far and the open track's exact length, in frames of `rate` per second:
   what was last handed to the device, less what still waits in its buffer (0 while stopped);
   all 0 with no track open. Returns the state as vbmp3_getState does. Any pointer may be null. */
VBMP3_API int32_t vbmp3_getTiming(int64_t* heardFrame, int64_t* lengthFrames, int32_t* rate);

/* How the open track and the next ones play; flags of VBMP3_OPTION_*, other bits ignored. The
   library starts with none; they stay set across vbmp3_open and vbmp3_close.
   - VBMP3_OPTION_LOOP: the track does not end; its last frame is followed at once by its first,
     with no frame left out or added. A track whose tags give loop points (LOOPSTART with
     LOOPLENGTH or LOOPEND, in frames, inside the track with the start before the end) plays
     from its start once and then goes back from the loop's end to its start every time. The
     position (vbmp3_getState, vbmp3_getTiming) goes back when the turn is heard. Switched off,
     the track plays on to its end and stops there; set only after the track's last frames were
     decoded, it stops at its end all the same.
   - VBMP3_OPTION_TRACK_GAIN: the track's ReplayGain track gain (REPLAYGAIN_TRACK_GAIN, or Opus
     R128_TRACK_GAIN taken to the ReplayGain reference) is applied before the volume, lowered
     where its peak (REPLAYGAIN_TRACK_PEAK) would clip. A track without a gain plays as it is.
     Either switch takes effect on the frames decoded next, up to the buffer's second later. */
enum { VBMP3_OPTION_LOOP = 1, VBMP3_OPTION_TRACK_GAIN = 2 };
VBMP3_API void vbmp3_setPlaybackOptions(int32_t flags);

/* Why the last vbmp3_open failed, in words a listener understands ("no such file", "a folder",
   "empty file", "not a sound file", "damaged FLAC file"): UTF-8, NUL-terminated, cut to fit
   `size` bytes. Empty after an open that succeeded
   and before the first. Returns the whole text's length in bytes. */
VBMP3_API int32_t vbmp3_getOpenFailure(char* text, int32_t size);

#ifdef __cplusplus
}
#endif

#endif
