// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrackQueue.h"

#include "TrackTitle.h"

#include <QDataStream>
#include <QFile>
#include <QIODevice>
#include <QMimeData>
#include <QUrl>
#include <algorithm>

TrackQueue::TrackQueue(QObject* parent) : QAbstractListModel(parent) {}

// Searches linearly by id and returns -1 when no entry has it; id 0 never matches, since ids are
// handed out from 1.
int TrackQueue::rowOf(quint64 id) const {
    for (int row = 0; row < size(); ++row) {
        if (entries_[row].id == id)
            return row;
    }
    return -1;
}

int TrackQueue::currentRow() const {
    return currentId_ == 0 ? -1 : rowOf(currentId_);
}

// Ids keep counting from nextId_ instead of restarting, so an id held from before the replace
// matches no new entry.
void TrackQueue::replace(const QList<QByteArray>& paths) {
    beginResetModel();
    entries_.clear();
    for (const QByteArray& path : paths)
        entries_.append(Entry{nextId_++, path, {}, -1, false});
    currentId_ = 0;
    removedCurrentRow_ = -1;
    endResetModel();
    emit orderChanged();
}

int TrackQueue::insert(const QList<QByteArray>& paths, int row) {
    if (row < 0 || row > size())
        row = size();
    if (paths.isEmpty())
        return row;
    beginInsertRows({}, row, row + int(paths.size()) - 1);
    for (int i = 0; i < paths.size(); ++i)
        entries_.insert(row + i, Entry{nextId_++, paths[i], {}, -1, false});
    // A gap at or after the insertion point moves down past the new entries. Inserting two at row
    // 1 with the gap at 1 puts the gap at 3, so the entry that was due next is still next.
    if (removedCurrentRow_ >= row)
        removedCurrentRow_ += int(paths.size());
    endInsertRows();
    emit orderChanged();
    return row;
}

void TrackQueue::remove(int row) {
    if (row < 0 || row >= size())
        return;
    beginRemoveRows({}, row, row);
    // Removing the current entry leaves a gap at its row in place of a current id. Removing a row
    // above the gap moves the gap up one. Removing the row at the gap leaves the gap where it is,
    // so the entry after it becomes next.
    if (entries_[row].id == currentId_) {
        currentId_ = 0;
        removedCurrentRow_ = row;
    } else if (removedCurrentRow_ > row) {
        --removedCurrentRow_;
    }
    entries_.removeAt(row);
    endRemoveRows();
    emit orderChanged();
}

void TrackQueue::move(int from, int to) {
    if (from < 0 || from >= size())
        return;
    to = std::clamp(to, 0, size() - 1);
    if (from == to)
        return;
    // Qt counts the destination before the move.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    entries_.move(from, to);
    // Example: with the gap at 3 in A B C X D, moving row 1 to row 3 gives A C X B D, so the gap
    // drops to 2 and X is still next.
    if (removedCurrentRow_ >= 0) {
        // The gap stays between the same neighbours.
        if (from < removedCurrentRow_ && to >= removedCurrentRow_)
            --removedCurrentRow_;
        else if (from >= removedCurrentRow_ && to < removedCurrentRow_)
            ++removedCurrentRow_;
    }
    endMoveRows();
    emit orderChanged();
}

void TrackQueue::setCurrent(quint64 id) {
    const int before = currentRow();
    // An id not in the queue leaves nothing current; either way any gap is dropped, so what comes
    // next follows from the new current row alone.
    currentId_ = rowOf(id) >= 0 ? id : 0;
    removedCurrentRow_ = -1;
    // Both the old and the new row are refreshed so the marker leaves one and appears on the
    // other; touchRow ignores -1.
    touchRow(before);
    touchRow(currentRow());
    emit orderChanged();
}

void TrackQueue::describe(quint64 id, const QString& title, int32_t lengthSeconds) {
    const int row = rowOf(id);
    if (row < 0)
        return;
    entries_[row].title = title;
    entries_[row].lengthSeconds = lengthSeconds;
    // An entry being described has opened, so a failed mark from an earlier try is cleared.
    entries_[row].failed = false;
    touchRow(row);
}

