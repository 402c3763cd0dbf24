/*
 * Translates a stored hotkey into a Qt key sequence and then into text. The key is looked up by
 * code first, then by the name the hotkey gives itself; modifiers are added only once a key is
 * found. Without a key the sequence is empty, and the display text falls back to the hotkey's own.
 */
#include "ShortcutText.h"

#include <QHash>

namespace {

// Keys whose names are symbols or words rather than the character they type.
int namedKey(quint16 keyCode)
{
    static const QHash<quint16, int> keys = {
        {36, Qt::Key_Return},    {48, Qt::Key_Tab},     {49, Qt::Key_Space},
        {51, Qt::Key_Backspace}, {53, Qt::Key_Escape},  {115, Qt::Key_Home},
        {116, Qt::Key_PageUp},   {117, Qt::Key_Delete}, {119, Qt::Key_End},
        {121, Qt::Key_PageDown}, {123, Qt::Key_Left},   {124, Qt::Key_Right},
        {125, Qt::Key_Down},     {126, Qt::Key_Up},
    };
    // Zero means not in the table and sends qtKey on to the key's name.
    return keys.value(keyCode, 0);
}

int qtKey(const Hotkey& hotkey)
{
    if (const int key = namedKey(hotkey.keyCode))
        return key;
    const std::optional<QString> name = hotkey.keyName();
    if (!name)
        return 0;
    // A lone "F" is the letter and falls through to the character case. "F8" gives n = 8 and
    // Qt::Key_F1 + 7, as Qt numbers F1 to F35 consecutively.
    if (name->size() > 1 && name->startsWith(u'F')) {
        bool ok = false;
        const int n = name->mid(1).toInt(&ok);
        if (ok && n >= 1 && n <= 35)
            return Qt::Key_F1 + n - 1;
        return 0;
    }
    if (name->size() == 1 && name->at(0).unicode() > 0x20 && name->at(0).unicode() < 0x7f)
        return name->at(0).toUpper().unicode(); // Qt's key codes for printable ASCII
    return 0;
}

} // namespace

namespace ShortcutText {

QKeySequence keySequence(const Hotkey& hotkey)
{
    const int key = qtKey(hotkey);
    if (!key)
        return {};
    Qt::KeyboardModifiers mods;
    if (hotkey.modifiers.contains(HotkeyModifiers::Control))
        mods |= Qt::ControlModifier;
    if (hotkey.modifiers.contains(HotkeyModifiers::Option))
        mods |= Qt::AltModifier;
    if (hotkey.modifiers.contains(HotkeyModifiers::Shift))
        mods |= Qt::ShiftModifier;
    // Qt's Meta is the logo key here, which displayString then writes as Super.
    if (hotkey.modifiers.contains(HotkeyModifiers::Command))
        mods |= Qt::MetaModifier;
    return QKeySequence(QKeyCombination(mods, Qt::Key(key)));
}

QString displayString(const Hotkey& hotkey)
{
    const QKeySequence sequence = keySequence(hotkey);
    if (sequence.isEmpty())
        return hotkey.displayString();
    QString text = sequence.toString(QKeySequence::NativeText);
    text.replace(QLatin1String("Meta"), QLatin1String("Super"));
    return text;
}

} // namespace ShortcutText
