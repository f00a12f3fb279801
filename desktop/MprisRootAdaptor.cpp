// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "MprisRootAdaptor.h"

#include "OpenableFiles.h"

// Parented to service, so Qt deletes the adaptor with it.
MprisRootAdaptor::MprisRootAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

QString MprisRootAdaptor::identity() const {
    return QStringLiteral("zemplay");
}

QString MprisRootAdaptor::desktopEntry() const {
    return QStringLiteral("zemplay");
}

// The same list as OpenableFiles gives, so clients offer only what OpenUri can accept.
QStringList MprisRootAdaptor::supportedUriSchemes() const {
    return OpenableFiles::uriSchemes();
}

QStringList MprisRootAdaptor::supportedMimeTypes() const {
    return OpenableFiles::mimeTypes();
}

void MprisRootAdaptor::Raise() {
    service_->raise();
}

// The service delays quitting until the reply to this call has left.
void MprisRootAdaptor::Quit() {
    service_->quit();
}
