// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// MprisFixture: a window over the fake library (WindowFixture) published on the test's private
// session bus, and a second connection that plays the desktop's part: it calls methods, reads
// and writes properties and records every signal the player sends.
//
//   call(method, args...)      on the player interface; the reply (or error)
//   callRoot(method)           on the root interface
//   get(interface, name)       the property's value as it crossed the bus
//   set(interface, name, v)    the reply to Properties.Set
//   changes() / seeks()        PropertiesChanged and Seeked seen so far; forget() clears them
//   sync()                     waits until everything the player sent before now has arrived
//   press(key)                 a key pressed in the shown window

#include "MediaControls.h"
#include "MprisService.h"
#include "WindowFixture.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QObject>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

inline constexpr const char* kRoot = "org.mpris.MediaPlayer2";
inline constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";

class SignalRecorder : public QObject {
    Q_OBJECT

  public:
    std::vector<QDBusMessage> seen;

  public slots:
    void record(const QDBusMessage& message) { seen.push_back(message); }
};

// The D-Bus signature of a value as it arrived: basic types by their Qt type, containers as
// they were marshalled.
inline QString signatureOf(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return value.value<QDBusArgument>().currentSignature();
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return QStringLiteral("v");
    return QString::fromLatin1(QDBusMetaType::typeToSignature(value.metaType()));
}

// An a{sv} as it arrived, each value still as it crossed the bus.
inline QVariantMap mapOf(const QVariant& value) {
    QVariantMap map;
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        value.value<QDBusArgument>() >> map;
    return map;
}

struct MprisFixture : WindowFixture {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnection desktop =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("desktop"));
    SignalRecorder recorder;
    std::unique_ptr<MprisService> mpris;

    MprisFixture() {
        if (!bus.isConnected())
            ADD_FAILURE() << "no session bus: run under dbus-run-session";
        mpris = std::make_unique<MprisService>(player());
        connectMediaControls(*mpris, *w);
        const MprisService::Publication published = mpris->publish(bus);
        EXPECT_EQ(published.outcome, MprisService::Publication::Outcome::Published)
            << published.problem.toStdString();
        desktop.connect(QString(), QLatin1String(MprisService::objectPath),
                        QStringLiteral("org.freedesktop.DBus.Properties"),
                        QStringLiteral("PropertiesChanged"), &recorder, SLOT(record(QDBusMessage)));
        desktop.connect(QString(), QLatin1String(MprisService::objectPath), QLatin1String(kPlayer),
                        QStringLiteral("Seeked"), &recorder, SLOT(record(QDBusMessage)));
        sync();
    }

    ~MprisFixture() {
        mpris.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
    }

    QDBusMessage send(const QString& interface, const QString& method,
                      const QVariantList& arguments = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QLatin1String(MprisService::serviceName), QLatin1String(MprisService::objectPath),
            interface, method);
        message.setArguments(arguments);
        QDBusPendingCall pending = desktop.asyncCall(message, 5000);
        [[maybe_unused]] const bool answered =
            QTest::qWaitFor([&] { return pending.isFinished(); }, 6000);
        return pending.reply();
    }

    QDBusMessage call(const QString& method, const QVariantList& arguments = {}) {
        return send(QLatin1String(kPlayer), method, arguments);
    }
    QDBusMessage callRoot(const QString& method) { return send(QLatin1String(kRoot), method); }

    QVariant get(const char* interface, const char* name) {
        const QDBusMessage reply =
            send(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                 {QLatin1String(interface), QLatin1String(name)});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
            ADD_FAILURE() << "Get " << name << ": " << reply.errorMessage().toStdString();
            return {};
        }
        return reply.arguments().front().value<QDBusVariant>().variant();
    }

    QDBusMessage set(const char* interface, const char* name, const QVariant& value) {
        return send(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                    {QLatin1String(interface), QLatin1String(name),
                     QVariant::fromValue(QDBusVariant(value))});
    }

    // The player's signals leave in order with its replies: after a round trip, all that it
    // sent before has arrived.
    void sync() {
        QCoreApplication::processEvents();
        get(kRoot, "Identity");
        QCoreApplication::processEvents();
    }

    std::vector<QVariantMap> changes() {
        sync();
        std::vector<QVariantMap> found;
        for (const QDBusMessage& m : recorder.seen) {
            if (m.member() == QLatin1String("PropertiesChanged") && m.arguments().size() == 3) {
                EXPECT_EQ(m.signature(), QStringLiteral("sa{sv}as"));
                EXPECT_EQ(m.arguments()[0].toString(), QLatin1String(kPlayer));
                found.push_back(mapOf(m.arguments()[1]));
            }
        }
        return found;
    }

    std::vector<qlonglong> seeks() {
        sync();
        std::vector<qlonglong> found;
        for (const QDBusMessage& m : recorder.seen) {
            if (m.member() == QLatin1String("Seeked")) {
                EXPECT_EQ(m.signature(), QStringLiteral("x"));
                found.push_back(m.arguments().value(0).toLongLong());
            }
        }
        return found;
    }

    // The metadata as soon as it satisfies done: the tags are read off the window's thread and
    // come later than the first read (at most 10 s).
    QVariantMap metadataWhen(const std::function<bool(const QVariantMap&)>& done) {
        QVariantMap metadata = mapOf(get(kPlayer, "Metadata"));
        for (QDeadlineTimer deadline(10000); !done(metadata) && !deadline.hasExpired();) {
            QTest::qWait(10);
            metadata = mapOf(get(kPlayer, "Metadata"));
        }
        return metadata;
    }

    // The announcements seen once the last one satisfies done (at most 10 s).
    std::vector<QVariantMap> changesUntil(const std::function<bool(const QVariantMap&)>& done) {
        std::vector<QVariantMap> seen = changes();
        for (QDeadlineTimer deadline(10000);
             (seen.empty() || !done(seen.back())) && !deadline.hasExpired();) {
            QTest::qWait(10);
            seen = changes();
        }
        return seen;
    }

    void forget() {
        sync();
        recorder.seen.clear();
    }

    // A key pressed in the shown, active window.
    void press(Qt::Key key) {
        if (!w->isVisible())
            showWindow();
        QApplication::setActiveWindow(w.get());
        QTest::keyClick(w->windowHandle(), key);
    }

    // A poll with the library reporting this state and position.
    void tick(int32_t state, int32_t position) {
        fake.state = state;
        fake.position = position;
        player().poll();
    }
};
