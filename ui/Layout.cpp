#include "AnalyzerBox.h"
#include "KeyPreview.h"
#include "frmMain.h"

#include "glyph_open.xpm"
#include "glyph_pause.xpm"
#include "glyph_play.xpm"
#include "glyph_stop.xpm"
#include "zemplay.xpm"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>

namespace {

// The client area below the menu bar; the analyzer widens it to 216.
constexpr int kClientWidth = 176;
constexpr int kClientHeight = 56;
constexpr int kWideClientWidth = 216;

void setGlyph(QPushButton* button, const char* const* xpm, const QString& tip) {
    button->setIcon(QIcon(QPixmap(xpm)));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(tip);
    // Enter clicks the focused button as Space does.
    button->setAutoDefault(true);
}

void fillWith(QWidget* widget, QPalette::ColorRole role) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, palette.color(role));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

void frmMain::layoutControls() {
    setWindowTitle(QStringLiteral("zemplay ver0.06"));
    setWindowIcon(QIcon(QPixmap(zemplay_xpm)));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    cmdStop->setGeometry(144, 24, 25, 17);
    cmdOpen->setGeometry(144, 8, 25, 17);
    hscVolume->setGeometry(57, 32, 87, 9);
    picVakko->move(184, 40);
    hscSeek->setGeometry(8, 42, 161, 9);
    cmdPause->setGeometry(32, 24, 25, 17);
    cmdPlay->setGeometry(8, 24, 25, 17);
    txtTitle->setGeometry(8, 8, 137, 18);
    picAna->setGeometry(176, 2, 36, 54);
    shpRep->setGeometry(170, 42, 5, 9);
    Line1->setGeometry(0, 0, kWideClientWidth, 1);

    setGlyph(cmdStop, glyph_stop_xpm, QStringLiteral("Stop"));
    setGlyph(cmdOpen, glyph_open_xpm, QStringLiteral("Open File"));
    setGlyph(cmdPause, glyph_pause_xpm, QStringLiteral("Pause"));
    setGlyph(cmdPlay, glyph_play_xpm, QStringLiteral("Play"));

    QPalette title = txtTitle->palette();
    title.setColor(QPalette::Base, palette().color(QPalette::Button));
    title.setColor(QPalette::Text, palette().color(QPalette::ButtonText));
    txtTitle->setPalette(title);
    fillWith(Line1, QPalette::Light);

    // Scroll bars take the focus as the other tab stops do; the keyboard then moves them. The
    // two picture boxes take none, so they have no place in the order.
    hscVolume->setFocusPolicy(Qt::StrongFocus);
    hscSeek->setFocusPolicy(Qt::StrongFocus);
    setTabOrder(cmdPlay, cmdPause);
    setTabOrder(cmdPause, cmdStop);
    setTabOrder(cmdStop, cmdOpen);
    setTabOrder(cmdOpen, txtTitle);
    setTabOrder(txtTitle, hscVolume);
    setTabOrder(hscVolume, hscSeek);

    menuBar()->addMenu(Mn_mnu);
    menuBar()->addAction(Mn_ver);

    new KeyPreview(
        this, [this](int key, Qt::KeyboardModifiers modifiers) { Form_KeyDown(key, modifiers); });

    // Fixed size; the analyzer changes only the width.
    menuBar()->ensurePolished();
    const int menuHeight = menuBar()->isNativeMenuBar() ? 0 : menuBar()->sizeHint().height();
    centralWidget()->setFixedHeight(kClientHeight);
    setFixedSize(kClientWidth, menuHeight + kClientHeight);
}
