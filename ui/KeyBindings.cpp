#include "frmMain.h"

// Letter keys carry their upper-case character code. Each shortcut is tested on its own, in this
// order; modifiers do not matter and the key goes on to the focused control.
void frmMain::Form_KeyDown(int KeyCode, Qt::KeyboardModifiers Shift) {
    Q_UNUSED(Shift);
    if (KeyCode == Qt::Key_X && st.bOpened != 0)
        cmdPlay_Click();
    if (KeyCode == Qt::Key_C && st.bOpened != 0)
        cmdPause_Click();
    if (KeyCode == Qt::Key_V && st.bOpened != 0)
        cmdStop_Click();
    if (KeyCode == Qt::Key_E)
        cmdOpen_Click();
    if (KeyCode == Qt::Key_R)
        Mn_rep_Click();
    if (KeyCode == Qt::Key_Z)
        Mn_vak_Click();
}
