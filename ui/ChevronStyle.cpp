// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChevronStyle.h"

#include "glyph_more.xpm"

#include <QPixmap>

ChevronStyle::ChevronStyle(const QString& baseStyle) : QProxyStyle(baseStyle) {}

QIcon ChevronStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                 const QWidget* widget) const {
    // Both overflow icons, horizontal and vertical, come from the built-in XPM glyph; every other
    // icon is left to the base style given at construction.
    if (icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton)
        return QIcon(QPixmap(glyph_more_xpm));
    return QProxyStyle::standardIcon(icon, option, widget);
}
