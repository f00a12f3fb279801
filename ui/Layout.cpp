#include "frmMain.h"

// Placeholder until the window's layout lands.
void frmMain::layoutControls() {}
