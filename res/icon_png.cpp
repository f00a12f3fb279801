// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the program's icon at one size as a PNG for the desktop's icon theme:
// icon_png <size> <out.png>.
#include "ProgramIcon.h"

#include <QGuiApplication>
#include <QString>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    bool isNumber = false;
    const int size = QString::fromLocal8Bit(argv[1]).toInt(&isNumber);
    const QImage icon = isNumber ? programIconAt(size) : QImage();
    if (icon.isNull())
        return 2;
    return icon.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}
