// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "LibraryThread.h"

#include <memory>
#include <semaphore>
#include <utility>

// Qt's event queue and QThread::wait order everything handed between the two threads here, but
// Qt is not built for the thread sanitizer, which cannot see that order by itself. In such a
// build, each hand-over says so: what one side did before handing over happened before what
// the other side does once it has taken over.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace {

// One for all threads: taking over must not read anything handed over before it.
[[maybe_unused]] char channel;

void handOver() {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(&channel);
#endif
}

void takeOver() {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(&channel);
#endif
}

} // namespace

LibraryThread::LibraryThread(Decoder& library, QObject* parent)
    : QObject(parent), library_(library) {
    thread_.setObjectName(QStringLiteral("library"));
    worker_.moveToThread(&thread_);
    thread_.start();
}

LibraryThread::~LibraryThread() {
    finish();
}

void LibraryThread::post(Job job, Done done) {
    if (finished_)
        return;
    handOver();
    QMetaObject::invokeMethod(
        &worker_,
        [this, job = std::move(job), done = std::move(done)]() mutable {
            takeOver();
            if (dropping_.load())
                return;
            job(library_);
            handOver();
            if (!done)
                return;
            // Queued to this object, which lives on the poster's thread; dropped with it.
            QMetaObject::invokeMethod(
                this,
                [this, done = std::move(done)] {
                    takeOver();
                    if (!finished_)
                        done();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void LibraryThread::runNow(const Job& job) {
    if (finished_)
        return;
    // Waited for here rather than by Qt's blocking call, which frees the call on this thread
    // while the library's may still be leaving it.
    auto ran = std::make_shared<std::binary_semaphore>(0);
    handOver();
    QMetaObject::invokeMethod(
        &worker_,
        [this, &job, ran] {
            takeOver();
            job(library_);
            handOver();
            ran->release();
        },
        Qt::QueuedConnection);
    ran->acquire();
    takeOver();
}

void LibraryThread::finish() {
    if (finished_) {
        // After finishWith: its last job ends the thread, whenever the library lets it.
        thread_.wait();
        takeOver();
        return;
    }
    finished_ = true;
    // Queued behind every job posted so far: once it has run, they all have, and the thread
    // ends.
    QMetaObject::invokeMethod(
        &worker_, [this] { thread_.quit(); }, Qt::QueuedConnection);
    thread_.wait();
    takeOver();
}

bool LibraryThread::finishWith(const Job& last, std::chrono::milliseconds limit) {
    if (finished_)
        return true;
    finished_ = true;
    dropping_.store(true);
    // Shared with the library's thread, which may outlive this wait.
    auto ran = std::make_shared<std::binary_semaphore>(0);
    handOver();
    QMetaObject::invokeMethod(
        &worker_,
        [this, last, ran] {
            takeOver();
            last(library_);
            handOver();
            ran->release();
            thread_.quit();
        },
        Qt::QueuedConnection);
    if (!ran->try_acquire_for(limit))
        return false;
    thread_.wait();
    takeOver();
    return true;
}
