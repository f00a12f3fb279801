#include "frmMain.h"

// Placeholder until the dancer lands.
void frmMain::createAnalyzer() {}
void frmMain::AnimateAnalyzer() {}
void frmMain::Mn_vak_Click() {}
void frmMain::picAna_Paint() {}
