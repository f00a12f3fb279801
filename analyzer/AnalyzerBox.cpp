// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "AnalyzerBox.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace {
constexpr int kFrameWidth = 2;
constexpr int kTile = 16;

// Where a copy of the block of sheet at source lands when placed at target, before clipping
// to the canvas.
QRect targetRect(const QRect& sheet, const QPoint& source, const QPoint& target) {
    const QRect from = QRect(source, QSize(kTile, kTile)) & sheet;
    return from.isEmpty() ? QRect() : QRect(target + (from.topLeft() - source), from.size());
}
} // namespace

AnalyzerBox::AnalyzerBox(QWidget* parent)
    : QFrame(parent), canvas_(kCanvasWidth, kCanvasHeight, QImage::Format_RGB32) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(kFrameWidth);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    // The canvas covers the contents and paintEvent fills the rest, so Qt need not clear
    // under each move.
    setAttribute(Qt::WA_OpaquePaintEvent);
    canvas_.fill(Qt::black);
    if (parent)
        parent->installEventFilter(this);
}

void AnalyzerBox::copyTile(const QPixmap& sheet, const QPoint& source, const QPoint& target) {
    const QRect changed = copyToCanvas(sheetPixels(sheet), source, target);
    if (!changed.isEmpty() && !painting_)
        update(changed.translated(contentsRect().topLeft()));
}

void AnalyzerBox::copyTilesNow(const QPixmap& sheet,
                               std::initializer_list<std::pair<QPoint, QPoint>> copies) {
    QRect touched;
    for (const auto& [source, target] : copies)
        touched |= targetRect(sheet.rect(), source, target);
    touched &= canvas_.rect();
    if (touched.isEmpty())
        return;
    const QImage before = canvas_.copy(touched);
    const QImage& pixels = sheetPixels(sheet);
    for (const auto& [source, target] : copies)
        copyToCanvas(pixels, source, target);
    // A dancer standing still needs no paint; painting at once spares the event loop a
    // wake-up for a posted update.
    if (painting_ || canvas_.copy(touched) == before)
        return;
    repaint(touched.translated(contentsRect().topLeft()));
}

const QImage& AnalyzerBox::sheetPixels(const QPixmap& sheet) {
    if (sheet.cacheKey() != sheetKey_) {
        sheetKey_ = sheet.cacheKey();
        sheet_ = sheet.toImage().convertToFormat(canvas_.format());
    }
    return sheet_;
}

QRect AnalyzerBox::copyToCanvas(const QImage& sheet, const QPoint& source, const QPoint& target) {
    // A plain row copy: a painter per tile costs more than the whole frame's arithmetic.
    const QRect to = targetRect(sheet.rect(), source, target) & canvas_.rect();
    const QRect from = to.translated(source - target);
    for (int row = 0; row < to.height(); ++row) {
        const auto* in = reinterpret_cast<const QRgb*>(sheet.constScanLine(from.y() + row));
        auto* out = reinterpret_cast<QRgb*>(canvas_.scanLine(to.y() + row));
        std::copy_n(in + from.x(), to.width(), out + to.x());
    }
    return to;
}

void AnalyzerBox::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // A dancer's move dirties only the canvas; the frame is drawn when it is exposed.
    if (!contentsRect().contains(event->rect())) {
        painter.fillRect(rect(), palette().window());
        drawFrame(&painter);
    }
    if (lost_) {
        lost_ = false;
        canvas_.fill(Qt::black);
        painting_ = true;
        emit exposed();
        painting_ = false;
    }
    // Pixel art: nearest-neighbour when the screen scales, never smoothed.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(contentsRect().topLeft(), canvas_);
}

void AnalyzerBox::hideEvent(QHideEvent* event) {
    lost_ = true;
    QFrame::hideEvent(event);
}

bool AnalyzerBox::eventFilter(QObject* watched, QEvent* event) {
    // A narrowed window pushes the box out of view; what it showed is gone.
    if (watched == parentWidget() && event->type() == QEvent::Resize &&
        !parentWidget()->rect().intersects(geometry()))
        lost_ = true;
    return QFrame::eventFilter(watched, event);
}
