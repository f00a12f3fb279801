// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProxyStyle>

// The application's style, with its own chevron for the menu bar's overflow button: the style's
// stock one is a PNG, and decoding it at start loads Qt's image reading machinery for a button
// the fixed-size window never shows.
class ChevronStyle : public QProxyStyle {
    Q_OBJECT

  public:
    explicit ChevronStyle(const QString& baseStyle);

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
