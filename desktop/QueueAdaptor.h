// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MprisService.h"

#include <QDBusAbstractAdaptor>
#include <QStringList>

// io.github.zemplay.Queue: what a second start hands over when it names several files or
// folders, or adds to the queue (--enqueue). file:// URIs, as OpenUri takes them.
class QueueAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.zemplay.Queue")

  public:
    explicit QueueAdaptor(MprisService* service)
        : QDBusAbstractAdaptor(service), service_(service) {}

  public slots:
    // The queue becomes the tracks these hold; the first that opens plays.
    void Open(const QStringList& uris) { service_->openUris(uris, false); }
    // Added to the end of the queue; they play only if nothing is playing.
    void Enqueue(const QStringList& uris) { service_->openUris(uris, true); }

  private:
    MprisService* service_;
};
