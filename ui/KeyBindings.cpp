#include "frmMain.h"

// Placeholder until the shortcuts land.
void frmMain::Form_KeyDown(int, Qt::KeyboardModifiers) {}
