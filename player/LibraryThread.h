// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "LibraryCalls.h"

#include <QObject>
#include <QThread>
#include <atomic>

// The library called from a thread of its own, so that an open reading a cold file or a sound
// server that never answers holds up only the calls queued behind it, never the window. Jobs run
// there one at a time in the order posted; their results come back to the thread that created
// this object, through its event loop, in the same order.
class LibraryThread : public QObject, public LibraryCalls {
  public:
    explicit LibraryThread(Decoder& library, QObject* parent = nullptr);
    // Finishes first: a result is never applied once this is gone. After a finishWith that
    // gave up, it waits for the call still running: its job may use what its poster owns.
    ~LibraryThread() override;

    void post(Job job, Done done) override;
    void runNow(const Job& job) override;
    void finish() override;
    bool finishWith(const Job& last, std::chrono::milliseconds limit) override;

  private:
    Decoder& library_;
    QThread thread_;
    // Lives on thread_: what is queued to it runs there, in order.
    QObject worker_;
    bool finished_ = false;
    // Set by finishWith: jobs still queued are skipped on the library's thread.
    std::atomic<bool> dropping_ = false;
};
