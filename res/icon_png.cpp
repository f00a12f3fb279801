// Writes the window icon as a PNG for the desktop's icon theme: icon_png <out.png>.
#include "zemplay.xpm"

#include <QGuiApplication>
#include <QImage>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return QImage(zemplay_xpm).save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
