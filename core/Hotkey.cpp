/*
 * Describes a keyboard shortcut as a key code plus modifier bits, and names, checks, stores and
 * hashes it. Two fixed tables drive this: one gives the names of the known keys, the other marks
 * the function keys, which may stand without a modifier. Reading from JSON checks only types and
 * the key code's range, so a parsed shortcut may still be unusable. Call isValid() before relying
 * on one.
 */
#include "Hotkey.h"

#include <QHash>
#include <QJsonValue>
#include <QSet>

#include <algorithm>

namespace {

// The same codes as the "Function keys" rows in keyNames(). Keep the two in step: isValid() looks
// for a name first, so a code added only here stays invalid.
const QSet<quint16>& functionKeyCodes()
{
    static const QSet<quint16> codes = {122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                        103, 111, 105, 107, 113, 106, 64, 79,  80,  90};
    return codes;
}

// Built once, on first use. This table also decides which keys are allowed: a code without a row,
// such as 10, fails isValid() and is shown by its number.
const QHash<quint16, QString>& keyNames()
{
    static const QHash<quint16, QString> names = [] {
        QHash<quint16, QString> n;
        const std::pair<quint16, const char16_t*> table[] = {
            // Letters
            {0, u"A"},
            {1, u"S"},
            {2, u"D"},
            {3, u"F"},
            {4, u"H"},
            {5, u"G"},
            {6, u"Z"},
            {7, u"X"},
            {8, u"C"},
            {9, u"V"},
            {11, u"B"},
            {12, u"Q"},
            {13, u"W"},
            {14, u"E"},
            {15, u"R"},
            {16, u"Y"},
            {17, u"T"},
            {31, u"O"},
            {32, u"U"},
            {34, u"I"},
            {35, u"P"},
            {37, u"L"},
            {38, u"J"},
            {40, u"K"},
            {45, u"N"},
            {46, u"M"},
            // Digits
            {18, u"1"},
            {19, u"2"},
            {20, u"3"},
            {21, u"4"},
            {23, u"5"},
            {22, u"6"},
            {26, u"7"},
            {28, u"8"},
            {25, u"9"},
            {29, u"0"},
            // Punctuation
            {24, u"="},
            {27, u"-"},
            {30, u"]"},
            {33, u"["},
            {39, u"'"},
            {41, u";"},
            {42, u"\\"},
            {43, u","},
            {44, u"/"},
            {47, u"."},
            {50, u"`"},
            // Named keys
            {36, u"\u21A9"},
            {48, u"\u21E5"},
            {49, u"Space"},
            {51, u"\u232B"},
            {53, u"\u238B"},
            {115, u"Home"},
            {116, u"Page Up"},
            {117, u"\u2326"},
            {119, u"End"},
            {121, u"Page Down"},
            {123, u"\u2190"},
            {124, u"\u2192"},
            {125, u"\u2193"},
            {126, u"\u2191"},
            // Function keys
            {122, u"F1"},
            {120, u"F2"},
            {99, u"F3"},
            {118, u"F4"},
            {96, u"F5"},
            {97, u"F6"},
            {98, u"F7"},
            {100, u"F8"},
            {101, u"F9"},
            {109, u"F10"},
            {103, u"F11"},
            {111, u"F12"},
            {105, u"F13"},
            {107, u"F14"},
            {113, u"F15"},
            {106, u"F16"},
            {64, u"F17"},
            {79, u"F18"},
            {80, u"F19"},
            {90, u"F20"},
        };
        for (const auto& [code, name] : table)
            n.insert(code, QString::fromUtf16(name));
        return n;
    }();
    return names;
}

// 1 + 2 + 4 + 8 = 15. The bits have no gaps, so isValid() can find unknown ones with a plain range
// check; a new member has to take the next bit, 16, and be added here.
constexpr qint64 allMembers = HotkeyModifiers::Command | HotkeyModifiers::Option |
                              HotkeyModifiers::Control | HotkeyModifiers::Shift;

// Exact integers only: 1.5, "96" and out-of-range values are refused.
std::optional<qint64> integerValue(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    // toInteger() returns its argument when the number is not an exact integer. Asking with two
    // different defaults exposes that: 96 gives 96 twice, while 1.5 gives 0 and then 1.
    const qint64 a = v.toInteger(0);
    const qint64 b = v.toInteger(1);
    if (a != b)
        return std::nullopt;
    return a;
}

} // namespace

