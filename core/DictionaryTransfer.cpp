/*
 * Writes dictionary entries out as CSV text and brings a CSV or TSV file back in as new entries.
 * An import is a chain: the file is read in bounded pieces, the bytes are parsed into numbered
 * rows, the rows are merged behind the existing entries, and the outcome is summed up for the
 * user. Reading and parsing report failure through an optional error, and the import stops at the
 * first one. The settings passed in are left unchanged, so storing the returned dictionary is up
 * to the caller.
 */
#include "DictionaryTransfer.h"

#include "FilePreferencesStore.h"
#include "SettingsStore.h"
#include "TextUnicode.h"
#include "WordDictionary.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only a field holding a comma, a quote or a line break is wrapped; its inner quotes are doubled,
// so a"b becomes "a""b".
QString quoted(const QString& field)
{
    static const QString special = QStringLiteral(",\"\r\n");
    bool needs = false;
    for (QChar c : field)
        needs = needs || special.contains(c);
    if (!needs)
        return field;
    QString escaped = field;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Characters that make a spreadsheet read a cell as a formula, and the apostrophe that tells it
// (and our import) that the cell is text.
const QString formulaStarts = QStringLiteral("=+-@\t\r");
constexpr QChar textMark = QLatin1Char('\'');

QString guarded(const QString& field)
{
    // A leading apostrophe is marked too, because unguarded() takes exactly one off: 'tis is
    // written as ''tis and comes back as 'tis.
    if (!field.isEmpty() && (formulaStarts.contains(field.front()) || field.front() == textMark))
        return textMark + field;
    return field;
}

QString unguarded(const QString& field)
{
    return field.startsWith(textMark) ? field.mid(1) : field;
}

QString mebibytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

struct Record {
    int line;
    QStringList fields;
};

} // namespace

