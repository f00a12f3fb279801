// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "NaturalOrder.h"

#include <QString>

namespace {

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Compares the digit runs starting at i and j as numbers of any length, and moves past them.
int compareNumbers(const QString& a, qsizetype& i, const QString& b, qsizetype& j) {
    while (i < a.size() && a[i] == u'0' && i + 1 < a.size() && isDigit(a[i + 1]))
        ++i;
    while (j < b.size() && b[j] == u'0' && j + 1 < b.size() && isDigit(b[j + 1]))
        ++j;
    qsizetype endA = i;
    while (endA < a.size() && isDigit(a[endA]))
        ++endA;
    qsizetype endB = j;
    while (endB < b.size() && isDigit(b[endB]))
        ++endB;
    int result = 0;
    if (endA - i != endB - j)
        result = endA - i < endB - j ? -1 : 1;
    for (qsizetype k = 0; result == 0 && k < endA - i; ++k) {
        if (a[i + k] != b[j + k])
            result = a[i + k] < b[j + k] ? -1 : 1;
    }
    i = endA;
    j = endB;
    return result;
}

} // namespace

int naturalCompare(const QByteArray& a, const QByteArray& b) {
    // Names that are not UTF-8 compare by what they show; their bytes break the tie.
    const QString left = QString::fromUtf8(a);
    const QString right = QString::fromUtf8(b);
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < left.size() && j < right.size()) {
        if (isDigit(left[i]) && isDigit(right[j])) {
            if (const int numbers = compareNumbers(left, i, right, j))
                return numbers;
            continue;
        }
        const QChar x = left[i].toCaseFolded();
        const QChar y = right[j].toCaseFolded();
        if (x != y)
            return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < left.size() || j < right.size())
        return i < left.size() ? 1 : -1;
    return a == b ? 0 : (a < b ? -1 : 1);
}
