// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "LibraryThread.h"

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
    if (finished_)
        return;
    finished_ = true;
    // Queued behind every job posted so far: once it has run, they all have.
    QMetaObject::invokeMethod(
        &worker_, [] {}, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}
