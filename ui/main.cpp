#include "LibraryDecoder.h"
#include "TerminationSignals.h"
#include "frmMain.h"

#include <QApplication>
#include <QStringList>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zemplay"));
    QApplication::setDesktopFileName(QStringLiteral("zemplay"));

    LibraryDecoder decoder;
    frmMain window(decoder);
    // The command line is one file path: the arguments joined back, quotes and all.
    window.Form_Load(QApplication::arguments().mid(1).join(QLatin1Char(' ')));

    // Log-out, shut-down and Ctrl+C close the window as its close box does.
    TerminationSignals termination([&window] { window.close(); });

    window.show();
    return app.exec();
}
