// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The open dialog: Qt's own file dialog offering the kinds the library plays, one file or
// several. It starts in the
// program's folder (startIn) until a file has been chosen, then offers the last chosen file
// again. The process's working folder is never changed. Tests substitute a scripted one.
class OpenDialog {
  public:
    virtual ~OpenDialog() = default;

    static const QString nameFilter;

    // False when the user cancelled or the dialog failed; the last name is then kept.
    virtual bool choose(QWidget* parent);
    // Where the dialog starts while it has no name to offer.
    void startIn(const QString& folder) { startFolder_ = folder; }
    QString fileName() const { return fileName_; }
    // Every file chosen the last time, the first of them fileName().
    QStringList fileNames() const {
        return fileNames_.isEmpty() ? QStringList{fileName_} : fileNames_;
    }
    // Offers this file the next time, as if it had been chosen here.
    void remember(const QString& fileName) {
        fileName_ = fileName;
        fileNames_.clear();
    }

  protected:
    QString fileName_;
    QStringList fileNames_;
    QString startFolder_;
};
