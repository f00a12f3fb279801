#include "AnalyzerBox.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

namespace {
constexpr int kFrameWidth = 2;
constexpr int kTile = 16;
} // namespace

AnalyzerBox::AnalyzerBox(QWidget* parent)
    : QFrame(parent), canvas_(kCanvasWidth, kCanvasHeight, QImage::Format_RGB32) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(kFrameWidth);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    canvas_.fill(Qt::black);
    if (parent)
        parent->installEventFilter(this);
}

void AnalyzerBox::copyTile(const QPixmap& sheet, const QPoint& source, const QPoint& target) {
    const QRect from = QRect(source, QSize(kTile, kTile)) & sheet.rect();
    if (from.isEmpty())
        return;
    const QPoint to = target + (from.topLeft() - source);
    {
        QPainter painter(&canvas_);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawPixmap(to, sheet, from);
    }
    const QRect changed = QRect(to, from.size()) & canvas_.rect();
    if (!changed.isEmpty() && !painting_)
        update(changed.translated(contentsRect().topLeft()));
}

void AnalyzerBox::paintEvent(QPaintEvent* event) {
    // A dancer's move dirties only the canvas; the frame is drawn when it is exposed.
    if (!contentsRect().contains(event->rect()))
        QFrame::paintEvent(event);
    if (lost_) {
        lost_ = false;
        canvas_.fill(Qt::black);
        painting_ = true;
        emit exposed();
        painting_ = false;
    }
    QPainter painter(this);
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
