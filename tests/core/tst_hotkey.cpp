/*
 * Pins down the shortcut value type: which combinations count as valid, how they are displayed,
 * their Carbon flags and their JSON form. Most cases are table rows that pair a key code and a raw
 * modifier number with the expected results. Decoding and validity are kept apart throughout: a
 * stored shortcut with unknown modifier bits still decodes and round-trips unchanged, and only
 * isValid() turns it down.
 */
#include "Hotkey.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

using M = HotkeyModifiers;

class TestHotkey : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void defaultShortcut()
    {
        const Hotkey h = Hotkey::defaultHotkey();
        QCOMPARE(h.keyCode, quint16(96));
        QVERIFY(h.modifiers.isEmpty());
        QVERIFY(h.isValid());
        QVERIFY(h.isFunctionKey());
        QCOMPARE(h.displayString(), u"F5"_s);
        QCOMPARE(h.modifiers.carbonFlags(), 0u);
    }

    // The rows spell out the rule for validity. A function key may stand alone, another named key
    // needs command, option or control, and shift by itself is not enough. A key without a name is
    // invalid with any modifier tried here, yet still gets a display text built from its number.
    void shortcuts_data()
    {
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<qint64>("modifiers");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("display");
        QTest::addColumn<uint>("carbon");
        QTest::newRow("F1 alone") << 122 << qint64(0) << true << u"F1"_s << 0u;
        QTest::newRow("F20 with shift") << 90 << qint64(M::Shift) << true << u"⇧F20"_s << 0x200u;
        QTest::newRow("A alone") << 0 << qint64(0) << false << u"A"_s << 0u;
        QTest::newRow("A with shift") << 0 << qint64(M::Shift) << false << u"⇧A"_s << 0x200u;
        QTest::newRow("A with shift and command")
            << 0 << qint64(M::Shift | M::Command) << true << u"⇧⌘A"_s << 0x300u;
        // 15 is all four members: command 1, option 2, control 4 and shift 8. The Carbon value is
        // the sum 0x100 + 0x800 + 0x1000 + 0x200 = 0x1B00.
        QTest::newRow("space with all four")
            << 49 << qint64(15) << true << u"⌃⌥⇧⌘Space"_s << 0x1B00u;
        QTest::newRow("unnamed key with command")
            << 10 << qint64(M::Command) << false << u"⌘키 10"_s << 0x100u;
        QTest::newRow("unnamed key alone") << 10 << qint64(0) << false << u"키 10"_s << 0u;
        QTest::newRow("modifier key code")
            << 56 << qint64(M::Control) << false << u"⌃키 56"_s << 0x1000u;
        // 16 lies outside the four members. It spoils validity but leaves no trace in the display
        // text or the Carbon flags.
        QTest::newRow("unknown bit makes F5 invalid") << 96 << qint64(16) << false << u"F5"_s << 0u;
        // With -1 every bit is set, so all four symbols show, and the bits beyond them make the
        // shortcut invalid.
        QTest::newRow("negative raw value") << 96 << qint64(-1) << false << u"⌃⌥⇧⌘F5"_s << 0x1B00u;
        QTest::newRow("escape with command")
            << 53 << qint64(M::Command) << true << u"⌘⎋"_s << 0x100u;
        QTest::newRow("option alone suffices")
            << 2 << qint64(M::Option) << true << u"⌥D"_s << 0x800u;
        QTest::newRow("control with return")
            << 36 << qint64(M::Control) << true << u"⌃↩"_s << 0x1000u;
        QTest::newRow("backslash") << 42 << qint64(M::Control) << true << u"⌃\\"_s << 0x1000u;
        QTest::newRow("grave accent") << 50 << qint64(M::Option) << true << u"⌥`"_s << 0x800u;
        QTest::newRow("page down")
            << 121 << qint64(M::Command) << true << u"⌘Page Down"_s << 0x100u;
    }
    void shortcuts()
    {
        QFETCH(int, keyCode);
        QFETCH(qint64, modifiers);
        QFETCH(bool, valid);
        QFETCH(QString, display);
        QFETCH(uint, carbon);
        const Hotkey h{quint16(keyCode), M(modifiers)};
        QCOMPARE(h.isValid(), valid);
        QCOMPARE(h.displayString(), display);
        QCOMPARE(h.modifiers.carbonFlags(), carbon);
    }

    void keyTables()
    {
        const QList<quint16> named = Hotkey::namedKeyCodes();
        QCOMPARE(named.size(), 81);
        int functionKeys = 0;
        // The Boolean adds 1 for each function key, so the sum must come to F1 to F20.
        for (quint16 code : named)
            functionKeys += Hotkey{code, M()}.isFunctionKey();
        QCOMPARE(functionKeys, 20);
        // Codes in the gaps of the table; a name for one of them would make it usable in a
        // shortcut.
        for (quint16 code : {10, 52, 54, 63, 65, 114})
            QVERIFY(!(Hotkey{code, M()}.keyName()));
    }

    void optionSet()
    {
        M m{M::Command, M::Shift};
        QCOMPARE(m.rawValue(), qint64(9));
        QVERIFY(m.contains(M::Command));
        m.remove(M::Command);
        m.insert(M::Control);
        // 9 less command (1) plus control (4) gives 12.
        QCOMPARE(m.rawValue(), qint64(12));
        QVERIFY((M{M::Control} | M{M::Option}).contains(M{M::Option}));
        QVERIFY(M{M::Control}.isDisjoint(M{M::Shift}));
        // 0x13 is command, option and the unknown bit 0x10. The raw value keeps that bit, the
        // symbols leave it out.
        QCOMPARE(M(0x13).rawValue(), qint64(0x13));
        QCOMPARE(M(0x13).symbols(), u"⌥⌘"_s);
        QCOMPARE(M{}.symbols(), QString());
    }

    void jsonDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<qint64>("modifiers");
        QTest::newRow("default") << QByteArray(R"({"keyCode":96,"modifiers":0})") << true << 96
                                 << qint64(0);
        QTest::newRow("max key code")
            << QByteArray(R"({"modifiers":9,"keyCode":65535})") << true << 65535 << qint64(9);
        // 99 is 64 + 32 + 2 + 1, so it has bits beyond the four members, and these must survive
        // decoding.
        QTest::newRow("modifiers 99 decode")
            << QByteArray(R"({"keyCode":0,"modifiers":99})") << true << 0 << qint64(99);
        QTest::newRow("negative modifiers decode")
            << QByteArray(R"({"keyCode":0,"modifiers":-3})") << true << 0 << qint64(-3);
        // One above what 16 bits hold. Without a range check it would wrap to 0, which is the A
        // key.
        QTest::newRow("key code above range")
            << QByteArray(R"({"keyCode":65536,"modifiers":0})") << false << 0 << qint64(0);
        QTest::newRow("negative key code")
            << QByteArray(R"({"keyCode":-1,"modifiers":0})") << false << 0 << qint64(0);
        QTest::newRow("fractional key code")
            << QByteArray(R"({"keyCode":1.5,"modifiers":0})") << false << 0 << qint64(0);
        QTest::newRow("string key code")
            << QByteArray(R"({"keyCode":"96","modifiers":0})") << false << 0 << qint64(0);
        QTest::newRow("fractional modifiers")
            << QByteArray(R"({"keyCode":96,"modifiers":0.5})") << false << 0 << qint64(0);
        QTest::newRow("missing modifiers")
            << QByteArray(R"({"keyCode":96})") << false << 0 << qint64(0);
        QTest::newRow("null key code")
            << QByteArray(R"({"keyCode":null,"modifiers":0})") << false << 0 << qint64(0);
        QTest::newRow("not an object") << QByteArray(R"([96,0])") << false << 0 << qint64(0);
    }
    void jsonDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        QJsonValue value;
        const QJsonDocument doc = QJsonDocument::fromJson(json);
        // A JSON document holds an object or an array. The array is passed on as such, so that the
        // last row tests a value of the wrong type rather than an empty object.
        value = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
        const std::optional<Hotkey> h = Hotkey::fromJson(value);
        QCOMPARE(h.has_value(), decodes);
        // The expected numbers are read only here, as the zeros in the failing rows are mere
        // fillers.
        if (decodes) {
            QFETCH(int, keyCode);
            QFETCH(qint64, modifiers);
            QCOMPARE(int(h->keyCode), keyCode);
            QCOMPARE(h->modifiers.rawValue(), modifiers);
        }
    }

    void jsonRoundTrip()
    {
        // The last value is not a valid shortcut, but it must come back unchanged all the same.
        for (const Hotkey& h :
             {Hotkey::defaultHotkey(), Hotkey{0, M{M::Shift, M::Command}}, Hotkey{65535, M(99)}}) {
            const QJsonObject o = h.toJson();
            // The keys come back in alphabetical order, so this checks which keys exist, not the
            // order they were added in.
            QCOMPARE(o.keys(), (QStringList{u"keyCode"_s, u"modifiers"_s}));
            QCOMPARE(Hotkey::fromJson(o), std::optional<Hotkey>(h));
        }
        QCOMPARE(Hotkey::defaultHotkey().toJson().value(u"keyCode"_s).toInt(), 96);
    }

    void hashing()
    {
        // The third element differs from the default only in its modifiers, so equality has to
        // look at both fields; the repeated default collapses into one.
        QSet<Hotkey> set{Hotkey::defaultHotkey(), Hotkey::defaultHotkey(), Hotkey{96, M(1)}};
        QCOMPARE(set.size(), 2);
    }
};

// Runs without an application object, which none of these tests needs.
QTEST_APPLESS_MAIN(TestHotkey)
#include "tst_hotkey.moc"
