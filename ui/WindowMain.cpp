// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChevronStyle.h"
#include "Decoder.h"
#include "MainWindow.h"
#include "MediaControls.h"
#include "MprisService.h"
#include "RunningPlayer.h"
#include "TerminationSignals.h"
#include "WindowEntry.h"

#include <QApplication>
#include <QDBusConnection>
#include <QStyle>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Qt ends the process when it finds no display; say why, and end with the usual failure.
void endOnFatal(QtMsgType type, const QMessageLogContext&, const QString& message) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "zemplay: cannot show the window\n");
        std::_Exit(EXIT_FAILURE);
    }
}

} // namespace

// The window's side of the program, loaded by the launcher once the library has had its head
// start.
extern "C" __attribute__((visibility("default"))) int
zemplay_window_main(const WindowStart* start) {
    if (!start || start->version != kWindowEntryVersion) {
        std::fprintf(stderr, "zemplay: %s does not match the program (version %d, expected %d)\n",
                     kWindowModule, start ? start->version : 0, kWindowEntryVersion);
        return EXIT_FAILURE;
    }
    // The window is small: plain image uploads beat shared memory, which makes every repaint of
    // the dancer's box wait for the X server to release the previous one.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");

    // The command line names files, verbatim: Qt takes none of its own options from it.
    int qtArgc = 1;
    char* qtArgv[] = {start->argv[0], nullptr};
    const QtMessageHandler qtHandler = qInstallMessageHandler(endOnFatal);
    QApplication app(qtArgc, qtArgv);
    qInstallMessageHandler(qtHandler);
    QApplication::setApplicationName(QStringLiteral("zemplay"));
    QApplication::setDesktopFileName(QStringLiteral("zemplay"));
    QApplication::setStyle(new ChevronStyle(QApplication::style()->name()));

    MainWindow window(*start->decoder, Player::CallsOn::OwnThread);
    // Ending at once: nothing of the window's may run after the library is released.
    QObject::connect(&window, &MainWindow::finished, [](int exitCode) { std::_Exit(exitCode); });
    // The desktop's media controls, there from the first track on; the player works the same
    // without them.
    MprisService mpris(window.player());
    connectMediaControls(mpris, window);
    const MprisService::Publication published = mpris.publish(QDBusConnection::sessionBus());
    std::vector<std::string> names;
    QList<QByteArray> queue;
    for (int i = 0; i < start->nameCount; ++i) {
        names.emplace_back(start->names[i]);
        queue.append(QByteArray(start->names[i]));
    }
    const auto handOver = [&] {
        return names.empty() ? handOverToRunningPlayer(start->commandLine)
                             : handOverToRunningPlayer(names, start->enqueue);
    };
    if (published.outcome == MprisService::Publication::Outcome::NameTaken &&
        handOver().outcome == HandOver::Outcome::HandedOver) {
        // Started at the same moment as another player, which took the name first: that one
        // plays the file, and this one ends before it shows, with nothing of its own to save.
        std::_Exit(EXIT_SUCCESS);
    }
    if (published.outcome != MprisService::Publication::Outcome::Published)
        std::fprintf(stderr, "zemplay: media controls are off: %s\n",
                     qPrintable(published.problem));
    // Bytes as given: a name that is not UTF-8 still plays.
    if (!(queue.isEmpty() ? window.start(QByteArray(start->commandLine)) : window.start(queue)))
        return EXIT_FAILURE;

    // Log-out, shut-down and Ctrl+C close the window as its close box does.
    TerminationSignals termination([&window] { window.close(); });

    window.show();
    return app.exec();
}
