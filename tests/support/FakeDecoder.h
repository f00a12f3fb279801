// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// FakeDecoder: a scripted stand-in for the decoder library, for window tests.
//
// Recording
//   calls            every call in order: Call{name, args, text, result}. Names are the method
//                    names of Decoder ("getState", "play", "seek", ...). args holds the 32-bit
//                    arguments passed by value (seek: {pos}; setVolume: {left, right};
//                    setFftWindow: {kind}; setPlaybackOptions: {flags}); text holds open()'s
//                    path as received.
//   trace()          the calls as one string, e.g. "getState play" or "getState seek(35)";
//                    calls with args show them in brackets, open shows its path.
//   trace(name...)   the same, filtered to the given names.
//   count(name)      how many calls of that name.
//   clear()          forget the recorded calls (scripts and state stay).
//   recordIn         the TrackInfo8 that the last open() received, before the fake touched it.
//
// Results
//   result(name, r)  the result every later call of that name returns (default 1 for the six
//                    flag calls init/open/play/stop/pause/restart; 0 counts as failure).
//   script(name, {r1, r2, ...})  one-shot results used first, in order, before result().
//   state, position  what getState returns and writes while its queue is empty.
//   states           queue of {state, position} pairs; each getState pops one and returns it
//                    without changing state/position.
//   followCalls      (default true) a successful call moves state the way the library does:
//                    open -> 0 at position 0, close -> 0, play -> 1 at position 0, stop -> 0,
//                    pause -> 2, restart -> 1, seek -> position (while state > 0).
//   volume           what getVolume writes to both pointers; setVolume stores its left value.
//   version          what getVersion returns.
//   timingRate       the rate getTiming counts frames in (default 1000: frames are milliseconds).
//   heardFrame       what getTiming reports as heard while the state is not 0; while negative
//                    (the default), `position` seconds at timingRate.
//   lengthFrames     getTiming's exact length; while negative, the Length the last open put in
//                    the record, in seconds at timingRate.
//   specA, specB     what getSpectrum copies out.
//   openFailure      what getOpenFailure reports (cut to the buffer as the library cuts it);
//                    that query changes nothing and is not recorded.
//
// open()
//   openTitle        bytes copied into Title on a successful open (at most 128; with 128 bytes
//                    no NUL is left); openLength goes into Length. The record is zeroed first.
//   openPathBack     if set, written back into the path buffer (cut to the received length).
//   openFill         if set, replaces the above: called with the buffer and record on every
//                    open, successful or not.
//
// Hook
//   beforeCall       called for every call after it is recorded and before its result is
//                    chosen, so it may change state, scripts or the window (post events, ...).

#include "Decoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

class FakeDecoder : public Decoder {
  public:
    struct Call {
        std::string name;
        std::vector<int32_t> args;
        std::string text;
        int32_t result = 0;
    };

    std::vector<Call> calls;
    TrackInfo8 recordIn{};

    int32_t state = 0;
    int32_t position = 0;
    std::deque<std::pair<int32_t, int32_t>> states;
    bool followCalls = true;
    int32_t volume = 100;
    int32_t version = 230;
    int32_t timingRate = 1000;
    int64_t heardFrame = -1;
    int64_t lengthFrames = -1;
    std::array<int32_t, VBMP3_SPECTRUM_VALUES> specA{};
    std::array<int32_t, VBMP3_SPECTRUM_VALUES> specB{};
    std::string openFailure;

    std::string openTitle;
    int32_t openLength = 0;
    std::optional<std::string> openPathBack;
    std::function<void(char* path, TrackInfo8* info)> openFill;

    std::function<void(const Call&)> beforeCall;

    void result(const std::string& name, int32_t r) { results_[name] = r; }
    void script(const std::string& name, std::initializer_list<int32_t> rs) {
        auto& q = scripted_[name];
        q.insert(q.end(), rs.begin(), rs.end());
    }
    void clear() { calls.clear(); }

    int count(const std::string& name) const {
        return int(std::count_if(calls.begin(), calls.end(),
                                 [&](const Call& c) { return c.name == name; }));
    }

    std::string trace(std::initializer_list<std::string> only = {}) const {
        std::string out;
        for (const Call& c : calls) {
            if (only.size() && std::find(only.begin(), only.end(), c.name) == only.end())
                continue;
            if (!out.empty())
                out += ' ';
            out += c.name;
            if (c.name == "open") {
                out += "(" + c.text + ")";
            } else if (!c.args.empty()) {
                out += '(';
                for (size_t i = 0; i < c.args.size(); ++i)
                    out += (i ? "," : "") + std::to_string(c.args[i]);
                out += ')';
            }
        }
        return out;
    }

