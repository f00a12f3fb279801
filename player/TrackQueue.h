// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

// The tracks to play, in order, and which of them is the current one. Each entry keeps an id
// of its own for as long as it is in the queue, whatever moves around it. What is known of a
// track (its title and length) is filled in once it has been opened.
//
// As a list model it has two columns, the title (or file name) and the length; the current
// entry is marked. It takes drops of files and folders, and of its own rows to reorder them.
class TrackQueue : public QAbstractListModel {
    Q_OBJECT

  public:
    struct Entry {
        quint64 id = 0;
        QByteArray path;
        QString title;              // empty until opened
        int32_t lengthSeconds = -1; // unknown until opened
        bool failed = false;        // the last try to open it failed
    };

    enum Column { TitleColumn, LengthColumn, ColumnCount };
    enum Role { PathRole = Qt::UserRole + 1, IdRole, CurrentRole };
    static constexpr const char* rowsMimeType = "application/x-zemplay-queue-rows";

    explicit TrackQueue(QObject* parent = nullptr);

    int size() const { return int(entries_.size()); }
    bool isEmpty() const { return entries_.isEmpty(); }
    const Entry& at(int row) const { return entries_.at(row); }
    int rowOf(quint64 id) const;
    // The current entry's row; -1 with none. After the current entry is removed, none is
    // current, but the next track is still the one that followed it.
    int currentRow() const;
    quint64 currentId() const { return currentId_; }

    // The queue becomes these files, none of them current yet.
    void replace(const QList<QByteArray>& paths);
    // Adds at the end (or before row); returns the first added row.
    int insert(const QList<QByteArray>& paths, int row = -1);
    void remove(int row);
    // Moves the entry at from so that it ends at row to.
    void move(int from, int to);
    void setCurrent(quint64 id);
    void describe(quint64 id, const QString& title, int32_t lengthSeconds);
    void markFailed(quint64 id, bool failed);

    // The rows tried in turn to go forward from the current entry, or back from it; with loop,
    // around the end to the entries before (or after) it. Never the current entry itself.
    QList<int> rowsAfterCurrent(bool loop) const;
    QList<int> rowsBeforeCurrent(bool loop) const;
    // From row onward, around the end with loop, each once.
    QList<int> rowsFrom(int row, bool loop) const;

    // The known lengths of the current entry (from secondsIn on) and every one after it.
    int64_t secondsLeft(int32_t secondsIn) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    // "3:07", "1:02:03"; empty for an unknown length.
    static QString timeText(int64_t seconds);
    // The local files a drop carries, as bytes.
    static QList<QByteArray> droppedPaths(const QMimeData* data);

  signals:
    // The current entry, or what comes next or before it, changed.
    void orderChanged();
    // Files or folders dropped from outside, to be added before this row.
    void filesDropped(int row, const QList<QByteArray>& paths);

  private:
    void touchRow(int row);

    QList<Entry> entries_;
    quint64 nextId_ = 1;
    quint64 currentId_ = 0;
    // Where the current entry was when it was removed: the next track is the one now there.
    int removedCurrentRow_ = -1;
};
