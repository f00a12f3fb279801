// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileDropTarget.h"

#include "OpenableFiles.h"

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

QByteArray FileDropTarget::droppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return {};
    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return {};
    // The percent-encoded bytes, not the text: a name that is not UTF-8 stays the file's name.
    const QByteArray path =
        QByteArray::fromPercentEncoding(urls.first().path(QUrl::FullyEncoded).toLatin1());
    struct stat status {};
    const bool openable = !path.contains('\0') && ::stat(path.constData(), &status) == 0 &&
                          S_ISREG(status.st_mode) &&
                          OpenableFiles::hasOpenableName(QFile::decodeName(path));
    return openable ? path : QByteArray();
}

bool FileDropTarget::acceptAsCopy(QDropEvent& event) {
    // While a dialog holds the window (the open dialog, About, a message) nothing is opened
    // behind its back.
    if (QApplication::activeModalWidget() || droppedFile(event.mimeData()).isEmpty()) {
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
                this, [this, path = droppedFile(drop.mimeData())] { handler_(path); },
                Qt::QueuedConnection);
        }
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}
