// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeyPreview.h"

#include <QKeyEvent>
#include <QWidget>

KeyPreview::KeyPreview(QWidget* window, Handler handler)
    : QObject(window), window_(window), handler_(std::move(handler)) {
    window_->installEventFilter(this);
    attach();
}

// The platform window exists only once the widget is shown, and is replaced when it is
// recreated.
void KeyPreview::attach() {
    QWindow* handle = window_->windowHandle();
    if (handle == attached_)
        return;
    if (attached_)
        attached_->removeEventFilter(this);
    attached_ = handle;
    if (attached_)
        attached_->installEventFilter(this);
}

bool KeyPreview::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange)
            attach();
    } else if (watched == attached_ && event->type() == QEvent::KeyPress) {
        handler_(*static_cast<QKeyEvent*>(event));
    }
    return false;
}
