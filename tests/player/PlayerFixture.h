#pragma once

#include "FakeDecoder.h"
#include "ScriptedDialog.h"
#include "frmMain.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <memory>

// A real window over a fake decoder and a scripted open dialog.
struct Player {
    FakeDecoder fake;
    frmMain w{fake};
    ScriptedDialog* dialog = nullptr;

    Player() {
        auto scripted = std::make_unique<ScriptedDialog>();
        dialog = scripted.get();
        w.CommonDialog1 = std::move(scripted);
    }

    // Opens a track through the Open button (which also plays it); the call log starts after.
    void open(const QString& path = QStringLiteral("/music/a.mp3"), int32_t length = 300) {
        fake.openLength = length;
        dialog->answers.push_back(path);
        w.cmdOpen->click();
        fake.clear();
    }

    void tick(int32_t position) {
        fake.position = position;
        w.Timer1_Timer();
    }

    bool timerOn() const { return w.Timer1->isActive(); }
    bool seekEnabled() const { return w.hscSeek->isEnabled(); }
};

// Where a part of a scroll bar (arrow, trough, thumb) is drawn.
inline QRect scrollBarPart(const QScrollBar* bar, QStyle::SubControl part) {
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.subControls = QStyle::SC_None;
    opt.activeSubControls = QStyle::SC_None;
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    if (bar->orientation() == Qt::Horizontal)
        opt.state |= QStyle::State_Horizontal;
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, bar);
}
