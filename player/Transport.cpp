#include "SeekRange.h"
#include "TimerSwitch.h"
#include "frmMain.h"

#include <QAction>
#include <QScrollBar>
#include <QTimer>

// The handlers decide from what the decoder reports, never from a play state of their own.

void frmMain::cmdPlay_Click() {
    if (decoder_.getState(&st.lPos) == 0) {
        hscSeek->setValue(0);
        bool played = decoder_.play() != 0;
        hscSeek->setEnabled(played);
        setTimerEnabled(*Timer1, played);
        if (st.bAnalyzer != 0)
            AnimateAnalyzer();
        return;
    }
    if (decoder_.getState(&st.lPos) == 2) {
        bool resumed = decoder_.restart() != 0;
        setTimerEnabled(*Timer1, resumed);
        if (st.bAnalyzer != 0)
            AnimateAnalyzer();
    }
}

void frmMain::cmdPause_Click() {
    if (decoder_.getState(&st.lPos) != 1)
        return;
    // A pause that fails leaves playback running, so the timer goes on polling.
    setTimerEnabled(*Timer1, decoder_.pause() == 0);
}

void frmMain::cmdStop_Click() {
    if (decoder_.getState(&st.lPos) <= 0)
        return;
    bool stillRunning = decoder_.stop() == 0;
    hscSeek->setEnabled(stillRunning);
    setTimerEnabled(*Timer1, stillRunning);
}

void frmMain::hscSeek_Scroll() {
    st.bSeekFollow = 0;
}

void frmMain::hscSeek_Change() {
    int16_t apply = st.bSeekApply;
    int32_t state = decoder_.getState(&st.lPos);
    if (state > 0 && apply != 0)
        decoder_.seek(hscSeek->value());
    st.bSeekFollow = -1;
}

void frmMain::hscVolume_Scroll() {
    // With tracking off, value() lags behind the thumb until release; the volume follows the
    // thumb while it is dragged.
    int volume = hscVolume->sliderPosition();
    decoder_.setVolume(volume, volume);
}

void frmMain::hscVolume_Change() {
    int volume = hscVolume->value();
    decoder_.setVolume(volume, volume);
}

void frmMain::Mn_rep_Click() {
    st.bRepeat = int16_t(~st.bRepeat);
    Mn_rep->setChecked(st.bRepeat != 0);
    shpRep->setVisible(st.bRepeat != 0);
}

void frmMain::Timer1_Timer() {
    if (decoder_.getState(&st.lPos) == 0) {
        hscSeek->setValue(0);
        bool replayed = st.bRepeat != 0 && decoder_.play() != 0;
        hscSeek->setEnabled(replayed);
        setTimerEnabled(*Timer1, replayed);
    } else if (st.bSeekFollow != 0) {
        // The change this raises must not be sent back as a seek.
        st.bSeekApply = 0;
        hscSeek->setValue(toSeekBarValue(st.lPos));
        st.bSeekApply = -1;
    }
}
