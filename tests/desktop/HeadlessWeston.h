// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A private headless Weston for tests: its own runtime folder and socket, no user
// configuration, and its debug interface on so weston-debug can dump the scene graph.
#pragma once

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <chrono>
#include <csignal>
#include <sys/prctl.h>

class HeadlessWeston {
  public:
    // The same name is passed to weston's --socket, looked for in runtimeDir_ by
    // waitUntilListening, and given as WAYLAND_DISPLAY to weston-debug.
    static inline const QString socketName = QStringLiteral("zemplay-test");

    explicit HeadlessWeston(const QString& runtimeDir) : runtimeDir_(runtimeDir) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtimeDir);
        // Dropping both display variables keeps the server from inheriting the desktop that the
        // tests run in.
        env.remove("WAYLAND_DISPLAY");
        env.remove("DISPLAY");
        weston_.setProcessEnvironment(env);
        weston_.setStandardOutputFile(log());
        // Standard output truncates the log and standard error appends to it, so both streams end
        // up in one file.
        weston_.setStandardErrorFile(log(), QIODevice::Append);
        dieWithTest(weston_);
        weston_.start(QStringLiteral("weston"),
                      {"--backend=headless-backend.so", "--socket=" + socketName, "--idle-time=0",
                       "--no-config", "--debug"});
        // This only waits for the process to start; the socket may not exist yet, which is what
        // waitUntilListening waits for.
        weston_.waitForStarted();
    }
    ~HeadlessWeston() {
        // On Unix, terminate sends SIGTERM; after 5 s the process is killed instead, and the last
        // wait reaps it.
        weston_.terminate();
        if (!weston_.waitForFinished(5000))
            weston_.kill();
        weston_.waitForFinished(1000);
    }
    HeadlessWeston(const HeadlessWeston&) = delete;
    HeadlessWeston& operator=(const HeadlessWeston&) = delete;

    QString log() const { return runtimeDir_ + "/weston.log"; }
    QString logText() const {
        QFile file(log());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    bool waitUntilListening() {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The loop polls for the socket file in 20 ms steps. Each step doubles as a wait for
        // weston to exit, which returns false at once instead of waiting out the 20 s.
        while (!QFileInfo::exists(runtimeDir_ + "/" + socketName) &&
               std::chrono::steady_clock::now() < limit)
            if (weston_.waitForFinished(20))
                return false;
        // Both are checked again because the loop may have ended at the time limit, or the socket
        // file may outlast a server that has since died.
        return QFileInfo::exists(runtimeDir_ + "/" + socketName) &&
               weston_.state() == QProcess::Running;
    }

    QString sceneGraph() const {
        QProcess dump;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtimeDir_);
        env.insert("WAYLAND_DISPLAY", socketName);
        dump.setProcessEnvironment(env);
        dieWithTest(dump);
        dump.start(QStringLiteral("weston-debug"), {"scene-graph"});
        // On a hang the dump is killed, and whatever it printed so far is returned, possibly
        // nothing.
        if (!dump.waitForFinished(5000)) {
            dump.kill();
            dump.waitForFinished(1000);
        }
        return QString::fromUtf8(dump.readAllStandardOutput());
    }

  private:
    // Should the test die, nothing started here may outlive it holding ctest's pipes open.
    static void dieWithTest(QProcess& process) {
        // The modifier runs in the child between fork and exec, so the kernel sends SIGKILL to the
        // child when its parent dies.
        process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    }

    QString runtimeDir_;
    QProcess weston_;
};
