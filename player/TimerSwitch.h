#pragma once

#include <QTimer>

// Timer1.Enabled: switching on a running timer must not restart its interval.
inline void setTimerEnabled(QTimer& timer, bool enabled) {
    if (!enabled)
        timer.stop();
    else if (!timer.isActive())
        timer.start();
}
