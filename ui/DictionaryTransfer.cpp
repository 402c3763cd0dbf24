/*
 * Turns a dictionary into CSV text and brings such text back as new dictionary entries. An import
 * runs in three steps: parse() turns the bytes into rows or one error, merge() appends the usable
 * rows to a copy of the existing entries, and report() words the outcome. The steps share no
 * state; what passes between them is Parsed and ImportResult. Line numbers taken while parsing
 * travel with each row, so that merge() can name the rows it skips. A malformed file gives no
 * rows, while an empty or duplicate expression costs only its own row.
 */
#include "DictionaryTransfer.h"

#include "TextUnicode.h"
#include "WordDictionary.h"

#include <QSet>
#include <QStringDecoder>
#include <QUuid>

namespace {

// Fields without a comma, quote or line break go out bare; others are wrapped in quotes with inner
// quotes doubled, so a"b,c becomes "a""b,c".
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

struct Record {
    // Where the record starts; a quoted field may carry it over several lines.
    int line;
    QStringList fields;
};

} // namespace

namespace DictionaryTransfer {

QByteArray toCsv(const DictionaryEntries& entries)
{
    // The commas in this header make parse() choose the comma even when a field holds a tab, and
    // its first two names let parse() drop the row again.
    QString text = QStringLiteral("spoken,written,category\r\n");
    for (const DictionaryEntry& e : entries)
        text += quoted(e.spoken) + QLatin1Char(',') + quoted(e.written) + QLatin1Char(',') +
                quoted(e.category) + QLatin1String("\r\n");
    return text.toUtf8();
}

Parsed parse(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end of the bytes an error instead of something
    // kept for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {{}, QStringLiteral("UTF-8 텍스트 파일이 아닙니다.")};
    // Left in place, the mark would become part of the first field, and the header would no longer
    // be recognised.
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
    // One pass reads one record, and the inner loop one field per pass. With "a,b," the last comma
    // leads to one more pass at the end of the text, which adds the empty third field.
    while (i < n) {
        Record record{line, {}};
        QString field;
        bool endOfRecord = false;
        while (!endOfRecord) {
            // A quote opens a quoted field only as the field's first character; further in, it is
            // ordinary text.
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
                    // Counting line feeds inside quotes keeps the numbers of later records right;
                    // record.line was fixed before.
                    if (text[i] == QLatin1Char('\n'))
                        ++line;
                    field += text[i++];
                }
            }
            // Takes an unquoted field, or whatever follows a closing quote: "ab"cd reads as abcd.
            while (i < n && text[i] != separator && text[i] != QLatin1Char('\n') &&
                   text[i] != QLatin1Char('\r'))
                field += text[i++];
            record.fields << field;
            field.clear();
            if (i < n && text[i] == separator) {
                ++i;
                continue;
            }
            // CR, LF and CRLF each end one record and count as one line.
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
    for (int r = 0; r < records.size(); ++r) {
        const Record& record = records[r];
        // Checked before the header test, which reads the first two fields by index.
        if (record.fields.size() != 3)
            return {
                {},
                QStringLiteral("%1행의 칸이 %2개입니다. 말하는 표현, 바꿔 쓸 글자, 분류의 세 칸이 "
                               "있어야 합니다.")
                    .arg(record.line)
                    .arg(record.fields.size())};
        // Only the first record that is not blank can be the header; its third name is not
        // compared.
        if (r == 0 &&
            record.fields[0].trimmed().compare(QLatin1String("spoken"), Qt::CaseInsensitive) == 0 &&
            record.fields[1].trimmed().compare(QLatin1String("written"), Qt::CaseInsensitive) == 0)
            continue;
        parsed.rows << Row{record.line, record.fields[0], record.fields[1], record.fields[2]};
    }
    return parsed;
}

ImportResult merge(const DictionaryEntries& existing, const QList<Row>& rows)
{
    ImportResult result{existing, 0, {}};
    QSet<QString> keys;
    for (const DictionaryEntry& e : existing)
        keys.insert(WordDictionary::key(e.spoken));
    for (const Row& row : rows) {
        // Comparison goes by key, not by the written form, so an existing entry is never
        // overwritten and the first of several equal rows wins.
        const QString key = WordDictionary::key(row.spoken);
        if (key.isEmpty()) {
            result.skipped << QStringLiteral("%1행: 말하는 표현이 비어 있음").arg(row.line);
            continue;
        }
        if (keys.contains(key)) {
            result.skipped << QStringLiteral("%1행: 이미 있는 표현").arg(row.line);
            continue;
        }
        // Makes a later row of the same file with this key a duplicate too.
        keys.insert(key);
        // The file carries no identifiers, so each accepted row gets a new one.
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
    if (!result.skipped.isEmpty())
        text += QStringLiteral(" %1개는 건너뛰었습니다: %2")
                    .arg(result.skipped.size())
                    .arg(result.skipped.join(QStringLiteral(", ")));
    return text;
}

} // namespace DictionaryTransfer
