#pragma once

#include <QString>
#include <QStringList>

// The open dialog's filter is kept bar-separated ("Description|*.a;*.b|..."); Qt wants one
// "Description (*.a *.b)" entry per pair. A description without patterns is dropped.
QStringList toQtNameFilters(const QString& filter);
