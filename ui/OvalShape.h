// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QWidget>

// A filled oval with a one-pixel outline, filling the widget.
class OvalShape : public QWidget {
  public:
    explicit OvalShape(const QColor& fill, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor fill_;
};
