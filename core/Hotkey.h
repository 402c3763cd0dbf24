#pragma once

#include <QJsonObject>
#include <QString>
#include <QtGlobal>

#include <optional>

// A set of modifier keys. Unknown bits are kept (they make a shortcut invalid).
class HotkeyModifiers {
public:
    enum Member : qint64 { Command = 1, Option = 2, Control = 4, Shift = 8 };

    constexpr HotkeyModifiers() = default;
    constexpr explicit HotkeyModifiers(qint64 rawValue) : m_rawValue(rawValue) {}
    constexpr HotkeyModifiers(std::initializer_list<Member> members)
    {
        for (Member m : members)
            m_rawValue |= m;
    }

    constexpr qint64 rawValue() const { return m_rawValue; }
    constexpr bool contains(Member m) const { return (m_rawValue & m) == m; }
    constexpr bool contains(HotkeyModifiers other) const
    {
        return (m_rawValue & other.m_rawValue) == other.m_rawValue;
    }
    constexpr bool isEmpty() const { return m_rawValue == 0; }
    constexpr bool isDisjoint(HotkeyModifiers other) const
    {
        return (m_rawValue & other.m_rawValue) == 0;
    }
    constexpr void insert(Member m) { m_rawValue |= m; }
    constexpr void remove(Member m) { m_rawValue &= ~qint64(m); }
    constexpr HotkeyModifiers operator|(HotkeyModifiers o) const
    {
        return HotkeyModifiers(m_rawValue | o.m_rawValue);
    }
    constexpr HotkeyModifiers operator&(HotkeyModifiers o) const
    {
        return HotkeyModifiers(m_rawValue & o.m_rawValue);
    }
    constexpr HotkeyModifiers operator^(HotkeyModifiers o) const
    {
        return HotkeyModifiers(m_rawValue ^ o.m_rawValue);
    }

    // Modifier mask in the classic Mac hot-key numbering, kept as the shortcut's portable form.
    quint32 carbonFlags() const;
    // "⌃⌥⇧⌘" order, nothing between them.
    QString symbols() const;

    friend constexpr bool operator==(HotkeyModifiers, HotkeyModifiers) = default;

private:
    qint64 m_rawValue = 0;
};

inline size_t qHash(HotkeyModifiers m, size_t seed = 0) noexcept
{
    return ::qHash(m.rawValue(), seed);
}

// The global dictation shortcut: a virtual key code (Mac numbering, as stored in the settings)
// and the modifiers that must be held.
struct Hotkey {
    quint16 keyCode = 96;
    HotkeyModifiers modifiers;

    static constexpr quint16 defaultKeyCode = 96; // F5
    static Hotkey defaultHotkey() { return Hotkey{defaultKeyCode, HotkeyModifiers()}; }

    std::optional<QString> keyName() const;
    bool isFunctionKey() const;
    bool isValid() const;
    QString displayString() const;

    QJsonObject toJson() const;
    // Fails on a missing member, a null, a wrong type or a key code outside 0–65535.
    static std::optional<Hotkey> fromJson(const QJsonValue& value);

    // Every key code that has a name, in ascending order.
    static QList<quint16> namedKeyCodes();

    friend bool operator==(const Hotkey&, const Hotkey&) = default;
};

size_t qHash(const Hotkey& hotkey, size_t seed = 0) noexcept;
