// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScrollBar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <algorithm>

ScrollBar::ScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {}

void ScrollBar::keyPressEvent(QKeyEvent* event) {
    SliderAction action = SliderNoAction;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        action = SliderSingleStepSub;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        action = SliderSingleStepAdd;
        break;
    case Qt::Key_PageUp:
        action = SliderPageStepSub;
        break;
    case Qt::Key_PageDown:
        action = SliderPageStepAdd;
        break;
    case Qt::Key_Home:
        action = SliderToMinimum;
        break;
    case Qt::Key_End:
        action = SliderToMaximum;
        break;
    default:
        QScrollBar::keyPressEvent(event);
        return;
    }
    triggerAction(action);
    event->accept();
}

// As QSlider takes the wheel: a notch moves the scroll lines' worth of small steps (at most a
// page), Ctrl or Shift a page. Qt's scroll bar runs the other way, as a page scrolls.
void ScrollBar::wheelEvent(QWheelEvent* event) {
    event->accept();
    if (isSliderDown())
        return;
    // Qt counts a wheel turned right as negative.
    const QPoint delta = event->angleDelta();
    int64_t toward = delta.y() != 0 ? int64_t(delta.y()) : -int64_t(delta.x());
    // Natural scrolling moves the page with the fingers; a slider still follows the wheel.
    if (event->inverted())
        toward = -toward;
    wheelRemainder_ += toward;
    const int64_t notches = wheelRemainder_ / QWheelEvent::DefaultDeltasPerStep;
    wheelRemainder_ %= QWheelEvent::DefaultDeltasPerStep;
    if (notches == 0)
        return;
    const bool byPage = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    const int step =
        byPage ? pageStep() : std::min(QApplication::wheelScrollLines() * singleStep(), pageStep());
    setValue(int(std::clamp<int64_t>(value() + notches * step, minimum(), maximum())));
}

void ScrollBar::initStyleOption(QStyleOptionSlider* option) const {
    QScrollBar::initStyleOption(option);
    // The style sizes the thumb from the page step; with none, it takes its minimum.
    if (fixedThumb_)
        option->pageStep = 0;
}
