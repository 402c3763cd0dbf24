/*
 * Converts a serialized sentencepiece model into vocabulary text, one line for each piece in the
 * model's order. fromModel() walks the outer message and passes each piece to line(), which walks
 * the inner one; both read through a Wire, which checks the remaining length before it takes
 * bytes. Damaged input at either level gives nothing at all, never a partial vocabulary.
 */
#include "SentencePieceVocabulary.h"

#include <cstdio>
#include <cstring>

namespace SentencePieceVocabulary {

namespace {

// A reader of protobuf's wire format, just enough for ModelProto.pieces (field 1, repeated
// SentencePiece {1: piece, 2: score}); every other field is skipped.
class Wire {
public:
    // Keeps pointers and copies nothing: the buffer must outlive the reader and the views bytes()
    // returns.
    Wire(const char* data, qsizetype size) : m_data(data), m_end(data + size) {}
    bool atEnd() const { return m_data == m_end; }

    // Seven bits a byte, lowest group first, with the high bit set while more follow: AC 02 gives
    // 44 + (2 << 7) = 300. A value still unfinished after ten bytes is refused.
    std::optional<quint64> varint()
    {
        quint64 value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (m_data == m_end)
                return std::nullopt;
            const auto byte = quint8(*m_data++);
            value |= quint64(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                return value;
        }
        return std::nullopt;
    }

    // The bytes of a length-delimited field.
    std::optional<QByteArrayView> bytes()
    {
        const auto length = varint();
        // Compared as unsigned 64-bit before the cast, so a huge length can neither turn negative
        // nor carry the pointer past the end.
        if (!length || *length > quint64(m_end - m_data))
            return std::nullopt;
        const QByteArrayView view(m_data, qsizetype(*length));
        m_data += *length;
        return view;
    }

    std::optional<quint32> fixed32()
    {
        if (m_end - m_data < 4)
            return std::nullopt;
        quint32 value = 0;
        // Puts the bytes together from the last to the first, which reads little-endian data on
        // any host: 00 00 80 3F becomes 0x3F800000, the bits of 1.0f.
        for (int i = 3; i >= 0; --i)
            value = (value << 8) | quint8(m_data[i]);
        m_data += 4;
        return value;
    }

    // Skips a field of `wireType`; false when the data ends or the type is unknown.
    bool skip(quint64 wireType)
    {
        switch (wireType) {
        case 0:
            return varint().has_value();
        case 1:
            if (m_end - m_data < 8)
                return false;
            m_data += 8;
            return true;
        case 2:
            return bytes().has_value();
        case 5:
            return fixed32().has_value();
        default:
            return false; // groups are not used by sentencepiece
        }
    }

private:
    const char* m_data;
    const char* m_end;
};

// One SentencePiece message as "piece\tscore".
std::optional<QByteArray> line(QByteArrayView message)
{
    Wire wire(message.data(), message.size());
    QByteArray piece;
    float score = 0.0f;
    while (!wire.atEnd()) {
        const auto key = wire.varint();
        if (!key)
            return std::nullopt;
        // The key carries the field number above three bits of wire type: 0x15 is 21, so field 2
        // with type 5, the score.
        const quint64 field = *key >> 3;
        const quint64 type = *key & 7;
        if (field == 1 && type == 2) {
            const auto text = wire.bytes();
            if (!text)
                return std::nullopt;
            piece = text->toByteArray();
        } else if (field == 2 && type == 5) {
            const auto bits = wire.fixed32();
            if (!bits)
                return std::nullopt;
            // Copies the bits as they are; a cast would convert the integer's value instead.
            std::memcpy(&score, &*bits, sizeof score);
        } else if (!wire.skip(type)) {
            return std::nullopt;
        }
    }
    // spm_export_vocab writes the float with an ostream's default format, which is printf's %g.
    char number[64];
    // %g keeps six significant digits, so -3.4657359 is written as -3.46574. A piece without a
    // score gets 0.
    std::snprintf(number, sizeof number, "%g", double(score));
    return piece + '\t' + number + '\n';
}

} // namespace

std::optional<QByteArray> fromModel(const QByteArray& model)
{
    Wire wire(model.constData(), model.size());
    QByteArray vocabulary;
    int pieces = 0;
    while (!wire.atEnd()) {
        const auto key = wire.varint();
        if (!key)
            return std::nullopt;
        const quint64 field = *key >> 3;
        const quint64 type = *key & 7;
        if (field == 1 && type == 2) {
            const auto message = wire.bytes();
            if (!message)
                return std::nullopt;
            const auto text = line(*message);
            if (!text)
                return std::nullopt;
            vocabulary += *text;
            ++pieces;
        } else if (field == 0 || !wire.skip(type)) {
            return std::nullopt;
        }
    }
    // Empty input ends up here too, so a returned vocabulary has at least one line.
    if (pieces == 0)
        return std::nullopt;
    return vocabulary;
}

} // namespace SentencePieceVocabulary
