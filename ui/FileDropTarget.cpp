#include "FileDropTarget.h"

#include "OpenableFiles.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

FileDropTarget::FileDropTarget(QWidget* window, Handler handler)
    : QObject(window), handler_(std::move(handler)) {
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

QString FileDropTarget::droppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return {};
    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return {};
    const QString path = urls.first().toLocalFile();
    return OpenableFiles::hasOpenableName(path) && QFileInfo(path).isFile() ? path : QString();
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
