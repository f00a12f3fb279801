// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Decoder.h"

#include <chrono>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

// Where the player's library calls are made. Each job is a handler's calls, run with the library
// after every job posted before it; its result is then applied on the poster's thread, after
// every result posted before it. The library therefore sees the calls in the order the user made
// the commands, and the player shows the results in the same order, however long a call takes.
class LibraryCalls {
  public:
    using Job = std::function<void(Decoder&)>;
    using Done = std::function<void()>;

    virtual ~LibraryCalls() = default;

    // done (if any) runs on the poster's thread once job has run; never after finish().
    virtual void post(Job job, Done done) = 0;
    // Runs job and returns once it has run. Only where no result is waiting to be applied: the
    // start and the end of a run.
    virtual void runNow(const Job& job) = 0;
    // Waits for every job posted so far and ends: nothing runs or is applied afterwards.
    virtual void finish() = 0;
    // Ends at once: jobs not yet started are dropped, and last runs as soon as the job running
    // now has returned. Waits for it at most limit; false when it had not run by then (a call
    // that does not return holds it). Nothing is applied afterwards.
    virtual bool finishWith(const Job& last, std::chrono::milliseconds limit) = 0;

    // A job returning a value, handed to apply on the poster's thread.
    template <class Calls, class Apply> void call(Calls calls, Apply apply) {
        using Result = std::invoke_result_t<Calls&, Decoder&>;
        auto result = std::make_shared<Result>();
        post([result, calls](Decoder& library) mutable { *result = calls(library); },
             [result, apply]() mutable { apply(*result); });
    }
};