    int16_t init() override { return int16_t(flag(record("init"))); }
    void free() override { record("free"); }

    int16_t open(char* path, TrackInfo8* info) override {
        recordIn = *info;
        size_t index = record("open", {}, path);
        int32_t r = flag(index);
        if (openFill) {
            openFill(path, info);
        } else if (r != 0) {
            *info = TrackInfo8{};
            std::memcpy(info->title, openTitle.data(), std::min<size_t>(openTitle.size(), 128));
            info->length = openLength;
        }
        if (openPathBack && !openFill) {
            size_t room = std::strlen(path);
            size_t n = std::min(room, openPathBack->size());
            std::memcpy(path, openPathBack->data(), n);
            path[n] = '\0';
        }
        if (r != 0 && followCalls) {
            state = 0;
            position = 0;
        }
        recordLength_ = info->length;
        return int16_t(r);
    }

    void close() override {
        record("close");
        if (followCalls)
            state = 0;
    }
    int16_t play() override { return move(flag(record("play")), 1, true); }
    int16_t stop() override { return move(flag(record("stop")), 0, false); }
    int16_t pause() override { return move(flag(record("pause")), 2, false); }
    int16_t restart() override { return move(flag(record("restart")), 1, false); }

    int32_t getState(int32_t* pos) override {
        size_t index = record("getState");
        int32_t s = state;
        int32_t p = position;
        if (!states.empty()) {
            std::tie(s, p) = states.front();
            states.pop_front();
        }
        *pos = p;
        calls[index].result = s;
        return s;
    }

    void seek(int32_t pos) override {
        record("seek", {pos});
        if (followCalls && state > 0)
            position = pos;
    }
    void setVolume(int32_t left, int32_t right) override {
        record("setVolume", {left, right});
        volume = left;
    }
    void getVolume(int32_t* left, int32_t* right) override {
        record("getVolume");
        *left = volume;
        *right = volume;
    }
    void getSpectrum(int32_t* a, int32_t* b) override {
        record("getSpectrum");
        std::copy(specA.begin(), specA.end(), a);
        std::copy(specB.begin(), specB.end(), b);
    }
    void setFftWindow(int32_t kind) override { record("setFftWindow", {kind}); }
    int32_t getVersion() override {
        size_t index = record("getVersion");
        calls[index].result = version;
        return version;
    }

    int32_t getTiming(int64_t* heard, int64_t* length, int32_t* rate) override {
        size_t index = record("getTiming");
        if (heard)
            *heard = state == 0 ? 0 : heardFrame >= 0 ? heardFrame : int64_t(position) * timingRate;
        if (length)
            *length = lengthFrames >= 0 ? lengthFrames : int64_t(recordLength_) * timingRate;
        if (rate)
            *rate = timingRate;
        calls[index].result = state;
        return state;
    }

    // Result 1 unless scripted (0: a library without the call).
    int16_t setPlaybackOptions(int32_t flags) override {
        return int16_t(flag(record("setPlaybackOptions", {flags})));
    }

    int32_t getOpenFailure(char* text, int32_t size) override {
        if (text && size > 0) {
            const size_t copied = std::min(openFailure.size(), size_t(size) - 1);
            std::memcpy(text, openFailure.data(), copied);
            text[copied] = '\0';
        }
        return int32_t(openFailure.size());
    }

  private:
    int32_t recordLength_ = 0;
    std::map<std::string, int32_t> results_;
    std::map<std::string, std::deque<int32_t>> scripted_;

    size_t record(const std::string& name, std::vector<int32_t> args = {},
                  const std::string& text = {}) {
        calls.push_back(Call{name, std::move(args), text, 0});
        size_t index = calls.size() - 1;
        if (beforeCall) {
            Call copy = calls[index]; // the hook may record further calls
            beforeCall(copy);
        }
        return index;
    }

    // Picks the result of a flag call: scripted first, then the standing result, else 1.
    int32_t flag(size_t index) {
        const std::string& name = calls[index].name;
        int32_t r = 1;
        auto q = scripted_.find(name);
        if (q != scripted_.end() && !q->second.empty()) {
            r = q->second.front();
            q->second.pop_front();
        } else if (auto d = results_.find(name); d != results_.end()) {
            r = d->second;
        }
        calls[index].result = r;
        return r;
    }

    int16_t move(int32_t r, int32_t to, bool fromStart) {
        if (r != 0 && followCalls) {
            state = to;
            if (fromStart)
                position = 0;
        }
        return int16_t(r);
    }
};
