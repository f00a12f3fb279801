#include "Decoder.h"
#include "TerminationSignals.h"
#include "frmMain.h"

#include <QApplication>
#include <QStringList>

// The window's side of the program, loaded by the launcher once the library has had its head
// start.
extern "C" __attribute__((visibility("default"))) int zemplay_window_main(int argc, char** argv,
                                                                          Decoder* decoder) {
    // The window is small: plain image uploads beat shared memory, which makes every repaint of
    // the dancer's box wait for the X server to release the previous one.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zemplay"));
    QApplication::setDesktopFileName(QStringLiteral("zemplay"));

    frmMain window(*decoder);
    // The command line is one file path: the arguments joined back, quotes and all.
    window.Form_Load(QApplication::arguments().mid(1).join(QLatin1Char(' ')));

    // Log-out, shut-down and Ctrl+C close the window as its close box does.
    TerminationSignals termination([&window] { window.close(); });

    window.show();
    return app.exec();
}
