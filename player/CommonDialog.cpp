#include "CommonDialog.h"
#include "DialogFilter.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

bool CommonDialog::ShowOpen(QWidget* parent) {
    QFileDialog dialog(parent);
    // Qt's own dialog with case-insensitive matching, so SONG.MP3 is offered on every
    // platform; a native dialog would decide that for itself.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);

    const QStringList filters = toQtNameFilters(Filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // Index 0 and 1 both mean the first entry.
        dialog.selectNameFilter(filters.value(qMax(FilterIndex - 1, 0), filters.first()));
    }

    if (FileName.isEmpty()) {
        dialog.setDirectory(QDir::current());
    } else {
        QFileInfo last(FileName);
        dialog.setDirectory(last.absolutePath());
        dialog.selectFile(last.fileName());
    }

    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    FileName = chosen.first();
    QDir::setCurrent(QFileInfo(FileName).absolutePath());
    return true;
}
