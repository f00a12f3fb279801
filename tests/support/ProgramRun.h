// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One start of the real program, as every end-to-end test makes it: offscreen, its sound
// written by SDL's disk driver to `output`, its settings in a folder of its own, ended with
// the test. Change `env` or the QProcess before start(). Link sndfile and QtCore.

#include "HeardAudio.h"

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <functional>

class ProgramRun {
  public:
    QTemporaryDir work;
    QString output = work.filePath("heard.raw");
    QProcessEnvironment env = programEnvironment(output, work.filePath("config"));
    QProcess program;

    // Its stderr kept apart, to read with errors(), or passed on to the test's own.
    explicit ProgramRun(QProcess::ProcessChannelMode channels = QProcess::SeparateChannels) {
        program.setProcessChannelMode(channels);
        endWithTest(program);
    }
    ~ProgramRun() {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // In `folder` (else the test's own); `executable` may be a shell that starts the program.
    bool start(const QStringList& arguments, const QString& folder = QString(),
               const QString& executable = QStringLiteral(ZEMPLAY_PROGRAM)) {
        program.setProcessEnvironment(env);
        if (!folder.isEmpty())
            program.setWorkingDirectory(folder);
        program.start(executable, arguments);
        return program.waitForStarted();
    }

    // With no event loop here, the process's end is noticed only when asked.
    bool running() { return !program.waitForFinished(0) && program.state() == QProcess::Running; }

    bool ended(int ms = 15000) {
        return program.waitForFinished(ms) || program.state() == QProcess::NotRunning;
    }

    // Waits, while it runs, until done() holds or the limit (only against a broken build) passes.
    bool waitWhileRunning(const std::function<bool()>& done,
                          std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (!running())
                return done();
            if (std::chrono::steady_clock::now() > end)
                return false;
            program.waitForFinished(20); // sleeps, and notices an early end
        }
        return true;
    }

    // Until `samples` have been heard, from the first sound on.
    bool hear(size_t samples) {
        return waitWhileRunning([&] { return heardFrom(output).size() >= samples; });
    }

    // What it has said on stderr so far (with separate channels).
    QString errors() {
        if (program.state() == QProcess::Running)
            program.waitForReadyRead(20);
        said_ += program.readAllStandardError();
        return QString::fromUtf8(said_);
    }
    // Until its stderr holds text.
    bool says(const QString& text, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        return waitWhileRunning([&] { return errors().contains(text); }, limit);
    }
    QString out() { return QString::fromUtf8(program.readAllStandardOutput()); }

    // As at log-out: it must end by itself, normally and with status 0.
    bool endBySignal(int signal = SIGTERM) {
        ::kill(pid_t(program.processId()), signal);
        return program.waitForFinished(10000) && program.exitStatus() == QProcess::NormalExit &&
               program.exitCode() == 0;
    }

    QString configFile() const { return work.filePath("config/zemplay/zemplay.conf"); }
    void saveFolder(const QString& folder) const {
        QSettings store(configFile(), QSettings::IniFormat);
        store.setValue("Setting/Directory", folder);
    }
    QString savedFolder() const {
        const QSettings saved(configFile(), QSettings::IniFormat);
        return QDir(saved.value("Setting/Directory").toString()).canonicalPath();
    }

  private:
    QByteArray said_;
};
