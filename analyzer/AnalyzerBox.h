// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>
#include <QImage>

#include <initializer_list>
#include <utility>

class QPixmap;

// The analyzer's black box: a sunken frame around a 32 x 50 canvas of its own. Tiles are
// copied into the canvas opaquely; the box shows the canvas. When it comes back into view
// after being hidden or pushed out of its parent, the canvas starts black again and exposed()
// asks for the dancer to be drawn anew.
class AnalyzerBox : public QFrame {
    Q_OBJECT

  public:
    explicit AnalyzerBox(QWidget* parent = nullptr);

    static constexpr int kCanvasWidth = 32;
    static constexpr int kCanvasHeight = 50;

    // Copies a 16 x 16 block of sheet at source to target on the canvas, clipped to both.
    void copyTile(const QPixmap& sheet, const QPoint& source, const QPoint& target);

    // Copies blocks (source, target) in order, as copyTile does, and puts the outcome on screen
    // before returning: one paint of the area they touched, none when its pixels came out as
    // they were.
    void copyTilesNow(const QPixmap& sheet,
                      std::initializer_list<std::pair<QPoint, QPoint>> copies);

    const QImage& canvas() const { return canvas_; }

  signals:
    void exposed();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    const QImage& sheetPixels(const QPixmap& sheet);
    QRect copyToCanvas(const QImage& sheet, const QPoint& source, const QPoint& target);

    QImage canvas_;
    QImage sheet_; // the last sheet seen, in the canvas's pixel format
    qint64 sheetKey_ = 0;
    bool lost_ = false;
    bool painting_ = false;
};