// Translates bit by bit, since the two numberings differ: Command and Shift, 1 | 8 here, become
// 0x100 | 0x200 = 0x300. Unknown bits are left out.
quint32 HotkeyModifiers::carbonFlags() const
{
    quint32 flags = 0;
    if (contains(Command))
        flags |= 0x100;
    if (contains(Option))
        flags |= 0x800;
    if (contains(Control))
        flags |= 0x1000;
    if (contains(Shift))
        flags |= 0x200;
    return flags;
}

QString HotkeyModifiers::symbols() const
{
    QString s;
    if (contains(Control))
        s += QChar(0x2303);
    if (contains(Option))
        s += QChar(0x2325);
    if (contains(Shift))
        s += QChar(0x21E7);
    if (contains(Command))
        s += QChar(0x2318);
    return s;
}

std::optional<QString> Hotkey::keyName() const
{
    const auto& names = keyNames();
    const auto it = names.constFind(keyCode);
    if (it == names.constEnd())
        return std::nullopt;
    return it.value();
}

bool Hotkey::isFunctionKey() const
{
    return functionKeyCodes().contains(keyCode);
}

bool Hotkey::isValid() const
{
    if (!keyNames().contains(keyCode))
        return false;
    // Refuses unknown bits, which the class itself keeps: 16 is above 15, and a negative raw value
    // has the sign bit set.
    if (modifiers.rawValue() < 0 || modifiers.rawValue() > allMembers)
        return false;
    if (isFunctionKey())
        return true;
    // Shift alone is not enough for an ordinary key, because Shift+A is just a capital letter. F5
    // with no modifiers has already been accepted above.
    return modifiers.contains(HotkeyModifiers::Command) ||
           modifiers.contains(HotkeyModifiers::Option) ||
           modifiers.contains(HotkeyModifiers::Control);
}

// Works for invalid shortcuts too: Command with the unnamed code 10 gives "⌘키 10", and
// Shift+Command with code 49 gives "⇧⌘Space".
QString Hotkey::displayString() const
{
    const std::optional<QString> name = keyName();
    return modifiers.symbols() + (name ? *name : QStringLiteral("키 ") + QString::number(keyCode));
}

QJsonObject Hotkey::toJson() const
{
    return QJsonObject{{QStringLiteral("keyCode"), int(keyCode)},
                       {QStringLiteral("modifiers"), modifiers.rawValue()}};
}

std::optional<Hotkey> Hotkey::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const std::optional<qint64> code = integerValue(o.value(QStringLiteral("keyCode")));
    const std::optional<qint64> mods = integerValue(o.value(QStringLiteral("modifiers")));
    // The range has to be checked before the cast below: 65536 would wrap to 0, the code for A.
    if (!code || !mods || *code < 0 || *code > 65535)
        return std::nullopt;
    // The modifiers are taken as they are, unknown bits included, so that isValid() can refuse
    // them later.
    return Hotkey{quint16(*code), HotkeyModifiers(*mods)};
}

QList<quint16> Hotkey::namedKeyCodes()
{
    QList<quint16> codes = keyNames().keys();
    // QHash keeps its keys in no fixed order, so the ascending order promised to callers comes
    // from this sort.
    std::sort(codes.begin(), codes.end());
    return codes;
}

size_t qHash(const Hotkey& hotkey, size_t seed) noexcept
{
    // Covers the same two fields as operator==, so equal shortcuts hash alike; a field added to
    // one belongs in the other.
    return qHashMulti(seed, hotkey.keyCode, hotkey.modifiers.rawValue());
}