void TrackQueue::markFailed(quint64 id, bool failed) {
    const int row = rowOf(id);
    // An unchanged flag emits nothing.
    if (row < 0 || entries_[row].failed == failed)
        return;
    entries_[row].failed = failed;
    touchRow(row);
}

void TrackQueue::touchRow(int row) {
    if (row >= 0 && row < size())
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

QList<int> TrackQueue::rowsAfterCurrent(bool loop) const {
    const int current = currentRow();
    QList<int> rows;
    if (current < 0) {
        // The current entry was removed: the one now in its place comes next.
        const int from = removedCurrentRow_ >= 0 ? removedCurrentRow_ : size();
        for (int row = from; row < size(); ++row)
            rows.append(row);
        for (int row = 0; loop && row < std::min(from, size()); ++row)
            rows.append(row);
        return rows;
    }
    for (int row = current + 1; row < size(); ++row)
        rows.append(row);
    for (int row = 0; loop && row < current; ++row)
        rows.append(row);
    return rows;
}

QList<int> TrackQueue::rowsBeforeCurrent(bool loop) const {
    int current = currentRow();
    if (current < 0 && removedCurrentRow_ < 0)
        return {};
    QList<int> rows;
    // Example: five rows with the gap at 2 give rows 1 and 0, then with loop 4, 3 and 2, so the
    // entry now at the gap comes last.
    const int from = current >= 0 ? current - 1 : removedCurrentRow_ - 1;
    for (int row = std::min(from, size() - 1); row >= 0; --row)
        rows.append(row);
    const int stop = current >= 0 ? current : from;
    for (int row = size() - 1; loop && row > stop; --row)
        rows.append(row);
    return rows;
}

QList<int> TrackQueue::rowsFrom(int row, bool loop) const {
    QList<int> rows;
    if (row < 0 || row >= size())
        return rows;
    for (int r = row; r < size(); ++r)
        rows.append(r);
    for (int r = 0; loop && r < row; ++r)
        rows.append(r);
    return rows;
}

int64_t TrackQueue::secondsLeft(int32_t secondsIn) const {
    const int current = currentRow();
    int64_t left = 0;
    // With nothing current, counting starts at the gap, or at row 0 without one, and secondsIn is
    // taken off no entry. Example: lengths 200 and 180 with row 0 current and secondsIn 50 give
    // 150 + 180 = 330; unknown lengths of -1 add nothing.
    const int from = current >= 0 ? current : std::max(removedCurrentRow_, 0);
    for (int row = from; row < size(); ++row) {
        const int32_t length = entries_[row].lengthSeconds;
        if (length > 0)
            left += row == current ? std::max<int64_t>(0, length - secondsIn) : length;
    }
    return left;
}

QString TrackQueue::timeText(int64_t seconds) {
    if (seconds < 0)
        return {};
    const int64_t hours = seconds / 3600;
    const int64_t minutes = seconds / 60 % 60;
    // Minutes are padded to two digits only when hours are shown: 187 gives 3:07, and 3723 gives
    // 1:02:03.
    const QString secondsText = QStringLiteral("%1").arg(seconds % 60, 2, 10, QChar(u'0'));
    if (hours > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(hours)
            .arg(minutes, 2, 10, QChar(u'0'))
            .arg(secondsText);
    return QStringLiteral("%1:%2").arg(minutes).arg(secondsText);
}

int TrackQueue::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : size();
}

int TrackQueue::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TrackQueue::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= size())
        return {};
    const Entry& entry = entries_[index.row()];
    const bool current = entry.id == currentId_;
    // Without a title yet, the path bytes are turned back into a name with the platform's
    // file-name decoding.
    const QString title =
        entry.title.isEmpty() ? fileNameOnly(QFile::decodeName(entry.path)) : entry.title;
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == LengthColumn)
            return timeText(entry.lengthSeconds);
        return current ? QStringLiteral("\u25B6 ") + title : title;
    case Qt::AccessibleTextRole: {
        // An unknown length of -1 shows as empty text, since timeText returns nothing for it, but
        // is read out in words.
        if (index.column() == LengthColumn)
            return entry.lengthSeconds < 0 ? QStringLiteral("length not known yet")
                                           : timeText(entry.lengthSeconds);
        QString text = title;
        if (current)
            text.prepend(QStringLiteral("Playing: "));
        if (entry.failed)
            text.append(QStringLiteral(" (cannot be played)"));
        return text;
    }
    case Qt::ToolTipRole:
        return QFile::decodeName(entry.path);
    case Qt::TextAlignmentRole:
        if (index.column() == LengthColumn)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case PathRole:
        return entry.path;
    case IdRole:
        return entry.id;
    case CurrentRole:
        return current;
    default:
        return {};
    }
}

