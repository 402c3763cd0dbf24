#pragma once

#include "AppSettings.h"
#include "DictionaryEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Moving a word dictionary between computers: CSV out (UTF-8, header "spoken,written,category",
// RFC 4180 quoting), CSV or TSV in.
namespace DictionaryTransfer {

// The header line of our own files.
inline constexpr char header[] = "spoken,written,category";

// A cell that starts with = + - @, a tab or a carriage return is a formula to a spreadsheet:
// it is written after an apostrophe, as is one that starts with an apostrophe already, and
// the apostrophe is taken off again when our own file (with our header) is read back.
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

// The user's summary of an import: the first few skipped lines, then how many more.
QString report(const ImportResult& result);
inline constexpr int reportedSkippedLines = 5;

// Far more than any word list; a file (or a pipe, or a device) is read no further.
inline constexpr qint64 largestImportFile = 16 * 1024 * 1024;

struct Read {
    QByteArray bytes;
    std::optional<QString> error;
};
// Reads a file in pieces, refusing it once it is larger than `limit` (also a pipe or a device,
// whose size is not known in advance) or when nothing arrives for `stallMs`.
Read readBounded(const QString& path, qint64 limit = largestImportFile, int stallMs = 5000);

struct Import {
    bool ok = false;
    QString text;                 // the report, or why nothing was imported
    DictionaryEntries dictionary; // when ok: the whole new dictionary
    int added = 0;
};
// Reads, parses and merges a file into `settings`' dictionary, refusing (before anything
// changes) a result whose settings document would be larger than `maximumDocumentSize`, as it
// could not be saved. Slow for large files: meant for a worker thread.
Import importFile(const QString& path, const AppSettings& settings, qint64 maximumDocumentSize,
                  qint64 fileLimit = largestImportFile);

} // namespace DictionaryTransfer
