// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "LibraryThread.h"

#include <QSemaphore>
#include <memory>
#include <utility>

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
    QMetaObject::invokeMethod(
        &worker_,
        [this, job = std::move(job), done = std::move(done)] {
            if (dropping_.load())
                return;
            job(library_);
            if (!done)
                return;
            // Queued to this object, which lives on the poster's thread; dropped with it.
            QMetaObject::invokeMethod(
                this,
                [this, done] {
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
    QMetaObject::invokeMethod(
        &worker_, [this, &job] { job(library_); }, Qt::BlockingQueuedConnection);
}

void LibraryThread::finish() {
    if (finished_) {
        // After finishWith: its last job ends the thread, whenever the library lets it.
        thread_.wait();
        return;
    }
    finished_ = true;
    // Queued behind every job posted so far: once it has run, they all have.
    QMetaObject::invokeMethod(
        &worker_, [] {}, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

bool LibraryThread::finishWith(const Job& last, std::chrono::milliseconds limit) {
    if (finished_)
        return true;
    finished_ = true;
    dropping_.store(true);
    // Shared with the library's thread, which may outlive this wait.
    auto ran = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        &worker_,
        [this, last, ran] {
            last(library_);
            ran->release();
            thread_.quit();
        },
        Qt::QueuedConnection);
    if (!ran->tryAcquire(1, int(limit.count())))
        return false;
    thread_.wait();
    return true;
}
