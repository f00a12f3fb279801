// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "MediaControls.h"

#include "MainWindow.h"
#include "MprisService.h"

// The window is the connections' context, so they are dropped when it is destroyed, and the
// captured reference is never used after that.
void connectMediaControls(MprisService& mpris, MainWindow& window) {
    QObject::connect(&mpris, &MprisService::raiseRequested, &window, [&window] {
        window.show();
        // Clearing only the minimized bit keeps a maximized or full-screen state, so the window
        // comes back as it was before.
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.raise();
        window.activateWindow();
    });
    QObject::connect(&mpris, &MprisService::quitRequested, &window, &MainWindow::close);
    QObject::connect(&mpris, &MprisService::openRequested, &window, &MainWindow::openPickedFile);
    QObject::connect(&mpris, &MprisService::openSeveralRequested, &window,
                     [&window](const QList<QByteArray>& paths, bool enqueue) {
                         // The flag chooses between adding to the end of the queue and replacing
                         // it.
                         if (enqueue)
                             window.enqueuePickedFiles(paths);
                         else
                             window.openPickedFiles(paths);
                     });
}
