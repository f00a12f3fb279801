#include "AboutText.h"
#include "AnalyzerBox.h"
#include "HeadStart.h"
#include "Settings.h"
#include "frmMain.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <cstdlib>
#include <initializer_list>

namespace {

// What the platform does when the window first shows: the first control in the tab order
// that can take the focus gets it.
void focusFirstTabStop(frmMain& w) {
    for (QWidget* control :
         std::initializer_list<QWidget*>{w.cmdPlay, w.cmdPause, w.cmdStop, w.cmdOpen, w.txtTitle,
                                         w.hscVolume, w.hscSeek, w.picAna}) {
        if (control->isEnabled() && !control->isHidden() &&
            (control->focusPolicy() & Qt::TabFocus)) {
            control->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void end(frmMain& w, int exitCode) {
    if (w.endProgram)
        w.endProgram(exitCode);
    else
        std::_Exit(exitCode);
}

} // namespace

void frmMain::Form_Load(const QString& commandLine) {
    if (decoder().init() == 0) {
        QMessageBox::critical(this, QStringLiteral("zemplay"), QStringLiteral("Can't Initalize"));
        end(*this, EXIT_FAILURE);
        return;
    }

    decoder().setFftWindow(kStartFftWindow);

    int32_t volume = 0;
    decoder().getVolume(&volume, &volume);
    // The slider cannot hold anything else; it then keeps 100 and sends nothing.
    if (volume >= hscVolume->minimum() && volume <= hscVolume->maximum())
        hscVolume->setValue(int(volume));

    // A folder that is gone leaves the current one as it was.
    QDir::setCurrent(Settings::directory(QCoreApplication::applicationDirPath()));

    st = PlayerState{};

    if (!commandLine.isEmpty()) {
        st.sFileName = commandLine;
        OpenTrack(false);
    }

    focusFirstTabStop(*this);
}

void frmMain::Form_Unload() {
    Settings::setDirectory(QDir::currentPath());
    if (st.bOpened != 0)
        decoder().close();
    decoder().free();
    end(*this, EXIT_SUCCESS);
}

void frmMain::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
}

void frmMain::Mn_qit_Click() {
    close();
}

void frmMain::Mn_ver_Click() {
    const int32_t v = decoder().getVersion();
    QMessageBox::information(this, QStringLiteral("zemplay"), aboutText(v));
}
