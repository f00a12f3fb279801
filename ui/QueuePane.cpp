// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "QueuePane.h"

#include "Player.h"
#include "TrackQueue.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// A drag inside the list moves its entries itself: the view must not remove them afterwards
// as it does after a move to elsewhere.
class TrackListView : public QTreeView {
  public:
    using QTreeView::QTreeView;

  protected:
    void dropEvent(QDropEvent* event) override {
        // The base handler runs first and lets the model reorder the rows; only a drop from this
        // same view is then switched to a copy, and drops from elsewhere keep their action.
        QTreeView::dropEvent(event);
        if (event->isAccepted() && event->source() == this)
            event->setDropAction(Qt::CopyAction);
    }
};

} // namespace

QueuePane::QueuePane(Player& player, QWidget* parent) : QWidget(parent), player_(player) {
    setObjectName(QStringLiteral("queuePane"));
    setAccessibleName(QStringLiteral("Tracks"));
    setAccessibleDescription(QStringLiteral("The tracks that play one after another"));

    list_ = new TrackListView(this);
    list_->setObjectName(QStringLiteral("trackList"));
    list_->setAccessibleName(QStringLiteral("Tracks"));
    list_->setAccessibleDescription(
        QStringLiteral("Enter plays the selected track, Delete removes it, Ctrl+Up and Ctrl+Down "
                       "move it, Insert adds files"));
    // The view shows the player's queue model directly, so row numbers from the selection are
    // queue rows and can be handed to the player as they are.
    list_->setModel(&player_.queue());
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setAllColumnsShowFocus(true);
    list_->setHeaderHidden(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Dragging within the list moves by default, and with overwrite off a drop lands between rows
    // as an insertion rather than onto a row.
    list_->setDragDropMode(QAbstractItemView::DragDrop);
    list_->setDefaultDropAction(Qt::MoveAction);
    list_->setDropIndicatorShown(true);
    list_->setDragDropOverwriteMode(false);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setFocusPolicy(Qt::StrongFocus);
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionResizeMode(TrackQueue::TitleColumn, QHeaderView::Stretch);
    list_->header()->setSectionResizeMode(TrackQueue::LengthColumn, QHeaderView::ResizeToContents);

    timeLeft_ = new QLabel(this);
    timeLeft_->setObjectName(QStringLiteral("timeLeft"));
    timeLeft_->setAccessibleName(QStringLiteral("Time left"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(1);
    layout->addWidget(list_);
    layout->addWidget(timeLeft_);

    // Enter, Return and a double click.
    connect(list_, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { player_.playEntry(index.row()); });
    // Each shortcut belongs to the list and is limited to it, so these keys act only while the
    // list has focus.
    const auto onKey = [this](const QKeySequence& keys, auto action) {
        auto* shortcut = new QShortcut(keys, list_);
        shortcut->setContext(Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    onKey(QKeySequence(Qt::Key_Delete), [this] { removeSelected(); });
    onKey(QKeySequence(Qt::CTRL | Qt::Key_Up), [this] { moveSelected(-1); });
    onKey(QKeySequence(Qt::CTRL | Qt::Key_Down), [this] { moveSelected(1); });
    onKey(QKeySequence(Qt::Key_Insert), [this] { emit addRequested(); });

    const TrackQueue* queue = &player_.queue();
    // Any change to the queue's rows or data, and each seek bar update from the player, recomputes
    // the time-left line.
    connect(queue, &QAbstractItemModel::modelReset, this, &QueuePane::showTimeLeft);
    connect(queue, &QAbstractItemModel::rowsInserted, this, &QueuePane::showTimeLeft);
    connect(queue, &QAbstractItemModel::rowsRemoved, this, &QueuePane::showTimeLeft);
    connect(queue, &QAbstractItemModel::rowsMoved, this, &QueuePane::showTimeLeft);
    connect(queue, &QAbstractItemModel::dataChanged, this, &QueuePane::showTimeLeft);
    // After the order changes, the current row is scrolled back into view.
    connect(queue, &TrackQueue::orderChanged, this, &QueuePane::keepCurrentInView);
    connect(&player_, &Player::seekBarChanged, this, &QueuePane::showTimeLeft);
    showTimeLeft();
}

QString QueuePane::timeLeftText() const {
    const TrackQueue& queue = player_.queue();
    const int tracks = queue.size();
    // With no open track, or a position below zero, no seconds count as already played.
    const int32_t secondsIn = player_.trackOpen() ? std::max(player_.position(), 0) : 0;
    QString text =
        tracks == 1 ? QStringLiteral("1 track") : QStringLiteral("%1 tracks").arg(tracks);
    if (tracks == 0)
        return text;
    int unknown = 0;
    // Counting starts at the current row, or at row 0 when there is none; for example, with 5
    // tracks and row 2 current, rows 2 to 4 are checked, and each negative length counts as
    // unknown.
    for (int row = std::max(queue.currentRow(), 0); row < tracks; ++row)
        unknown += queue.at(row).lengthSeconds < 0 ? 1 : 0;
    // The seconds already played go to the queue's secondsLeft, which gives the time shown.
    text += QStringLiteral(", %1 left").arg(TrackQueue::timeText(queue.secondsLeft(secondsIn)));
    // A track's length is known once it has been opened.
    if (unknown > 0)
        text += QStringLiteral(" and %1 not yet played").arg(unknown);
    return text;
}

void QueuePane::showTimeLeft() {
    const QString text = timeLeftText();
    // Comparing first leaves the label and its accessible description untouched when a seek update
    // does not change the text.
    if (timeLeft_->text() != text) {
        timeLeft_->setText(text);
        timeLeft_->setAccessibleDescription(text);
    }
}

void QueuePane::keepCurrentInView() {
    const int row = player_.queue().currentRow();
    // A row below zero means nothing is current, and the view is not scrolled.
    if (row >= 0)
        list_->scrollTo(player_.queue().index(row, 0));
}

int QueuePane::selectedRow() const {
    const QModelIndex current = list_->currentIndex();
    // -1 means no row has the cursor, which the callers treat as nothing to do.
    return current.isValid() ? current.row() : -1;
}

void QueuePane::removeSelected() {
    const int row = selectedRow();
    if (row < 0)
        return;
    // The entry is removed through the player, not through the model directly.
    player_.removeEntry(row);
    // The next entry takes its place under the cursor, so Delete can be pressed again.
    const int size = player_.queue().size();
    if (size > 0)
        list_->setCurrentIndex(player_.queue().index(std::min(row, size - 1), 0));
}

void QueuePane::moveSelected(int by) {
    const int row = selectedRow();
    const int to = row + by;
    // A move past either end is ignored: Ctrl+Up on row 0 gives a target of -1 and returns.
    if (row < 0 || to < 0 || to >= player_.queue().size())
        return;
    player_.moveEntry(row, to);
    // The cursor follows the moved entry, so pressing the key again keeps moving the same track.
    list_->setCurrentIndex(player_.queue().index(to, 0));
}
