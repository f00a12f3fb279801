// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Decoder.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>

// Calls made on the library ahead of their time, before the window toolkit has loaded, so that
// a file named on the command line is heard at once. Their results wait here; when the caller
// then makes the same calls in the same order, it receives those results and the library is
// not called again. A call that differs from the next one waiting first undoes whatever still
// waits (latest first) and then goes to the library, so the library always ends where the
// caller's own calls would have put it.
class HeadStartDecoder : public Decoder {
  public:
    explicit HeadStartDecoder(Decoder& library);

    // Made on the library now; each result is also returned here.
    int16_t initAhead();
    void setFftWindowAhead(int32_t kind);
    void getVolumeAhead(int32_t* left, int32_t* right);
    int16_t openAhead(const std::string& path, TrackInfo8* info);
    int32_t getStateAhead(int32_t* pos);
    int16_t playAhead();

    // Calls made ahead that the caller has not made yet.
    size_t waiting() const { return ahead_.size(); }

    int16_t init() override;
    void free() override;
    int16_t open(char* path, TrackInfo8* info) override;
    void close() override;
    int16_t play() override;
    int16_t stop() override;
    int16_t pause() override;
    int16_t restart() override;
    int32_t getState(int32_t* pos) override;
    void seek(int32_t pos) override;
    void setVolume(int32_t left, int32_t right) override;
    void getVolume(int32_t* left, int32_t* right) override;
    void getSpectrum(int32_t* specA, int32_t* specB) override;
    void setFftWindow(int32_t kind) override;
    int32_t getVersion() override;
    // Only reads the clock: it leaves the calls made ahead waiting.
    int32_t getTiming(int64_t* heardFrame, int64_t* lengthFrames, int32_t* rate) override;
    // Changes how the track plays, not where: it too leaves the calls made ahead waiting.
    int16_t setPlaybackOptions(int32_t flags) override;
    // Only reads what the last open left: an open made ahead is that open.
    int32_t getOpenFailure(char* text, int32_t size) override;

  private:
    enum class Kind { Init, SetFftWindow, GetVolume, Open, GetState, Play };
    struct Made {
        explicit Made(Kind made) : kind(made) {}
        Kind kind;
        int32_t result = 0;
        int32_t first = 0;    // setFftWindow's kind, getVolume's left, getState's position
        int32_t second = 0;   // getVolume's right
        std::string path;     // open: as given
        std::string pathBack; // open: the buffer as the library left it
        TrackInfo8 recordIn{};
        TrackInfo8 recordOut{};
    };

    // The next call waiting, when it is this call; any other call undoes all that waits.
    std::optional<Made> take(Kind kind, const std::function<bool(const Made&)>& sameArguments = {});
    void undoAhead();

    Decoder& library_;
    std::deque<Made> ahead_;
};
