// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

class Player;
class QAbstractSlider;
class QWidget;

// What a screen reader says about the window's controls: each has a name and a description,
// and the descriptions that carry a value (position, volume, repeat) follow it as it changes.
// Tooltips are left as they are.
class ControlDescriptions : public QObject {
    Q_OBJECT

  public:
    struct Controls {
        QWidget* playButton;
        QWidget* pauseButton;
        QWidget* stopButton;
        QWidget* openButton;
        QWidget* titleBox;
        QAbstractSlider* seekBar;
        QAbstractSlider* volumeBar;
        QWidget* repeatMark;
        QWidget* analyzerBox;
    };

    // Create it after the window has bound its controls to the player, so that each update
    // reads the bars after the window has moved them.
    ControlDescriptions(const Controls& controls, Player& player, QObject* parent);

    // "1:05 of 3:20": whole seconds as minutes and seconds.
    static QString positionText(int seconds, int length);
    // "80%"
    static QString volumeText(int volume);

  private:
    void describeSeekBar();
    void describeVolumeBar();
    void describeRepeatMark(bool on);

    Controls controls_;
    Player& player_;
};
