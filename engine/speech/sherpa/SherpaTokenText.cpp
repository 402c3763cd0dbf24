#include "SherpaTokenText.h"

#include <optional>

namespace {

std::optional<char> byteToken(const QByteArray& token)
{
    // Byte fallback pieces look like "<0xE3>".
    if (token.size() != 6 || !token.startsWith("<0x") || !token.endsWith('>'))
        return std::nullopt;
    bool ok = false;
    const int value = token.mid(3, 2).toInt(&ok, 16);
    return ok ? std::optional<char>(char(value)) : std::nullopt;
}

// Length of the UTF-8 sequence that `lead` starts; 0 when it cannot start one.
int sequenceLength(uchar lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Text from the bytes the tokens spelled. A character whose bytes have not all arrived yet (the
// recognizer may emit the pieces of one character in separate steps) is held back rather than
// shown as a replacement mark; bytes that can never form a character are dropped, and so are
// control characters (line breaks and tabs become word breaks).
QString decodeTokenBytes(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    qsizetype i = 0;
    while (i < bytes.size()) {
        const int length = sequenceLength(uchar(bytes[i]));
        if (length == 0) {
            ++i;
            continue;
        }
        if (i + length > bytes.size()) {
            // Incomplete at the end unless a byte that cannot continue it is already here.
            bool broken = false;
            for (qsizetype j = i + 1; j < bytes.size(); ++j)
                broken |= (uchar(bytes[j]) & 0xC0) != 0x80;
            if (!broken)
                break;
            ++i;
            continue;
        }
        const QString character = QString::fromUtf8(bytes.constData() + i, length);
        if (character.size() == 0 || character.contains(QChar::ReplacementCharacter)) {
            ++i;
            continue;
        }
        i += length;
        const char32_t code = character.toUcs4().value(0);
        if (QChar::category(code) == QChar::Other_Control) {
            if (QChar::isSpace(code))
                text += QLatin1Char(' ');
            continue;
        }
        text += character;
    }
    return text.simplified();
}

} // namespace

QString SherpaTokenText::join(const QByteArrayList& tokens)
{
    static const QByteArray wordMark = QByteArrayLiteral("\xE2\x96\x81"); // U+2581
    QByteArray bytes;
    bool wordBreak = false;
    for (const QByteArray& token : tokens) {
        // The library hands out a piece that starts a word with its mark already turned into a
        // space (" 하"); a bare mark is a lone " ". Pieces without it continue the word, and so
        // do "." and "?", which therefore stay attached to the word before them.
        const auto byte = byteToken(token);
        QByteArray piece = byte ? QByteArray(1, *byte) : token;
        if (piece.startsWith(wordMark)) {
            piece.remove(0, wordMark.size());
            wordBreak = true;
        }
        while (piece.startsWith(' ')) {
            piece.remove(0, 1);
            wordBreak = true;
        }
        if (piece.isEmpty())
            continue;
        if (wordBreak && !bytes.isEmpty())
            bytes += ' ';
        wordBreak = false;
        bytes += piece;
    }
    return decodeTokenBytes(bytes);
}
