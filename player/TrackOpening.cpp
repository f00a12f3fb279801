/*
 * Opens a track in the decoder, first asking the user for a file when told to, and sets the window
 * up for it. The program's TrackInfo record goes to the decoder in its 8-bit form and is read back
 * after the open, together with the path, which the decoder may rewrite. A failed open disables
 * play, pause, stop and the seek bar and shows a notice. A successful one sizes the seek bar to
 * the track, shows the title and starts playback through cmdPlay_Click.
 */
#include "SeekRange.h"
#include "TimerSwitch.h"
#include "TrackTitle.h"
#include "frmMain.h"

#include <QApplication>
#include <QByteArray>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>

namespace {

// A QLineEdit draws its text with the palette's Text role, so only that role is changed.
void setForeColor(QLineEdit* box, const QColor& color) {
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, color);
    box->setPalette(palette);
}

} // namespace

void frmMain::OpenTrack(bool askUser) {
    if (askUser) {
        CommonDialog& dialog = *CommonDialog1;
        dialog.CancelError = true;
        dialog.Flags = 4;
        dialog.Filter = QStringLiteral("All supported types|*.mp1;*.mp2;*.mp3;*.rmp;*.wav|");
        dialog.FilterIndex = 0;
        if (!dialog.ShowOpen(this))
            return; // the current track plays on
        st.sFileName = dialog.FileName;
    }

    // Any open track is closed before the new open, so a new path always replaces it, while a
    // cancelled dialog above leaves it playing.
    if (st.bOpened != 0)
        decoder_.close();

    // The decoder may rewrite the path in place; its buffer ends at the NUL.
    QByteArray path = st.sFileName.toUtf8();
    TrackInfo8 record = st.tInfo.toRecord();
    st.bOpened = decoder_.open(path.data(), &record);
    st.tInfo = TrackInfo::fromRecord(record);
    // fromUtf8 on the raw pointer reads only up to the first NUL, so a path the decoder rewrote
    // shorter is taken as it now ends.
    st.sFileName = QString::fromUtf8(path.constData());

    bool opened = st.bOpened != 0;
    cmdPlay->setEnabled(opened);
    cmdPause->setEnabled(opened);
    cmdStop->setEnabled(opened);

    if (!opened) {
        txtTitle->setText(QStringLiteral("(Sorry, I can't play.)"));
        setForeColor(txtTitle,
                     QApplication::palette().color(QPalette::Disabled, QPalette::WindowText));
        hscSeek->setEnabled(false);
        setTimerEnabled(*Timer1, false);
        return;
    }

    hscSeek->setValue(0);
    // The maximum is converted with the same toSeekBarValue that Timer1_Timer applies to
    // positions, so the thumb reaches the end as the track does.
    hscSeek->setMaximum(toSeekBarValue(st.tInfo.Length));
    txtTitle->setText(shownTitle(st.tInfo.Title, st.sFileName));
    txtTitle->setCursorPosition(0); // a long title shows its start
    setForeColor(txtTitle, QApplication::palette().color(QPalette::ButtonText));

    QCoreApplication::processEvents();
    cmdPlay_Click();
}

void frmMain::cmdOpen_Click() {
    OpenTrack(true);
}
