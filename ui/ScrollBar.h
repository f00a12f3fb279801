// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QScrollBar>
#include <cstdint>

// A horizontal scroll bar whose keys move the way its arrows do: Right and Page Down toward the
// maximum (QScrollBar inverts its controls, which turns Right toward the minimum). With a fixed
// thumb, the thumb keeps the style's smallest size whatever the range, as classic scroll bars
// of this size do; the page step still moves by pageStep(). The wheel moves it as it moves a
// slider: up or right toward the maximum.
class ScrollBar : public QScrollBar {
  public:
    explicit ScrollBar(QWidget* parent = nullptr);

    void setFixedThumb(bool fixed) { fixedThumb_ = fixed; }
    // Public, so that where the bar draws its parts can be worked out from outside.
    void initStyleOption(QStyleOptionSlider* option) const override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    bool fixedThumb_ = false;
    int64_t wheelRemainder_ = 0; // eighths of a degree short of a whole notch
};
