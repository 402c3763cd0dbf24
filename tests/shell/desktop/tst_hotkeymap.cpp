// The X side of stored shortcuts: key map and auto-repeat detection. No display needed.
#include "KeyNames.h"
#include "x11/KeyRepeatFilter.h"
#include "x11/X11KeyMap.h"

#include <QSet>
#include <QTest>

#include <xcb/xproto.h>

// Checks the conversions from stored key codes to X keysyms, keycodes and modifier masks, and the
// filter that tells a fresh key press from auto-repeat. Most checks are table-driven: a slot
// ending in _data fills the rows, and Qt Test runs the slot of the matching name once per row. One
// table serves both directions of the keysym lookup, so the two maps are held to the same pairs.
// The slots share no state; the filter remembers earlier events, so each run builds its own.
class HotkeyMapTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyNamedKeyHasItsOwnKeysym()
    {
        const QList<quint16> codes = Hotkey::namedKeyCodes();
        // 26 letters, 10 digits, 11 punctuation keys, 14 other named keys and 20 function keys,
        // the same groups as the rows of keysymOfKey_data. A newly named key needs a row there as
        // well as a new total here.
        QCOMPARE(codes.size(), 81);
        QSet<quint32> seen;
        for (quint16 code : codes) {
            const std::optional<quint32> sym = KeyNames::keysym(code);
            QVERIFY2(sym.has_value(), qPrintable(QString::number(code)));
            // Two codes sharing a keysym would make the way back ambiguous: keyCode() could return
            // only one of them.
            QVERIFY2(!seen.contains(*sym), qPrintable(QString::number(code)));
            seen.insert(*sym);
        }
    }

    void keysymOfKey_data()
    {
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<quint32>("keysym");
        // Letters and digits are their Latin-1 code points (lower case for letters).
        const std::pair<int, char> letters[] = {
            {0, 'a'},  {1, 's'},  {2, 'd'},  {3, 'f'},  {4, 'h'},  {5, 'g'},  {6, 'z'},
            {7, 'x'},  {8, 'c'},  {9, 'v'},  {11, 'b'}, {12, 'q'}, {13, 'w'}, {14, 'e'},
            {15, 'r'}, {16, 'y'}, {17, 't'}, {31, 'o'}, {32, 'u'}, {34, 'i'}, {35, 'p'},
            {37, 'l'}, {38, 'j'}, {40, 'k'}, {45, 'n'}, {46, 'm'}};
        // The casts matter: Qt Test checks each value's type against its column, so a plain char
        // would not fit the quint32 one.
        for (const auto& [code, letter] : letters)
            QTest::addRow("letter %c", letter) << code << quint32(letter);
        const std::pair<int, char> digits[] = {{29, '0'}, {18, '1'}, {19, '2'}, {20, '3'},
                                               {21, '4'}, {23, '5'}, {22, '6'}, {26, '7'},
                                               {28, '8'}, {25, '9'}};
        for (const auto& [code, digit] : digits)
            QTest::addRow("digit %c", digit) << code << quint32(digit);
        const std::pair<int, char> punctuation[] = {{24, '='},  {27, '-'}, {30, ']'},  {33, '['},
                                                    {39, '\''}, {41, ';'}, {42, '\\'}, {43, ','},
                                                    {44, '/'},  {47, '.'}, {50, '`'}};
        for (const auto& [code, character] : punctuation)
            QTest::addRow("punctuation %c", character) << code << quint32(character);
        const std::pair<int, quint32> named[] = {
            {36, 0xff0d /* Return */},    {48, 0xff09 /* Tab */},     {49, 0x20 /* space */},
            {51, 0xff08 /* BackSpace */}, {53, 0xff1b /* Escape */},  {115, 0xff50 /* Home */},
            {116, 0xff55 /* Prior */},    {117, 0xffff /* Delete */}, {119, 0xff57 /* End */},
            {121, 0xff56 /* Next */},     {123, 0xff51 /* Left */},   {124, 0xff53 /* Right */},
            {125, 0xff54 /* Down */},     {126, 0xff52 /* Up */}};
        for (const auto& [code, sym] : named)
            QTest::addRow("named %d", code) << code << sym;
        // F1 is 0xffbe and the rest follow in order.
        const int functionCodes[] = {122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                     103, 111, 105, 107, 113, 106, 64, 79,  80,  90};
        // The codes follow no order, so the array's position supplies the number: F1 is code 122
        // with 0xffbe, F20 is code 90 with 0xffbe + 19 = 0xffd1.
        for (int n = 0; n < 20; ++n)
            QTest::addRow("F%d", n + 1) << functionCodes[n] << quint32(0xffbe + n);
    }

    void keysymOfKey()
    {
        QFETCH(int, keyCode);
        QFETCH(quint32, keysym);
        QCOMPARE(KeyNames::keysym(quint16(keyCode)), std::optional<quint32>(keysym));
    }

    // The recorder's direction: a pressed key's keysym back to the stored key code.
    void keyOfKeysym_data() { keysymOfKey_data(); }

    void keyOfKeysym()
    {
        QFETCH(int, keyCode);
        QFETCH(quint32, keysym);
        QCOMPARE(KeyNames::keyCode(keysym), std::optional<quint16>(quint16(keyCode)));
    }

    // The way back takes both cases of a letter, although keysym() gives only the lower one: 'A'
    // and 'a' both lead to code 0. These rows therefore can't join the shared table, which is also
    // read from code to keysym.
    void upperCaseLettersAreTheirKey_data()
    {
        QTest::addColumn<quint32>("keysym");
        QTest::addColumn<int>("keyCode");
        QTest::newRow("A") << quint32('A') << 0;
        QTest::newRow("Z") << quint32('Z') << 6;
        QTest::newRow("M") << quint32('M') << 46;
    }

    void upperCaseLettersAreTheirKey()
    {
        QFETCH(quint32, keysym);
        QFETCH(int, keyCode);
        QCOMPARE(KeyNames::keyCode(keysym), std::optional<quint16>(quint16(keyCode)));
    }

    void keysymsWithoutKeyAreRefused_data()
    {
        QTest::addColumn<quint32>("keysym");
        // The character on a shifted key is not folded back to that key, unlike an upper-case
        // letter.
        QTest::newRow("exclam") << quint32('!');
        QTest::newRow("adiaeresis") << quint32(0xe4);
        QTest::newRow("Hangul") << quint32(0xff31);
        QTest::newRow("Control_L") << quint32(0xffe3);
        // 0xffbe + 20, one past F20, so this pins the upper end of the function key range.
        QTest::newRow("F21") << quint32(0xffd2);
        QTest::newRow("KP_Enter") << quint32(0xff8d);
        QTest::newRow("NoSymbol") << quint32(0);
    }

    void keysymsWithoutKeyAreRefused()
    {
        QFETCH(quint32, keysym);
        QCOMPARE(KeyNames::keyCode(keysym), std::nullopt);
    }

    void keysWithoutNameHaveNoKeysym_data()
    {
        QTest::addColumn<int>("keyCode");
        // Codes between named ones, such as 10 between 9 and 11, catch a lookup that fills gaps;
        // 300 does not fit in a byte and catches one that cuts the code down to 8 bits.
        for (int code : {10, 52, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 65, 76, 114, 127, 300})
            QTest::addRow("%d", code) << code;
    }

    void keysWithoutNameHaveNoKeysym()
    {
        QFETCH(int, keyCode);
        QCOMPARE(KeyNames::keysym(quint16(keyCode)), std::nullopt);
    }

    void functionKeyFallback_data()
    {
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<int>("x11Keycode"); // 0: none
        const int functionCodes[] = {105, 107, 113, 106, 64, 79, 80, 90};
        // F13 to F20 expect the consecutive X keycodes 191 to 198; the sum is taken before the
        // value is streamed, since + binds tighter than <<.
        for (int n = 0; n < 8; ++n)
            QTest::addRow("F%d", n + 13) << functionCodes[n] << 191 + n;
        QTest::newRow("F12 has its keysym everywhere") << 111 << 0;
        QTest::newRow("A") << 0 << 0;
    }

    void functionKeyFallback()
    {
        QFETCH(int, keyCode);
        QFETCH(int, x11Keycode);
        const std::optional<quint8> got = X11KeyMap::functionKeyFallbackKeycode(quint16(keyCode));
        // Zero can stand for "none" because X keycodes start at 8. The stored key code has no such
        // spare value: 0 is the A key.
        QCOMPARE(got.value_or(0), x11Keycode);
    }

    void modifierMask_data()
    {
        QTest::addColumn<qint64>("raw");
        QTest::addColumn<int>("mask");
        QTest::newRow("none") << qint64(0) << 0;
        QTest::newRow("command is Super") << qint64(HotkeyModifiers::Command) << 0x40;
        QTest::newRow("option is Alt") << qint64(HotkeyModifiers::Option) << 0x08;
        QTest::newRow("control") << qint64(HotkeyModifiers::Control) << 0x04;
        QTest::newRow("shift") << qint64(HotkeyModifiers::Shift) << 0x01;
        QTest::newRow("all four") << qint64(15) << (0x40 | 0x08 | 0x04 | 0x01);
        // Bit 16 lies just above the four known modifiers, which together make 15. It must neither
        // reach the X mask nor spoil the Shift beside it.
        QTest::newRow("unknown bits dropped") << qint64(16 | HotkeyModifiers::Shift) << 0x01;
    }

    void modifierMask()
    {
        QFETCH(qint64, raw);
        QFETCH(int, mask);
        QCOMPARE(int(X11KeyMap::modifierMask(HotkeyModifiers(raw))), mask);
        QCOMPARE(XCB_MOD_MASK_4, 0x40); // the masks above are the core protocol's
    }

    // Each step: 'p' press or 'r' release at a server time; `fresh` lists the presses that count.
    void repeatFilter_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("fresh");
        QTest::newRow("single tap") << QStringLiteral("p100 r180") << QStringLiteral("1");
        QTest::newRow("two taps") << QStringLiteral("p100 r180 p400 r470") << QStringLiteral("1 1");
        // Here each repeat arrives as a release and a press with the same time, so a release alone
        // does not end the hold; in "two taps" the next press comes 220 ms after it and counts.
        QTest::newRow("held, release/press pairs")
            << QStringLiteral("p100 r760 p760 r804 p804 r848 p848 r900")
            << QStringLiteral("1 0 0 0");
        QTest::newRow("held, detectable repeat")
            << QStringLiteral("p100 p760 p804 p848 r900") << QStringLiteral("1 0 0 0");
        // With no release seen, only the gap decides: 4900 ms makes a new press, while the 660 ms
        // before the first repeat in the row above does not.
        QTest::newRow("lost release does not block for good")
            << QStringLiteral("p100 p5000") << QStringLiteral("1 1");
        // Server time is 32 bits wide: from 4294967200 it is 96 ms to the wrap and 20 more to the
        // second press, 116 in all. Comparing the times directly, without unsigned subtraction,
        // would see a jump backwards.
        QTest::newRow("server time wraps")
            << QStringLiteral("p4294967200 p20 r60 p500") << QStringLiteral("1 0 1");
    }

    void repeatFilter()
    {
        QFETCH(QString, steps);
        QFETCH(QString, fresh);
        KeyRepeatFilter filter;
        QStringList got;
        for (const QString& step : steps.split(u' ')) {
            const quint32 time = step.mid(1).toUInt();
            // Only presses add a result, so `fresh` has one entry per 'p' step and none for
            // releases.
            if (step.startsWith(u'p'))
                got << (filter.press(time) ? QStringLiteral("1") : QStringLiteral("0"));
            else
                filter.release(time);
        }
        QCOMPARE(got.join(u' '), fresh);
    }

    void resetForgetsHeldKey()
    {
        KeyRepeatFilter filter;
        QVERIFY(filter.press(100));
        filter.reset();
        // Only 50 ms after the first press and with no release between, this would be a repeat if
        // reset() had kept the held key.
        QVERIFY(filter.press(150));
    }
};

// Runs with a QCoreApplication, which connects to no display. The moc include below is needed
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(HotkeyMapTest)
#include "tst_hotkeymap.moc"
