// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileDropTarget.h"

#include "OpenableFiles.h"
#include "TrackQueue.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <sys/stat.h>

FileDropTarget::FileDropTarget(QWidget* window, Handler handler)
    : QObject(window), handler_(std::move(handler)) {
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

QList<QByteArray> FileDropTarget::droppedFiles(const QMimeData* data) {
    QList<QByteArray> taken;
    for (const QByteArray& path : TrackQueue::droppedPaths(data)) {
        struct stat status {};
        if (::stat(path.constData(), &status) != 0)
            continue;
        if (S_ISDIR(status.st_mode) ||
            (S_ISREG(status.st_mode) && OpenableFiles::hasOpenableName(QFile::decodeName(path))))
            taken.append(path);
    }
    return taken;
}

bool FileDropTarget::acceptAsCopy(QDropEvent& event) {
    // While a dialog holds the window (the open dialog, About, a message) nothing is opened
    // behind its back.
    if (QApplication::activeModalWidget() || droppedFiles(event.mimeData()).isEmpty()) {
        event.ignore();
        return false;
    }
    // A link is the next best thing for a source that offers no copy; a move never.
    if (event.possibleActions() & Qt::CopyAction)
        event.setDropAction(Qt::CopyAction);
    else if (event.possibleActions() & Qt::LinkAction)
        event.setDropAction(Qt::LinkAction);
    else {
        event.ignore();
        return false;
    }
    event.accept();
    return true;
}

bool FileDropTarget::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
        acceptAsCopy(*static_cast<QDropEvent*>(event));
        return true;
    case QEvent::Drop: {
        auto& drop = *static_cast<QDropEvent*>(event);
        if (acceptAsCopy(drop)) {
            // The source waits for the drop to finish: open the file after it has.
            QMetaObject::invokeMethod(
                this, [this, paths = droppedFiles(drop.mimeData())] { handler_(paths); },
                Qt::QueuedConnection);
        }
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}
