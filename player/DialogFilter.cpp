/*
 * Parts are taken in pairs, a description and then its semicolon-separated patterns; an odd
 * trailing part is ignored.
 */
#include "DialogFilter.h"

QStringList toQtNameFilters(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& pattern : patterns)
            pattern = pattern.trimmed();
        // Trimming can leave empties, e.g. "*.a; ;*.b" becomes "*.a", "", "*.b".
        patterns.removeAll(QString());
        if (patterns.isEmpty())
            continue;
        result << parts[i] + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return result;
}
