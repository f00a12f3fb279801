#include "frmMain.h"

// Placeholders until start-up and shut-down land.
void frmMain::Form_Load(const QString&) {}
void frmMain::Form_Unload() {}
void frmMain::Mn_qit_Click() {}
void frmMain::Mn_ver_Click() {}
