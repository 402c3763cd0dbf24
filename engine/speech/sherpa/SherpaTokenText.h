#pragma once

#include <QByteArrayList>
#include <QString>

#include <cstdint>

// The text of a recognizer's result, made from its tokens. The library's own text drops the
// spaces between Hangul words, which Korean needs.
class SherpaTokenText {
public:
    // The transcript of a result's tokens in the forms the library hands them out: a piece that
    // starts a word begins with a space (or, from other models, the word mark "▁"); byte pieces
    // arrive as single raw bytes (or "<0xNN>").
    static QString join(const QByteArrayList& tokens);

    // The text of a live or an offline result: from its tokens, spaced as Korean is written, or
    // the library's own text when it gave none.
    template <typename Result> static QString of(const Result& result)
    {
        if (result.count <= 0 || !result.tokens_arr)
            return QString::fromUtf8(result.text ? result.text : "");
        QByteArrayList tokens;
        tokens.reserve(result.count);
        for (int32_t i = 0; i < result.count; ++i)
            tokens << QByteArray(result.tokens_arr[i] ? result.tokens_arr[i] : "");
        return join(tokens);
    }
};
