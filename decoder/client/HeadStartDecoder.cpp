// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "HeadStartDecoder.h"

#include <cstdio>
#include <cstring>
#include <utility>

HeadStartDecoder::HeadStartDecoder(Decoder& library) : library_(library) {}

// Each Ahead call makes the library call now and appends a record to ahead_. The order of ahead_
// is the order the caller's own calls must later follow.
int16_t HeadStartDecoder::initAhead() {
    Made made(Kind::Init);
    made.result = library_.init();
    ahead_.push_back(made);
    return int16_t(made.result);
}

// setFftWindow returns nothing, so only its argument is kept, to compare with the caller's later
// call.
void HeadStartDecoder::setFftWindowAhead(int32_t kind) {
    library_.setFftWindow(kind);
    Made made(Kind::SetFftWindow);
    made.first = kind;
    ahead_.push_back(made);
}

void HeadStartDecoder::getVolumeAhead(int32_t* left, int32_t* right) {
    Made made(Kind::GetVolume);
    // The values are read into the record first, so the same pair can be handed back later; either
    // output pointer may be null.
    library_.getVolume(&made.first, &made.second);
    ahead_.push_back(made);
    if (left)
        *left = made.first;
    if (right)
        *right = made.second;
}

// recordIn keeps the caller's incoming record for comparison. The library fills recordOut, a copy
// of it, so the later matching open can hand back exactly what the library wrote.
int16_t HeadStartDecoder::openAhead(const std::string& path, TrackInfo8* info) {
    Made made(Kind::Open);
    made.path = path;
    if (info)
        made.recordIn = *info;
    made.recordOut = made.recordIn;
    std::string buffer = path; // the library may rewrite the path in place
    made.result = library_.open(buffer.data(), &made.recordOut);
    // pathBack is a copy of buffer, whose std::string length is never changed by writes through
    // data(), so it always has path's length.
    made.pathBack = buffer;
    ahead_.push_back(made);
    if (info)
        *info = made.recordOut;
    return int16_t(made.result);
}

int32_t HeadStartDecoder::getStateAhead(int32_t* pos) {
    Made made(Kind::GetState);
    made.result = library_.getState(&made.first);
    ahead_.push_back(made);
    if (pos)
        *pos = made.first;
    return made.result;
}

int16_t HeadStartDecoder::playAhead() {
    Made made(Kind::Play);
    made.result = library_.play();
    ahead_.push_back(made);
    return int16_t(made.result);
}

// Only the front of the queue can match. An empty queue returns nothing and does nothing else. A
// wrong kind or a failed argument check undoes everything waiting, so after the first differing
// call every later call goes straight to the library.
std::optional<HeadStartDecoder::Made>
HeadStartDecoder::take(Kind kind, const std::function<bool(const Made&)>& sameArguments) {
    if (ahead_.empty())
        return std::nullopt;
    if (ahead_.front().kind != kind || (sameArguments && !sameArguments(ahead_.front()))) {
        undoAhead();
        return std::nullopt;
    }
    Made made = std::move(ahead_.front());
    ahead_.pop_front();
    return made;
}

// Undoes the waiting calls latest first. With Init, SetFftWindow, GetVolume, Open, GetState and
// Play all waiting, the library gets stop, close, setFftWindow and free in that order. Only an
// init, open or play that succeeded is undone; reads need nothing.
void HeadStartDecoder::undoAhead() {
    if (!ahead_.empty())
        std::fprintf(stderr,
                     "zemplay: the window's calls differ from those made at start; %zu "
                     "undone\n",
                     ahead_.size());
    while (!ahead_.empty()) {
        const Made made = ahead_.back();
        ahead_.pop_back();
        switch (made.kind) {
        case Kind::Init:
            if (made.result != 0)
                library_.free();
            break;
        case Kind::SetFftWindow:
            // The window goes back to VBMP3_WINDOW_BLACKMAN, since no earlier kind is kept.
            library_.setFftWindow(VBMP3_WINDOW_BLACKMAN);
            break;
        case Kind::Open:
            if (made.result != 0)
                library_.close();
            break;
        case Kind::Play:
            if (made.result != 0)
                library_.stop();
            break;
        case Kind::GetVolume:
        case Kind::GetState:
            break;
        }
    }
}

int16_t HeadStartDecoder::init() {
    const auto made = take(Kind::Init);
    // On a match the library is not called again; the result kept ahead is returned.
    return made ? int16_t(made->result) : library_.init();
}

void HeadStartDecoder::setFftWindow(int32_t kind) {
    // It matches only the same kind; any other kind undoes all waiting calls before the call is
    // made.
    if (!take(Kind::SetFftWindow, [kind](const Made& m) { return m.first == kind; }))
        library_.setFftWindow(kind);
}

void HeadStartDecoder::getVolume(int32_t* left, int32_t* right) {
    const auto made = take(Kind::GetVolume);
    if (!made) {
        library_.getVolume(left, right);
        return;
    }
    if (left)
        *left = made->first;
    if (right)
        *right = made->second;
}

int16_t HeadStartDecoder::open(char* path, TrackInfo8* info) {
    const TrackInfo8 in = info ? *info : TrackInfo8{};
    // A match needs a non-null path equal to the one given ahead and an incoming record identical
    // byte for byte, so a record the caller filled differently counts as a different call.
    const auto made = take(Kind::Open, [&](const Made& m) {
        return path && m.path == path && std::memcmp(&m.recordIn, &in, sizeof in) == 0;
    });
    if (!made)
        return library_.open(path, info);
    // Copies pathBack with its terminator, so the caller's buffer ends as the library left the
    // buffer given ahead.
    std::memcpy(path, made->pathBack.c_str(), made->path.size() + 1);
    if (info)
        *info = made->recordOut;
    return int16_t(made->result);
}

int32_t HeadStartDecoder::getState(int32_t* pos) {
    const auto made = take(Kind::GetState);
    if (!made)
        return library_.getState(pos);
    if (pos)
        *pos = made->first;
    return made->result;
}

int16_t HeadStartDecoder::play() {
    const auto made = take(Kind::Play);
    return made ? int16_t(made->result) : library_.play();
}

// Calls never made ahead: whatever still waits is undone first.
void HeadStartDecoder::free() {
    undoAhead();
    library_.free();
}

void HeadStartDecoder::close() {
    undoAhead();
    library_.close();
}

int16_t HeadStartDecoder::stop() {
    undoAhead();
    return library_.stop();
}

int16_t HeadStartDecoder::pause() {
    undoAhead();
    return library_.pause();
}

int16_t HeadStartDecoder::restart() {
    undoAhead();
    return library_.restart();
}

void HeadStartDecoder::seek(int32_t pos) {
    undoAhead();
    library_.seek(pos);
}

void HeadStartDecoder::setVolume(int32_t left, int32_t right) {
    undoAhead();
    library_.setVolume(left, right);
}

void HeadStartDecoder::getSpectrum(int32_t* specA, int32_t* specB) {
    undoAhead();
    library_.getSpectrum(specA, specB);
}

int32_t HeadStartDecoder::getVersion() {
    undoAhead();
    return library_.getVersion();
}

int32_t HeadStartDecoder::getTiming(int64_t* heardFrame, int64_t* lengthFrames, int32_t* rate) {
    return library_.getTiming(heardFrame, lengthFrames, rate);
}

int16_t HeadStartDecoder::setPlaybackOptions(int32_t flags) {
    return library_.setPlaybackOptions(flags);
}

int32_t HeadStartDecoder::getOpenFailure(char* text, int32_t size) {
    return library_.getOpenFailure(text, size);
}
