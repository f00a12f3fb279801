/*
 * Runs the analyzer from the main window. A hidden label holds the dancer sprite sheet and an
 * AnalyzerBox shows the dance. AnimateAnalyzer pumps events in its own loop, one pass per frame:
 * it reads the spectrum, works out the next frame, writes the dancer back into st and copies the
 * tiles into the box. When the box returns black, picAna_Paint redraws the dancer.
 */
#include "AnalyzerBox.h"
#include "DancerFrame.h"
#include "frmMain.h"

#include "dancer.xpm"

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <array>

namespace {
// About 30 frames a second: the fall and decay speeds are per frame, and the dance reads well at
// this pace while each wake-up of the event loop costs more than the frame's own arithmetic.
constexpr int kFrameMs = 33;
constexpr int kNarrowWidth = 176;
constexpr int kWideWidth = 216;

DancerState dancerOf(const PlayerState& st) {
    return DancerState{st.iDancerX, st.iDancerY, st.iDancerFrame, st.iDancerJitter};
}
} // namespace

void frmMain::createAnalyzer() {
    picVakko = new QLabel(centralWidget());
    picVakko->setPixmap(QPixmap(dancer_xpm));
    picVakko->resize(picVakko->pixmap().size());
    // The label is never shown; it only carries the sprite sheet the tiles are copied from.
    picVakko->hide();

    picAna = new AnalyzerBox(centralWidget());
    connect(picAna, &AnalyzerBox::exposed, this, &frmMain::picAna_Paint);
}

void frmMain::AnimateAnalyzer() {
    // A call made from inside the running loop's processEvents starts no second loop; the running
    // one clears its levels and spectra on its next pass.
    if (analyzerRunning_) {
        analyzerRestart_ = true;
        return;
    }
    analyzerRunning_ = true;
    analyzerRestart_ = false;
    // processEvents can delete the window; alive then goes null and the loop returns before
    // touching any member.
    const QPointer<frmMain> alive(this);

    bool ticked = false;
    QTimer frameTimer;
    frameTimer.setTimerType(Qt::PreciseTimer);
    frameTimer.setInterval(kFrameMs);
    connect(&frameTimer, &QTimer::timeout, this, [&ticked] { ticked = true; });
    frameTimer.start();

    DancerLocals locals;
    std::array<int32_t, 256> specA{};
    std::array<int32_t, 256> specB{};
    const auto running = [this] { return Timer1->isActive() && st.bAnalyzer != 0; };

    do {
        if (analyzerRestart_) {
            analyzerRestart_ = false;
            locals = DancerLocals{};
            specA.fill(0);
            specB.fill(0);
        }
        decoder().getSpectrum(specA.data(), specB.data());
        const DancerFrame frame =
            dancerFrame(dancerOf(st), locals, specA, specB, analyzerRandom_.next());
        locals = frame.locals;
        st.iDancerX = frame.state.x;
        st.iDancerY = frame.state.y;
        st.iDancerFrame = frame.state.frame;
        st.iDancerJitter = frame.state.jitter;
        const auto blocks = [](const TileCopy& copy) {
            return std::pair(QPoint(copy.sourceX, copy.sourceY),
                             QPoint(copy.targetX, copy.targetY));
        };
        picAna->copyTilesNow(picVakko->pixmap(), {blocks(frame.erase), blocks(frame.draw)});

        // Handle what is pending, then sleep until the next frame is due or input ends the run.
        ticked = false;
        // WaitForMoreEvents sleeps until an event arrives, the frame timer's timeout included, so
        // the thread idles between frames.
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            if (!alive)
                return;
        } while (!ticked && running() && !analyzerRestart_);
    } while (analyzerRestart_ || running());

    analyzerRunning_ = false;
}

void frmMain::Mn_vak_Click() {
    // The bitwise not turns 0 into -1 and -1 back into 0.
    st.bAnalyzer = int16_t(~st.bAnalyzer);
    Mn_vak->setChecked(st.bAnalyzer != 0);
    setFixedWidth(st.bAnalyzer ? kWideWidth : kNarrowWidth);
    const int32_t state = decoder().getState(&st.lPos);
    if (st.bAnalyzer && state == 1)
        AnimateAnalyzer();
}

void frmMain::picAna_Paint() {
    if (!st.bAnalyzer)
        return;
    // The box came back black, so only the current pose is copied, with no erase.
    const TileCopy copy = dancerTile(dancerOf(st));
    picAna->copyTile(picVakko->pixmap(), {copy.sourceX, copy.sourceY},
                     {copy.targetX, copy.targetY});
}
