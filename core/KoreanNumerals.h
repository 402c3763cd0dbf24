#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

#include <optional>

// Korean numerals as they are spelled in Hangul: the Sino-Korean digits and positions
// (일 이 삼 … 십 백 천 만 억 조), digits read one by one, and the native numerals up to 99.
namespace KoreanNumerals {

// 1 to 9 for 일 … 구; -1 for anything else.
int sinoDigit(QChar c);
// 영 and 공.
bool isZero(QChar c);
// 10, 100, 1000 for 십 백 천; 0 otherwise.
qint64 smallPosition(QChar c);
// 10⁴, 10⁸, 10¹² for 만 억 조; 0 otherwise.
qint64 largePosition(QChar c);

struct Sino {
    qint64 value = 0;
    bool positional = false; // has 십 백 천 만 억 조
};

// A composed Sino-Korean numeral ("이천이십육", "삼만오천", "십"), or a lone 영/공. Two digits
// in a row are not a composed numeral: they are read digit by digit.
std::optional<Sino> parseSino(QStringView s);

// Digits read one by one ("공일공", "일이삼사"): at least two of 영 공 일 … 구.
std::optional<QString> parseDigits(QStringView s);

struct NativeNumeral {
    int value = 0;
    bool attributive = true; // the form said before a counter: 한 두 세 네 스무
};

// Native numerals up to 99: 열 스물 서른 … with 하나/한 … 아홉 after them.
std::optional<NativeNumeral> parseNative(QStringView s);

} // namespace KoreanNumerals
