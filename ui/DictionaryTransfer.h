#pragma once

#include "DictionaryEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Moving a word dictionary between computers: CSV out (UTF-8, header "spoken,written,category",
// RFC 4180 quoting), CSV or TSV in.
namespace DictionaryTransfer {

QByteArray toCsv(const DictionaryEntries& entries);

struct Row {
    int line = 0; // where the record starts, from 1
    QString spoken;
    QString written;
    QString category;
};

struct Parsed {
    QList<Row> rows;
    // Set when the file is refused as a whole; then `rows` is empty.
    std::optional<QString> error;
};

// Reads a whole file: a byte-order mark is skipped, a tab in the first line without a comma
// makes it TSV, the header row is optional. Not UTF-8, an open quote at the end, or a record
// with other than three fields refuses the file.
Parsed parse(const QByteArray& bytes);

struct ImportResult {
    DictionaryEntries entries; // the dictionary with the accepted rows after the existing ones
    int added = 0;
    // "3행: 이미 있는 표현" and the like, in file order.
    QStringList skipped;
};

// Adds the rows by the add row's rules: forms trimmed, category normalised, an empty key or a
// key already present (in the dictionary or earlier in the file) skipped.
ImportResult merge(const DictionaryEntries& existing, const QList<Row>& rows);

// The user's summary of an import.
QString report(const ImportResult& result);

} // namespace DictionaryTransfer
