// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class Player;
class QLabel;
class QTreeView;

// The queue below the window's controls: each track's title (or file name) and length, the one
// playing marked, and the time left. Every action has a key: Enter (or a double click) plays
// the selected track, Delete removes it, Ctrl+Up and Ctrl+Down move it, Insert adds files.
// Tracks are reordered by dragging them; files and folders dropped on it are added.
class QueuePane : public QWidget {
    Q_OBJECT

  public:
    QueuePane(Player& player, QWidget* parent = nullptr);

    QTreeView* trackList() const { return list_; }
    // "4 tracks, 12:05 left"
    QString timeLeftText() const;

  signals:
    // Insert: the user wants to add files.
    void addRequested();

  private:
    int selectedRow() const;
    void removeSelected();
    void moveSelected(int by);
    void showTimeLeft();
    void keepCurrentInView();

    Player& player_;
    QTreeView* list_ = nullptr;
    QLabel* timeLeft_ = nullptr;
};
