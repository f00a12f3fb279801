// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The real program under a headless Weston: it connects as a Wayland client, the compositor
// maps its window on the output (a top-level under the application id the desktop entry is
// named after), and the file named on its command line is heard through SDL's disk
// driver. Only what the compositor and the sound output see is checked.
#include "HeadlessWeston.h"

#include "ProgramRun.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>

#include <gtest/gtest.h>
#include <sndfile.h>
#include <vector>

namespace {

// The scene graph lists every mapped view as a "View" line naming its role, client PID, title
// and application id, followed by indented lines that say, among others, which outputs show
// it. (Whether it still holds a buffer depends on the renderer: headless releases them.)
bool showsWindowOf(const QString& sceneGraph, qint64 pid, const QString& appId) {
    const QStringList lines = sceneGraph.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString view = lines[i].trimmed();
        if (!view.startsWith("View ") || !view.contains("role xdg_toplevel") ||
            !view.contains(QStringLiteral("PID %1,").arg(pid)) ||
            !view.contains(" of " + appId + ","))
            continue;
        for (qsizetype j = i + 1; j < lines.size(); ++j) {
            const QString detail = lines[j].trimmed();
            if (detail.isEmpty() || detail.startsWith("View ") || detail.startsWith("Layer "))
                break;
            if (detail.startsWith("outputs:") && detail.contains("(headless)"))
                return true;
        }
    }
    return false;
}

TEST(Wayland, WindowShowsUnderWestonAndTheFilePlays) {
    ASSERT_FALSE(QStandardPaths::findExecutable("weston").isEmpty())
        << "weston is missing: scripts/dev build installs it";
    const QString track = QStringLiteral(ZEMPLAY_FIXTURE_DIR "/sine_s16_stereo.wav");
    const std::vector<int16_t> expected = reference(track);
    ASSERT_FALSE(expected.empty());

    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString runtimeDir = work.filePath("runtime");
    // Owner-only, as a runtime folder must be.
    ASSERT_TRUE(QDir().mkdir(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    HeadlessWeston weston(runtimeDir);
    ASSERT_TRUE(weston.waitUntilListening()) << weston.logText().toStdString();

    ProgramRun run(QProcess::ForwardedChannels);
    const QString& output = run.output;
    QProcess& program = run.program;
    run.env.insert("QT_QPA_PLATFORM", "wayland");
    run.env.insert("WAYLAND_DISPLAY", HeadlessWeston::socketName);
    run.env.insert("XDG_RUNTIME_DIR", runtimeDir);
    run.env.remove("DISPLAY");
    // No session bus: a player already running on the developer's desktop must not be reached.
    run.env.remove("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_TRUE(run.start({track}));

    // The track is 2 s; the limits only keep a broken build from hanging.
    bool shown = false;
    const auto showLimit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!shown && std::chrono::steady_clock::now() < showLimit &&
           program.state() == QProcess::Running) {
        shown = showsWindowOf(weston.sceneGraph(), program.processId(), "zemplay");
        if (!shown)
            program.waitForFinished(100); // sleeps, and notices an early end
    }
    ASSERT_EQ(program.state(), QProcess::Running) << "the program ended; weston's log:\n"
                                                  << weston.logText().toStdString();
    ASSERT_TRUE(shown) << weston.sceneGraph().toStdString();

    ASSERT_TRUE(run.hear(expected.size()));
    // Still shown after the track: the window stays up at the end.
    const QString afterTrack = weston.sceneGraph();
    EXPECT_TRUE(showsWindowOf(afterTrack, program.processId(), "zemplay"))
        << afterTrack.toStdString();

    EXPECT_TRUE(run.endBySignal());

    const std::vector<int16_t> heard = heardFrom(output);
    ASSERT_GE(heard.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(heard[i], expected[i]) << "sample " << i;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
