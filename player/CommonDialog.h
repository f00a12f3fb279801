#pragma once

#include <QString>

class QWidget;

// The open dialog behind a seam: the window sets its properties and calls ShowOpen; tests
// substitute a scripted dialog. FileName survives from one use to the next.
class CommonDialog {
  public:
    virtual ~CommonDialog() = default;

    bool CancelError = false;
    int Flags = 0;
    QString Filter;
    int FilterIndex = 0;
    QString FileName;

    // Shows the dialog; false when the user cancelled or the dialog failed.
    virtual bool ShowOpen(QWidget* parent);
};
