#include "MprisRootAdaptor.h"

MprisRootAdaptor::MprisRootAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

QString MprisRootAdaptor::identity() const {
    return QStringLiteral("zemplay");
}

QString MprisRootAdaptor::desktopEntry() const {
    return QStringLiteral("zemplay");
}

QStringList MprisRootAdaptor::supportedUriSchemes() const {
    return {QStringLiteral("file")};
}

// What the library plays: MPEG audio layers I to III, and WAV.
QStringList MprisRootAdaptor::supportedMimeTypes() const {
    return {QStringLiteral("audio/mpeg"), QStringLiteral("audio/mp2"),
            QStringLiteral("audio/x-mp1"), QStringLiteral("audio/x-rmp"),
            QStringLiteral("audio/x-wav")};
}

void MprisRootAdaptor::Raise() {
    service_->raise();
}

void MprisRootAdaptor::Quit() {
    service_->quit();
}