namespace DictionaryTransfer {

QByteArray toCsv(const DictionaryEntries& entries)
{
    QString text = QLatin1String(header) + QLatin1String("\r\n");
    // The mark goes on before the quoting, so that it lands inside the quotes and is part of the
    // field: =a,b is written as "'=a,b".
    for (const DictionaryEntry& e : entries)
        text += quoted(guarded(e.spoken)) + QLatin1Char(',') + quoted(guarded(e.written)) +
                QLatin1Char(',') + quoted(guarded(e.category)) + QLatin1String("\r\n");
    return text.toUtf8();
}

Parsed parse(const QByteArray& bytes)
{
    // Stateless makes a character cut off at the end of the bytes an error, instead of something
    // kept for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {{}, QStringLiteral("UTF-8 텍스트 파일이 아닙니다.")};
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    const QString firstLine = text.section(QLatin1Char('\n'), 0, 0);
    const QChar separator =
        firstLine.contains(QLatin1Char('\t')) && !firstLine.contains(QLatin1Char(','))
            ? QLatin1Char('\t')
            : QLatin1Char(',');

    QList<Record> records;
    int line = 1;
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        Record record{line, {}};
        QString field;
        bool endOfRecord = false;
        while (!endOfRecord) {
            // A quote opens a quoted part only at the start of a field; further in it is ordinary
            // text. Whatever follows the closing quote is still added to the field, so "a"b reads
            // as ab.
            if (i < n && text[i] == QLatin1Char('"')) {
                ++i;
                for (;;) {
                    if (i >= n)
                        return {{},
                                QStringLiteral("%1행에서 시작한 따옴표가 닫히지 않았습니다.")
                                    .arg(record.line)};
                    if (text[i] == QLatin1Char('"')) {
                        if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                            field += QLatin1Char('"');
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    // Line breaks inside quotes are counted as well, so that the line numbers of
                    // later records match the file.
                    if (text[i] == QLatin1Char('\n'))
                        ++line;
                    field += text[i++];
                }
            }
            while (i < n && text[i] != separator && text[i] != QLatin1Char('\n') &&
                   text[i] != QLatin1Char('\r'))
                field += text[i++];
            record.fields << field;
            field.clear();
            // A separator means another field follows, even at the end of the input: a,b, has
            // three fields, the last one empty.
            if (i < n && text[i] == separator) {
                ++i;
                continue;
            }
            // CR, LF and CRLF each end a record, and so does the end of the input.
            if (i < n && text[i] == QLatin1Char('\r'))
                ++i;
            if (i < n && text[i] == QLatin1Char('\n'))
                ++i;
            ++line;
            endOfRecord = true;
        }
        // A blank line is no record.
        if (record.fields.size() == 1 && record.fields.first().isEmpty())
            continue;
        records << record;
    }

    Parsed parsed;
    // Only our own export marks cells; anyone else's apostrophes are the user's text.
    const bool ours = separator == QLatin1Char(',') && !records.isEmpty() &&
                      records.first().fields.join(QLatin1Char(',')) == QLatin1String(header);
    for (int r = 0; r < records.size(); ++r) {
        const Record& record = records[r];
        // One wrong record refuses the whole file; the rows gathered so far are dropped.
        if (record.fields.size() != 3)
            return {
                {},
                QStringLiteral("%1행의 칸이 %2개입니다. 말하는 표현, 바꿔 쓸 글자, 분류의 세 칸이 "
                               "있어야 합니다.")
                    .arg(record.line)
                    .arg(record.fields.size())};
        // Looser than the test for our own header: case and surrounding spaces are ignored and the
        // third column's name is not looked at. Such a header is skipped, but the apostrophes in
        // its file stay.
        if (r == 0 &&
            record.fields[0].trimmed().compare(QLatin1String("spoken"), Qt::CaseInsensitive) == 0 &&
            record.fields[1].trimmed().compare(QLatin1String("written"), Qt::CaseInsensitive) == 0)
            continue;
        if (ours)
            parsed.rows << Row{record.line, unguarded(record.fields[0]),
                               unguarded(record.fields[1]), unguarded(record.fields[2])};
        else
            parsed.rows << Row{record.line, record.fields[0], record.fields[1], record.fields[2]};
    }
    return parsed;
}

ImportResult merge(const DictionaryEntries& existing, const QList<Row>& rows)
{
    ImportResult result{existing, 0, {}};
    // Duplicates are found by the dictionary's key rather than by comparing the spoken forms as
    // written.
    QSet<QString> keys;
    for (const DictionaryEntry& e : existing)
        keys.insert(WordDictionary::key(e.spoken));
    for (const Row& row : rows) {
        const QString key = WordDictionary::key(row.spoken);
        if (key.isEmpty()) {
            result.skipped << QStringLiteral("%1행: 말하는 표현이 비어 있음").arg(row.line);
            continue;
        }
        if (keys.contains(key)) {
            result.skipped << QStringLiteral("%1행: 이미 있는 표현").arg(row.line);
            continue;
        }
        // Recording the key at once lets the first of several equal rows in the file win; the
        // later ones are skipped.
        keys.insert(key);
        // The file carries no ids, so each accepted row gets a new one.
        result.entries.append(
            DictionaryEntry{QUuid::createUuid(), TextUnicode::trimmed(row.spoken),
                            TextUnicode::trimmed(row.written),
                            TextUnicode::trimmed(TextUnicode::nfc(row.category))});
        ++result.added;
    }
    return result;
}

QString report(const ImportResult& result)
{
    QString text = QStringLiteral("%1개를 추가했습니다.").arg(result.added);
    if (result.skipped.isEmpty())
        return text;
    text += QStringLiteral(" %1개는 건너뛰었습니다: %2")
                .arg(result.skipped.size())
                .arg(result.skipped
                         .first(std::min<qsizetype>(result.skipped.size(), reportedSkippedLines))
                         .join(QStringLiteral(", ")));
    // With 8 skipped rows, five are listed and this adds that there are 3 more.
    if (result.skipped.size() > reportedSkippedLines)
        text += QStringLiteral(" 외 %1줄").arg(result.skipped.size() - reportedSkippedLines);
    return text;
}

Read readBounded(const QString& path, qint64 limit, int stallMs)
{
    // Not blocking, so that a pipe nobody writes to cannot hold the reader in open().
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {{},
                QStringLiteral("파일을 열지 못했습니다: %1")
                    .arg(FilePreferencesStore::describeError(errno))};
    // Opening a folder for reading succeeds, so it has to be recognised here. Asking the open
    // descriptor rather than the path means the check concerns the very file that is read.
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        return {{}, QStringLiteral("폴더는 가져올 수 없습니다.")};
    }
    const QString tooLarge =
        QStringLiteral("단어 목록으로 읽기에는 파일이 너무 큽니다. %1MiB까지 가져올 수 있습니다.")
            .arg(mebibytes(limit));
    Read read;
    constexpr qint64 chunk = 64 * 1024;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The time limit applies to each wait, not to the whole read: a slow source that keeps
        // delivering is read to its end. An interrupted wait starts over with the full time.
        const int ready = ::poll(&p, 1, stallMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            read = {{}, QStringLiteral("파일에서 더 읽을 내용이 오지 않아 가져오지 않았습니다.")};
            break;
        }
        // At this point `before` is at most `limit`, so at least one byte is asked for and a
        // result of 0 can only mean the end of the file.
        const qsizetype before = read.bytes.size();
        // One byte past the limit is enough to know the file is too large.
        const qint64 wanted = std::min(chunk, limit + 1 - before);
        read.bytes.resize(before + wanted);
        const ssize_t n = ::read(fd, read.bytes.data() + before, size_t(wanted));
        // Cuts the buffer back to what really arrived; after a failed read (-1) it is as long as
        // before.
        read.bytes.resize(before + std::max<ssize_t>(n, 0));
        if (n == 0)
            break;
        if (n < 0) {
            // Nothing was there after all, or a signal came in between: go back to waiting in
            // poll().
            if (errno == EAGAIN || errno == EINTR)
                continue;
            read = {{},
                    QStringLiteral("파일을 읽지 못했습니다: %1")
                        .arg(FilePreferencesStore::describeError(errno))};
            break;
        }
        if (read.bytes.size() > limit) {
            read = {{}, tooLarge};
            break;
        }
    }
    ::close(fd);
    return read;
}

