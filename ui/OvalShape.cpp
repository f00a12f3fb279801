// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "OvalShape.h"

#include <QPainter>

OvalShape::OvalShape(const QColor& fill, QWidget* parent) : QWidget(parent), fill_(fill) {
    // The corners outside the oval stay unpainted, so the parent shows through them.
    setAttribute(Qt::WA_TranslucentBackground);
}

void OvalShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(fill_);
    // The half-pixel inset keeps the one-pixel outline on whole pixels and inside the widget, so
    // it is not clipped at the edges.
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
