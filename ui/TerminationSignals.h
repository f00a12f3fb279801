// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (log-out, shut-down, Ctrl+C in a terminal) into a call of
// a handler on the event loop, so the program can end the way closing its window does. Should
// the event loop not get there within a few seconds, the signal ends the program all the same.
class TerminationSignals : public QObject {
    Q_OBJECT

  public:
    explicit TerminationSignals(std::function<void()> handler, QObject* parent = nullptr);
    ~TerminationSignals() override;

  private:
    static void onSignal(int signal);

    std::function<void()> handler_;
    QSocketNotifier* notifier_ = nullptr;
};
