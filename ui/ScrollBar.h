#pragma once

#include <QScrollBar>

// A horizontal scroll bar whose keys move the way its arrows do: Right and Page Down toward the
// maximum. (QScrollBar inverts its controls, which turns Right toward the minimum.)
class ScrollBar : public QScrollBar {
  public:
    explicit ScrollBar(QWidget* parent = nullptr);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};
