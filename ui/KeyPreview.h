// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <functional>

class QKeyEvent;
class QWidget;

// Shows every key press of a window to a handler before the focused control gets it. It
// watches the window's platform window, which receives each key once, before Qt forwards it
// to the focus widget; the key is never consumed.
class KeyPreview : public QObject {
    Q_OBJECT

  public:
    using Handler = std::function<void(const QKeyEvent& event)>;

    KeyPreview(QWidget* window, Handler handler);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void attach();

    QWidget* window_;
    Handler handler_;
    QPointer<QWindow> attached_;
};
