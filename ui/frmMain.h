#pragma once

#include "CommonDialog.h"
#include "DancerRandom.h"
#include "Decoder.h"
#include "PlayerState.h"

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollBar;
class QTimer;
class QWidget;
class AnalyzerBox;

// The player's one window. Its handlers are grouped by subsystem: transport and track opening
// in player/, the dancer in analyzer/, layout, keys, start-up and shut-down in ui/.
class frmMain : public QMainWindow {
    Q_OBJECT

  public:
    explicit frmMain(Decoder& decoder, QWidget* parent = nullptr);
    ~frmMain() override;

    PlayerState st;

    // Controls.
    QPushButton* cmdPlay = nullptr;
    QPushButton* cmdPause = nullptr;
    QPushButton* cmdStop = nullptr;
    QPushButton* cmdOpen = nullptr;
    QScrollBar* hscSeek = nullptr;
    QScrollBar* hscVolume = nullptr;
    QTimer* Timer1 = nullptr;
    QLineEdit* txtTitle = nullptr;
    QWidget* shpRep = nullptr;
    QWidget* Line1 = nullptr;
    AnalyzerBox* picAna = nullptr;
    QLabel* picVakko = nullptr;
    QMenu* Mn_mnu = nullptr;
    QAction* Mn_rep = nullptr;
    QAction* Mn_vak = nullptr;
    QAction* Mn_bar1 = nullptr;
    QAction* Mn_qit = nullptr;
    QAction* Mn_ver = nullptr;
    std::unique_ptr<CommonDialog> CommonDialog1;

    // Transport (player/Transport.cpp).
    void cmdPlay_Click();
    void cmdPause_Click();
    void cmdStop_Click();
    void hscSeek_Scroll();
    void hscSeek_Change();
    void hscVolume_Scroll();
    void hscVolume_Change();
    void Mn_rep_Click();
    void Timer1_Timer();

    // Track opening (player/TrackOpening.cpp).
    void OpenTrack(bool askUser);
    void cmdOpen_Click();

    // Analyzer (analyzer/Animation.cpp).
    void AnimateAnalyzer();
    void Mn_vak_Click();
    void picAna_Paint();

    // Shell (ui/Startup.cpp, ui/KeyBindings.cpp).
    void Form_Load(const QString& commandLine);
    void Form_Unload();
    void Mn_qit_Click();
    void Mn_ver_Click();
    void Form_KeyDown(int KeyCode, Qt::KeyboardModifiers Shift);

    Decoder& decoder() { return decoder_; }

  private:
    void createControls(); // ui/frmMain.cpp
    void createAnalyzer(); // analyzer/Animation.cpp
    void layoutControls(); // ui/Layout.cpp

    Decoder& decoder_;

    // Analyzer state (analyzer/).
    DancerRandom analyzerRandom_;
    bool analyzerRunning_ = false; // one loop at a time: a second call restarts its run
    bool analyzerRestart_ = false;

    // Shell state (ui/).
    void closeEvent(QCloseEvent* event) override;

  public:
    // Ends the process at once; empty means std::_Exit. Tests put a recorder here.
    std::function<void(int exitCode)> endProgram;
};