QVariant TrackQueue::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == LengthColumn ? QStringLiteral("Length") : QStringLiteral("Title");
}

Qt::ItemFlags TrackQueue::flags(const QModelIndex& index) const {
    // Rows are not drop targets themselves; only the invalid (root) index accepts drops.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

Qt::DropActions TrackQueue::supportedDropActions() const {
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

Qt::DropActions TrackQueue::supportedDragActions() const {
    return Qt::MoveAction;
}

QStringList TrackQueue::mimeTypes() const {
    return {QLatin1String(rowsMimeType), QStringLiteral("text/uri-list")};
}

QMimeData* TrackQueue::mimeData(const QModelIndexList& indexes) const {
    QList<quint64> ids;
    for (const QModelIndex& index : indexes) {
        const quint64 id = index.data(IdRole).toULongLong();
        if (index.isValid() && !ids.contains(id))
            ids.append(id);
    }
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // Ids, not rows, are written, so the drop finds each entry wherever it has moved to since.
    stream << ids;
    auto* data = new QMimeData;
    data->setData(QLatin1String(rowsMimeType), bytes);
    return data;
}

QList<QByteArray> TrackQueue::droppedPaths(const QMimeData* data) {
    QList<QByteArray> paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        // The percent-encoded bytes, not the text: a name that is not UTF-8 stays its name.
        const QByteArray path =
            QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        // Paths that are empty or hold a NUL are left out.
        if (!path.isEmpty() && !path.contains('\0'))
            paths.append(path);
    }
    return paths;
}

bool TrackQueue::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                 const QModelIndex&) const {
    return data && (data->hasFormat(QLatin1String(rowsMimeType)) || !droppedPaths(data).isEmpty());
}

bool TrackQueue::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                              const QModelIndex& parent) {
    if (!data || action == Qt::IgnoreAction)
        return false;
    // A drop onto a row counts as a drop before it, and a drop on empty space goes to the end.
    if (row < 0)
        row = parent.isValid() ? parent.row() : size();
    if (data->hasFormat(QLatin1String(rowsMimeType))) {
        QList<quint64> ids;
        QDataStream stream(data->data(QLatin1String(rowsMimeType)));
        stream >> ids;
        // Each moved entry lands before the entry that was at row, in the order dragged.
        const quint64 anchor = row < size() ? entries_[row].id : 0;
        for (quint64 id : ids) {
            const int from = rowOf(id);
            if (from < 0 || id == anchor)
                continue;
            // The anchor's row is looked up again for each id because earlier moves shift it.
            // Example: in A B C D, dropping A at row 3 anchors on D; A moves to row 2, giving B C
            // A D.
            const int anchorRow = anchor ? rowOf(anchor) : size();
            move(from, from < anchorRow ? anchorRow - 1 : anchorRow);
        }
        return true;
    }
    const QList<QByteArray> paths = droppedPaths(data);
    if (paths.isEmpty())
        return false;
    // Files from outside are not added here; the signal passes them on with the target row.
    emit filesDropped(row, paths);
    return true;
}
