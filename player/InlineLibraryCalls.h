// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "LibraryCalls.h"

// The library called on the caller's own thread, each result applied at once: for tools and
// tests that drive the player step by step.
class InlineLibraryCalls : public LibraryCalls {
  public:
    explicit InlineLibraryCalls(Decoder& library) : library_(library) {}

    void post(Job job, Done done) override;
    void runNow(const Job& job) override;
    void finish() override { finished_ = true; }
    // Nothing waits here, so last always runs.
    bool finishWith(const Job& last, std::chrono::milliseconds limit) override;

  private:
    Decoder& library_;
    bool finished_ = false;
};
