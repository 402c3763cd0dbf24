/*
 * A plain value: two entries are equal only when id and all texts match.
 */
#pragma once

#include <QList>
#include <QString>
#include <QUuid>

struct DictionaryEntry {
    QUuid id;
    QString spoken;
    QString written;
    QString category;

    friend bool operator==(const DictionaryEntry&, const DictionaryEntry&) = default;
};

using DictionaryEntries = QList<DictionaryEntry>;
