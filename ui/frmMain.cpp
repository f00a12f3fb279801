/*
 * Builds every widget of the player's window, gives each its starting value, and only then
 * connects their signals to the handler methods declared in frmMain.h. The constructor runs the
 * three set-up steps in a fixed order: controls, analyzer, then layout.
 */
#include "frmMain.h"

#include "HeadStart.h"
#include "OvalShape.h"
#include "ScrollBar.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

// Only a reference to the Decoder is kept, so it must outlive the window.
frmMain::frmMain(Decoder& decoder, QWidget* parent) : QMainWindow(parent), decoder_(decoder) {
    createControls();
    createAnalyzer();
    layoutControls();
}

frmMain::~frmMain() = default;

void frmMain::createControls() {
    auto* central = new QWidget(this);
    setCentralWidget(central);

    cmdStop = new QPushButton(central);
    // Stop, like Pause, Play and Seek, starts disabled. This means focusFirstTabStop in Form_Load
    // skips the first three buttons in its list and gives the focus to cmdOpen.
    cmdStop->setEnabled(false);
    cmdOpen = new QPushButton(central);

    // Tracking off: valueChanged fires on release (the Change event), sliderMoved while the
    // thumb is dragged (the Scroll event).
    hscVolume = new ScrollBar(central);
    hscVolume->setTracking(false);
    // Form_Load copies the decoder's volume into the slider only when it falls inside this 0 to
    // 100 range.
    hscVolume->setRange(0, 100);
    hscVolume->setSingleStep(1);
    hscVolume->setPageStep(10);
    // Set before the connections below, so setting it calls no hscVolume_Change.
    hscVolume->setValue(kStartVolume);

    Timer1 = new QTimer(this);
    // The timer is given a one-second period here but is not started.
    Timer1->setInterval(1000);

    hscSeek = new ScrollBar(central);
    hscSeek->setTracking(false);
    hscSeek->setEnabled(false);
    hscSeek->setRange(0, 32767);
    hscSeek->setSingleStep(5);
    hscSeek->setPageStep(30);

    CommonDialog1 = std::make_unique<CommonDialog>();

    cmdPause = new QPushButton(central);
    cmdPause->setEnabled(false);
    cmdPlay = new QPushButton(central);
    cmdPlay->setEnabled(false);

    txtTitle = new QLineEdit(QStringLiteral("Welcome to zemplay"), central);
    txtTitle->setReadOnly(true);
    txtTitle->setFrame(false);

    shpRep = new OvalShape(QColor(255, 128, 128), central);
    // Hidden at start; nothing here shows it.
    shpRep->hide();

    Line1 = new QWidget(central);

    // Checkable so the menu draws the mark; the handlers set it from the state, so it always
    // mirrors the flag whether the item, a key or a test triggered it.
    Mn_mnu = new QMenu(QStringLiteral("Menu(&M)"), this);
    Mn_rep = Mn_mnu->addAction(QStringLiteral("Repeat(&R)"));
    Mn_rep->setCheckable(true);
    Mn_vak = Mn_mnu->addAction(QStringLiteral("Analyzer(&Z)"));
    Mn_vak->setCheckable(true);
    Mn_bar1 = Mn_mnu->addSeparator();
    Mn_qit = Mn_mnu->addAction(QStringLiteral("Quit(&Q)"));
    // Unlike the other items, this action is not added to Mn_mnu here; it is only created and
    // connected below.
    Mn_ver = new QAction(QStringLiteral("Version(&A)"), this);

    // Wired after the initial values, which raise no events.
    connect(cmdPlay, &QPushButton::clicked, this, &frmMain::cmdPlay_Click);
    connect(cmdPause, &QPushButton::clicked, this, &frmMain::cmdPause_Click);
    connect(cmdStop, &QPushButton::clicked, this, &frmMain::cmdStop_Click);
    connect(cmdOpen, &QPushButton::clicked, this, &frmMain::cmdOpen_Click);
    connect(hscSeek, &QScrollBar::sliderMoved, this, &frmMain::hscSeek_Scroll);
    connect(hscSeek, &QScrollBar::valueChanged, this, &frmMain::hscSeek_Change);
    connect(hscVolume, &QScrollBar::sliderMoved, this, &frmMain::hscVolume_Scroll);
    connect(hscVolume, &QScrollBar::valueChanged, this, &frmMain::hscVolume_Change);
    connect(Timer1, &QTimer::timeout, this, &frmMain::Timer1_Timer);
    connect(Mn_rep, &QAction::triggered, this, &frmMain::Mn_rep_Click);
    connect(Mn_vak, &QAction::triggered, this, &frmMain::Mn_vak_Click);
    connect(Mn_qit, &QAction::triggered, this, &frmMain::Mn_qit_Click);
    connect(Mn_ver, &QAction::triggered, this, &frmMain::Mn_ver_Click);
}
