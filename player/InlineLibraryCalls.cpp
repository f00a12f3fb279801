// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "InlineLibraryCalls.h"

// Job and done run at once on this thread; after finishing, nothing runs.
void InlineLibraryCalls::post(Job job, Done done) {
    if (finished_)
        return;
    job(library_);
    if (done)
        done();
}

void InlineLibraryCalls::runNow(const Job& job) {
    if (!finished_)
        job(library_);
}

// last runs here, so limit goes unused. Once finished, last is skipped, but true is still
// returned.
bool InlineLibraryCalls::finishWith(const Job& last, std::chrono::milliseconds) {
    if (!finished_)
        last(library_);
    finished_ = true;
    return true;
}