Import importFile(const QString& path, const AppSettings& settings, qint64 maximumDocumentSize,
                  qint64 fileLimit)
{
    const Read read = readBounded(path, fileLimit);
    if (read.error)
        return {false, *read.error, {}, 0};
    const Parsed parsed = parse(read.bytes);
    if (parsed.error)
        return {false, QStringLiteral("가져오지 않았습니다. %1").arg(*parsed.error), {}, 0};
    ImportResult result = merge(settings.dictionary, parsed.rows);
    // Without new rows the dictionary is unchanged, so there is no size to check, and the import
    // still counts as successful.
    if (result.added > 0) {
        AppSettings merged = settings;
        merged.dictionary = result.entries;
        // The limit is for the whole settings document, existing entries included, so the merged
        // settings are encoded just to measure them. Exactly the maximum is still accepted.
        const qint64 size = SettingsStore::encode(merged).size();
        if (size > maximumDocumentSize)
            return {false,
                    QStringLiteral("가져오지 않았습니다. %1개를 더하면 설정 파일이 %2MiB가 되어 "
                                   "저장할 수 있는 크기(%3MiB)를 넘습니다.")
                        .arg(result.added)
                        .arg(mebibytes(size), mebibytes(maximumDocumentSize)),
                    {},
                    0};
    }
    // Braced values are evaluated from left to right, so the report is made before the entries are
    // moved out.
    return {true, report(result), std::move(result.entries), result.added};
}

} // namespace DictionaryTransfer
