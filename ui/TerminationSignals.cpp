// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "TerminationSignals.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int wakeFds[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Closing takes at most 2 s even with a library call that never returns; past this the event
// loop itself is held (a call at start, before it runs), and the signal ends the program as if
// it had not been caught.
constexpr unsigned kGraceSeconds = 3;
volatile sig_atomic_t received = 0;

void onGraceOver(int) {
    ::signal(received, SIG_DFL);
    ::raise(received);
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void()> handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, wakeFds) != 0)
        return;
    notifier_ = new QSocketNotifier(wakeFds[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        if (::read(wakeFds[1], &byte, 1) == 1)
            handler_();
    });

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    struct sigaction grace = {};
    grace.sa_handler = onGraceOver;
    sigemptyset(&grace.sa_mask);
    ::sigaction(SIGALRM, &grace, nullptr);
}

TerminationSignals::~TerminationSignals() {
    ::alarm(0);
    for (int signal : kSignals)
        ::signal(signal, SIG_DFL);
    ::signal(SIGALRM, SIG_DFL);
    received = 0;
    if (wakeFds[0] >= 0) {
        ::close(wakeFds[0]);
        ::close(wakeFds[1]);
        wakeFds[0] = wakeFds[1] = -1;
    }
}

// Only async-signal-safe work here: the event loop does the rest.
void TerminationSignals::onSignal(int signal) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFds[0], &byte, 1);
    if (!received) {
        received = signal;
        ::alarm(kGraceSeconds);
    }
}
