// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "OpenDialog.h"

#include "OpenableFiles.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

const QString OpenDialog::nameFilter =
    QStringLiteral("All supported types (%1)").arg(OpenableFiles::namePatterns().join(QChar(u' ')));

bool OpenDialog::choose(QWidget* parent) {
    // Qt's dialog keeps its own state in the user's QtProject.conf; the only file this program
    // writes is its own settings file. A place that cannot be created makes that a quiet no-op.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));

    QFileDialog dialog(parent);
    // Qt's own dialog with case-insensitive matching, so SONG.MP3 is offered on every
    // platform; a native dialog would decide that for itself.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(nameFilter);

    if (fileName_.isEmpty()) {
        dialog.setDirectory(startFolder_);
    } else {
        const QFileInfo last(fileName_);
        dialog.setDirectory(last.absolutePath());
        dialog.selectFile(last.fileName());
    }

    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    fileName_ = chosen.first();
    fileNames_ = chosen;
    return true;
}
