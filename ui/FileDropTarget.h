// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QDropEvent;
class QMimeData;
class QWidget;

// Lets local files and folders be dropped anywhere on a window: the drag cursor shows whether a
// drop would be taken, and a drop hands them to a handler once the drag has ended. Of several,
// those that can be taken, in their order. Anything else (a file of a kind the open dialog does
// not offer, a web address, text) is left out; a drop of nothing else is refused, and so is any
// drop while a dialog is open. The drop is
// always taken as a copy, so a file manager offering a move never deletes the file.
class FileDropTarget : public QObject {
    Q_OBJECT

  public:
    using Handler = std::function<void(const QList<QByteArray>& paths)>;

    FileDropTarget(QWidget* window, Handler handler);

    // The files and folders a drop of this data would open, names as bytes (they need not be
    // UTF-8); empty when it would be refused.
    static QList<QByteArray> droppedFiles(const QMimeData* data);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Accepts the event as a copy when it carries a file; true when it did.
    static bool acceptAsCopy(QDropEvent& event);

    Handler handler_;
};
