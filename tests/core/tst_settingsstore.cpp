/*
 * Checks that settings survive being stored, read back and damaged, and that the settings and
 * history stores treat unreadable documents and refused writes alike. The decoding tests put raw
 * JSON into a store over a temporary folder, or hand it to decode(), and compare the settings and
 * the clean flag that come out. The saving tests keep one SettingsStore alive over many changes
 * and compare the stored bytes with a fresh encode(). The failure tests run against in-memory
 * preferences that can be told to fail, going through a small wrapper that hides which of the two
 * stores is in use. Where persistence itself matters, a second FilePreferencesStore over the same
 * folder does the reading.
 */
#include "FilePreferencesStore.h"
#include "HistoryStore.h"
#include "MemoryPreferences.h"
#include "SettingsStore.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {
// Holds hex letters on purpose: entryFields() stores it in lower case and encoding() expects it
// back in upper case, which an id of digits alone could not show.
const QByteArray uuid1 = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
const QByteArray uuid2 = "11111111-2222-3333-4444-555555555555";

// Preferences whose values can be made unreadable, impossible to set aside, or unwritable, in
// the folder where a user's would be.
class ScriptedPreferences : public TestSupport::MemoryPreferences {
public:
    // The switches the tests turn, such as unreadable, asideWorks and writeFailure, are inherited;
    // this class adds nothing but the folder, so that problem texts can be checked for a path.
    ScriptedPreferences() { folder = u"/home/user/.config/wordlark/"_s; }
};

// Loads and saves one of the two documents; the problem of each step.
struct DocumentUnderTest {
    // Chooses the store: SettingsStore::key means the settings, and any other value falls through
    // to the history.
    QString key;
    // A reference, so the preferences must outlive this object, and a switch changed between two
    // calls takes effect in the next one.
    ScriptedPreferences& prefs;
    // Builds its own store for the call, so the problem returned comes from this load and not from
    // something an earlier call left in a store.
    QString loadProblem()
    {
        if (key == SettingsStore::key) {
            SettingsStore store(prefs);
            store.load();
            return store.problem();
        }
        HistoryStore store(prefs);
        store.load();
        return store.problem();
    }
    // Saves twice, as a session of changes does.
    std::pair<bool, QString> saveTwice()
    {
        // Loads before saving, in the same store, because how the loading went decides whether the
        // old document has to be kept aside first. The result of the first save is dropped; the
        // returned flag and problem describe the state after the second.
        if (key == SettingsStore::key) {
            SettingsStore store(prefs);
            AppSettings s = store.load();
            s.autoCopy = true;
            store.save(s);
            // A second, different change, so that the two saves have different documents to write.
            s.compactPanel = true;
            const bool ok = store.save(s);
            return {ok, store.problem()};
        }
        HistoryStore store(prefs);
        TranscriptHistory h = store.load();
        // The history counterpart of the two settings changes: one transcript is added before each
        // save.
        h.add(u"하나"_s, QDateTime::currentDateTimeUtc());
        store.save(h);
        h.add(u"둘"_s, QDateTime::currentDateTimeUtc());
        const bool ok = store.save(h);
        return {ok, store.problem()};
    }
};
// One change to the settings between two saves.
using Step = std::function<void(AppSettings&)>;

// The id is random, so two calls with the same number give equal texts but unequal entries.
// entry(3) gives "단어 3" and "Word3" with an empty category.
DictionaryEntry entry(int n, const QString& category = QString())
{
    return {QUuid::createUuid(), u"단어 %1"_s.arg(n), u"Word%1"_s.arg(n), category};
}

// Numbers the entries from `from` upwards: entries(500, 10) makes 10 to 509, which keeps texts
// apart from those of entries(10).
DictionaryEntries entries(int count, int from = 0)
{
    DictionaryEntries list;
    // The category depends on the position i, not on the number in the text: of ten entries, 0, 3,
    // 6 and 9 get one and the rest have none, so both forms occur in the list.
    for (int i = 0; i < count; ++i)
        list.append(entry(from + i, i % 3 ? QString() : u"개발"_s));
    return list;
}

// Saves after every step with one store, as the saver does, and checks that what is stored is
// byte for byte the settings' fresh encoding; the step where it is not, or -1.
int firstWrongSave(const QList<Step>& steps, AppSettings settings)
{
    // One store for the whole run is the point: whatever it keeps from one save to reuse in the
    // next gets exercised. A new store per step would have nothing to reuse.
    ScriptedPreferences prefs;
    SettingsStore store(prefs);
    // The starting settings are saved before any step runs, and 0 stands for a failure here.
    if (!store.save(settings) ||
        prefs.values.value(SettingsStore::key) != SettingsStore::encode(settings))
        return 0;
    // Each step edits the settings left by the one before, so the changes add up. The result
    // counts from 1: if the second step's save is refused or its bytes differ, 2 comes back.
    for (qsizetype i = 0; i < steps.size(); ++i) {
        steps[i](settings);
        if (!store.save(settings) ||
            prefs.values.value(SettingsStore::key) != SettingsStore::encode(settings))
            return int(i + 1);
    }
    // Not 0, since that already means that the starting save went wrong.
    return -1;
}
} // namespace

// Lets the list of steps travel through a test column and QFETCH, which work on meta-types. The
// macro has to stand outside the unnamed namespace, at global scope.
Q_DECLARE_METATYPE(QList<Step>)

class TestSettingsStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The folder is new and empty, so load() finds no document at all, which is a different case
    // from the empty and broken documents in decoding_data().
    void nothingStoredGivesDefaults()
    {
        QTemporaryDir dir;
        FilePreferencesStore prefs(dir.path());
        const AppSettings s = SettingsStore(prefs).load();
        QCOMPARE(s, AppSettings{});
        QCOMPARE(s.hotkey, Hotkey::defaultHotkey());
        // The comparison with AppSettings{} would hold whatever the defaults were; this line pins
        // some of them, so a changed default shows up here.
        QVERIFY(!s.autoCopy && !s.compactPanel && s.dictionary.isEmpty());
    }

    // Wherever a hotkey is missing or refused, the row expects key code 96 without modifiers, the
    // default. The other columns show that one bad member does not cost its neighbours.
    void decoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<qint64>("modifiers");
        QTest::addColumn<bool>("autoCopy");
        QTest::addColumn<int>("entries");
        QTest::addColumn<bool>("compact");

        QTest::newRow("not JSON") << QByteArray("{nope") << 96 << qint64(0) << false << 0 << false;
        QTest::newRow("top-level array")
            << QByteArray("[1,2]") << 96 << qint64(0) << false << 0 << false;
        QTest::newRow("empty object") << QByteArray("{}") << 96 << qint64(0) << false << 0 << false;
        QTest::newRow("only autoCopy")
            << QByteArray(R"({"autoCopy":true})") << 96 << qint64(0) << true << 0 << false;
        // Key code 0 is a readable number but is refused without a modifier. autoCopy and
        // compactPanel from the same document must still come through as true.
        QTest::newRow("plain A becomes F5, rest kept")
            << QByteArray(
                   R"({"hotkey":{"keyCode":0,"modifiers":0},"autoCopy":true,"compactPanel":true})")
            << 96 << qint64(0) << true << 0 << true;
        QTest::newRow("hotkey as string") << QByteArray(R"({"hotkey":"F6","compactPanel":true})")
                                          << 96 << qint64(0) << false << 0 << true;
        // The key code 97 is fine by itself, yet 96 is expected: a hotkey is taken whole or
        // replaced whole, never half from the document and half from the default.
        QTest::newRow("hotkey without modifiers")
            << QByteArray(R"({"hotkey":{"keyCode":97},"autoCopy":true})") << 96 << qint64(0) << true
            << 0 << false;
        QTest::newRow("valid custom hotkey")
            << QByteArray(R"({"hotkey":{"keyCode":2,"modifiers":6}})") << 2 << qint64(6) << false
            << 0 << false;
        // 99 is 64 + 32 + 2 + 1. The expected result is 96 with no modifiers, so the extra bits
        // are not masked off to rescue key 97; the whole hotkey is dropped.
        QTest::newRow("unknown modifier bits")
            << QByteArray(R"({"hotkey":{"keyCode":97,"modifiers":99}})") << 96 << qint64(0) << false
            << 0 << false;
        // The text "true" is not converted to a boolean; the member falls back to its default,
        // false.
        QTest::newRow("autoCopy as string")
            << QByteArray(R"({"autoCopy":"true"})") << 96 << qint64(0) << false << 0 << false;
        QTest::newRow("null members")
            << QByteArray(
                   R"({"hotkey":null,"autoCopy":null,"dictionary":null,"compactPanel":null})")
            << 96 << qint64(0) << false << 0 << false;
        QTest::newRow("dictionary as string")
            << QByteArray(
                   R"({"dictionary":"x","autoCopy":true,"hotkey":{"keyCode":2,"modifiers":1}})")
            << 2 << qint64(1) << true << 0 << false;
        QTest::newRow("unknown members ignored")
            << QByteArray(R"({"future":1,"compactPanel":true})") << 96 << qint64(0) << false << 0
            << true;
        // Five elements go in: a complete entry, one whose id is no UUID, one with a null spoken
        // text, a bare number, and one whose category is a number. Two are expected to remain, and
        // decoding() compares the number of entries, not which ones they are.
        QTest::newRow("damaged entries dropped, others kept")
            << QByteArray(R"({"dictionary":[{"id":")" + uuid1 +
                          R"(","spoken":"a","written":"b"},)"
                          R"({"id":"not-a-uuid","spoken":"c","written":"d"},)"
                          R"({"id":")" +
                          uuid2 +
                          R"(","spoken":null,"written":"d"},)"
                          R"(7,{"id":")" +
                          uuid2 + R"(","spoken":"e","written":"f","category":5}]})")
            << 96 << qint64(0) << false << 2 << false;
    }
    void decoding()
    {
        QFETCH(QByteArray, json);
        QTemporaryDir dir;
        FilePreferencesStore prefs(dir.path());
        // Writes the raw bytes past SettingsStore, which could not itself produce most of these
        // documents.
        prefs.setData(SettingsStore::key, json);
        const AppSettings s = SettingsStore(prefs).load();
        // QTEST compares with the column of that name in the current row, so these columns need no
        // QFETCH of their own.
        QTEST(int(s.hotkey.keyCode), "keyCode");
        QTEST(s.hotkey.modifiers.rawValue(), "modifiers");
        QTEST(s.autoCopy, "autoCopy");
        QTEST(int(s.dictionary.size()), "entries");
        QTEST(s.compactPanel, "compact");
        // Holds for all rows, including the damaged ones: whatever was stored, the hotkey that
        // load() returns can be used.
        QVERIFY(s.hotkey.isValid());
    }

    // The two members added after the first release: a document written before them reads them
    // as off, and the rest of it stays as it was.
    void laterMembers_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("insert");
        QTest::addColumn<bool>("hold");
        QTest::addColumn<bool>("autoCopy");

        QTest::newRow("older document")
            << QByteArray(R"({"autoCopy":true,"compactPanel":true})") << false << false << true;
        QTest::newRow("both on") << QByteArray(R"({"insertAtCursor":true,"holdToTalk":true})")
                                 << true << true << false;
        QTest::newRow("one on") << QByteArray(R"({"holdToTalk":true,"autoCopy":true})") << false
                                << true << true;
        // Neither "yes" nor the number 1 counts as true; a switch is read from a JSON boolean
        // alone. autoCopy shows that the rest of the document is still used.
        QTest::newRow("wrong type reads as off")
            << QByteArray(R"({"insertAtCursor":"yes","holdToTalk":1,"autoCopy":true})") << false
            << false << true;
    }
    void laterMembers()
    {
        QFETCH(QByteArray, json);
        QTemporaryDir dir;
        FilePreferencesStore prefs(dir.path());
        prefs.setData(SettingsStore::key, json);
        const AppSettings s = SettingsStore(prefs).load();
        QTEST(s.insertAtCursor, "insert");
        QTEST(s.holdToTalk, "hold");
        QTEST(s.autoCopy, "autoCopy");
    }

    // Releasing the models when idle came later and is on by default: an older document, or
    // one with an unreadable value, reads it as on; only a stored false turns it off. It
    // survives a save and a load either way.
    void releaseModelsWhenIdle_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("release");
        // Says whether the whole document could be read. Without it, a damaged value and a missing
        // one would look the same, since both give the default.
        QTest::addColumn<bool>("clean");

        QTest::newRow("older document") << QByteArray(R"({"autoCopy":true})") << true << true;
        QTest::newRow("off") << QByteArray(R"({"releaseModelsWhenIdle":false})") << false << true;
        QTest::newRow("on") << QByteArray(R"({"releaseModelsWhenIdle":true})") << true << true;
        // The number 0 is not taken for false. The value read is the same as in the "on" row, and
        // just the clean flag tells the two apart.
        QTest::newRow("wrong type reads as on")
            << QByteArray(R"({"releaseModelsWhenIdle":0})") << true << false;
    }
    void releaseModelsWhenIdle()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, release);
        const auto decoded = SettingsStore::decode(json);
        // Must come before the accesses below, which go through the pointer operator and need a
        // decoded result to be there.
        QVERIFY(decoded);
        QCOMPARE(decoded->settings.releaseModelsWhenIdle, release);
        QTEST(decoded->clean, "clean");

        QTemporaryDir dir;
        FilePreferencesStore prefs(dir.path());
        SettingsStore store(prefs);
        AppSettings s = decoded->settings;
        QVERIFY(store.save(s));
        QCOMPARE(SettingsStore(prefs).load().releaseModelsWhenIdle, release);
        // Saving the opposite value too means that each row takes both true and false through the
        // file, whichever one it started with.
        s.releaseModelsWhenIdle = !release;
        QVERIFY(store.save(s));
        // Another FilePreferencesStore over the same folder, so the value has to come from disk
        // and not from anything the first object holds.
        FilePreferencesStore again(dir.path());
        QCOMPARE(SettingsStore(again).load(), s);
    }

    // The chosen microphone: by the sound server's name for it, kept even when no server knows
    // that name now; documents from before the choice, and anything unreadable, mean the
    // server's default.
    void microphoneChoice_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("clean");

        QTest::newRow("older document")
            << QByteArray(R"({"autoCopy":true})") << QString() << QString() << true;
        QTest::newRow("chosen")
            << QByteArray(R"({"microphone":{"source":"alsa_input.usb-Yeti-00.analog-stereo",)"
                          R"("description":"Yeti 마이크"}})")
            << u"alsa_input.usb-Yeti-00.analog-stereo"_s << u"Yeti 마이크"_s << true;
        // The description is optional: with a source alone the choice stands, and the document
        // still counts as clean.
        QTest::newRow("without description")
            << QByteArray(R"({"microphone":{"source":"desk"}})") << u"desk"_s << QString() << true;
        // Null is treated like a missing member, so it gives the default and is no damage, unlike
        // the string in the next row.
        QTest::newRow("null") << QByteArray(R"({"microphone":null})") << QString() << QString()
                              << true;
        QTest::newRow("a string") << QByteArray(R"({"microphone":"desk"})") << QString()
                                  << QString() << false;
        // The description "x" is readable, but without a usable source it is dropped as well; a
        // description is not kept for a microphone that was not chosen.
        QTest::newRow("source not a string")
            << QByteArray(R"({"microphone":{"source":3,"description":"x"}})") << QString()
            << QString() << false;
    }
    void microphoneChoice()
    {
        QFETCH(QByteArray, json);
        const auto decoded = SettingsStore::decode(json);
        QVERIFY(decoded);
        QTEST(decoded->settings.microphone.source, "source");
        QTEST(decoded->settings.microphone.description, "description");
        QTEST(decoded->clean, "clean");
    }

    void microphoneChoiceRoundTrip()
    {
        QTemporaryDir dir;
        FilePreferencesStore prefs(dir.path());
        SettingsStore store(prefs);
        AppSettings s;
        // No lookup against a sound server may come between saving and loading, so a made-up
        // source name has to return unchanged.
        s.microphone = {u"no.such.source.anywhere"_s, u"회의용 헤드셋"_s};
        QVERIFY(store.save(s));
        QCOMPARE(store.load().microphone, s.microphone);
        // The default is written as documents before the choice had it: without the member.
        s.microphone = {};
        QVERIFY(store.save(s));
        // Looks at the stored JSON itself, because load() gives the same default whether the
        // member is missing or empty. The optional is dereferenced directly, relying on the save
        // checked just above.
        QVERIFY(!QJsonDocument::fromJson(*prefs.data(SettingsStore::key))
                     .object()
                     .contains(u"microphone"_s));
        QCOMPARE(store.load().microphone, MicrophoneChoice{});
    }

    // The text switches came later still and are on unless the user switched them off: a
    // document without them reads them as on; one that says off keeps them off.
    void textSwitches_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("punctuation");
        QTest::addColumn<bool>("digits");
        QTest::addColumn<bool>("clean");

        QTest::newRow("older document")
            << QByteArray(R"({"autoCopy":true,"holdToTalk":true})") << true << true << true;
        // Null and a missing member are the same thing here: both switches read as on and the
        // document stays clean. The last row gives the same two values from wrong types, but there
        // clean is false.
        QTest::newRow("null reads as on")
            << QByteArray(R"({"spokenPunctuation":null,"numbersAsDigits":null})") << true << true
            << true;
        QTest::newRow("both off") << QByteArray(
                                         R"({"spokenPunctuation":false,"numbersAsDigits":false})")
                                  << false << false << true;
        // With one switch stored and the other missing, each must be decided separately: the
        // stored false holds while its neighbour falls back to on.
        QTest::newRow("punctuation off")
            << QByteArray(R"({"spokenPunctuation":false})") << false << true << true;
        QTest::newRow("digits off")
            << QByteArray(R"({"numbersAsDigits":false})") << true << false << true;
        QTest::newRow("wrong type reads as on, marked damaged")
            << QByteArray(R"({"spokenPunctuation":"no","numbersAsDigits":0})") << true << true
            << false;
    }
    void textSwitches()
    {
        QFETCH(QByteArray, json);
        const auto decoded = SettingsStore::decode(json);
        QVERIFY(decoded);
        QTEST(decoded->settings.spokenPunctuation, "punctuation");
        QTEST(decoded->settings.numbersAsDigits, "digits");
        QTEST(decoded->clean, "clean");
    }

    // All four combinations, so that a mix-up of the two switches shows in the rows where they
    // differ.
    void textSwitchesRoundTrip_data()
    {
        QTest::addColumn<bool>("punctuation");
        QTest::addColumn<bool>("digits");
        QTest::newRow("both on") << true << true;
        QTest::newRow("both off") << false << false;
        QTest::newRow("punctuation only") << true << false;
        QTest::newRow("digits only") << false << true;
    }
    void textSwitchesRoundTrip()
    {
        QFETCH(bool, punctuation);
        QFETCH(bool, digits);
        QTemporaryDir dir;
        FilePreferencesStore prefs(dir.path());
        AppSettings s;
        // Differs from the default, so even in the "both on" row a load that merely fell back to
        // the defaults would fail the final comparison.
        s.autoCopy = true;
        s.spokenPunctuation = punctuation;
        s.numbersAsDigits = digits;
        QVERIFY(SettingsStore(prefs).save(s));
        // With nothing stored this becomes an empty object, whose missing values are unequal to
        // any boolean, so the checks below fail cleanly and nothing absent is dereferenced.
        const QJsonObject o =
            QJsonDocument::fromJson(prefs.data(SettingsStore::key).value_or(QByteArray())).object();
        // Both switches are written even when they hold the default, unlike the microphone, whose
        // member is left out then.
        QCOMPARE(o.value(u"spokenPunctuation"_s), QJsonValue(punctuation));
        QCOMPARE(o.value(u"numbersAsDigits"_s), QJsonValue(digits));
        FilePreferencesStore again(dir.path());
        QCOMPARE(SettingsStore(again).load(), s);
    }

    void entryFields()
    {
        // Three allowances in one entry: an id in lower case, spaces around and inside the spoken
        // text, and an empty written text. The category is missing altogether.
        const QJsonObject first{{u"id"_s, QString::fromLatin1(uuid1.toLower())},
                                {u"spoken"_s, u" 깃 랩 "_s},
                                {u"written"_s, QString()}};
        // Here the category is present but null. Together with the first entry this shows that
        // both forms mean an empty category.
        const QJsonObject second{{u"id"_s, QString::fromLatin1(uuid2)},
                                 {u"spoken"_s, u"a"_s},
                                 {u"written"_s, u"b"_s},
                                 {u"category"_s, QJsonValue::Null}};
        const QByteArray json =
            QJsonDocument(QJsonObject{{u"dictionary"_s, QJsonArray{first, second}}}).toJson();
        const auto decoded = SettingsStore::decode(json);
        QVERIFY(decoded);
        // None of these forms counts as damage, so saving later has no reason to set such a
        // document aside.
        QVERIFY(decoded->clean);
        const DictionaryEntries& d = decoded->settings.dictionary;
        QCOMPARE(d.size(), 2);
        // Compares ids as QUuid values, so the lower case in the document makes no difference.
        QCOMPARE(d[0].id, QUuid::fromString(QString::fromLatin1(uuid1)));
        QCOMPARE(d[0].spoken, u" 깃 랩 "_s); // texts are taken as stored
        QCOMPARE(d[0].written, QString());
        QCOMPARE(d[0].category, QString());
        QCOMPARE(d[1].category, QString());
    }

    void encoding()
    {
        AppSettings s;
        s.dictionary.append(
            {QUuid::fromString(QString::fromLatin1(uuid1)), u"깃랩"_s, u"GitLab"_s, QString()});
        const QJsonObject o = QJsonDocument::fromJson(SettingsStore::encode(s)).object();
        // QJsonObject returns its keys sorted, hence the alphabetical list. The comparison is
        // exact: a new member that is always written must be added here, while the microphone is
        // missing because it is at its default.
        QCOMPARE(o.keys(),
                 (QStringList{u"autoCopy"_s, u"compactPanel"_s, u"dictionary"_s, u"holdToTalk"_s,
                              u"hotkey"_s, u"insertAtCursor"_s, u"numbersAsDigits"_s,
                              u"releaseModelsWhenIdle"_s, u"spokenPunctuation"_s}));
        QCOMPARE(o.value(u"releaseModelsWhenIdle"_s), QJsonValue(true));
        QCOMPARE(o.value(u"hotkey"_s).toObject(),
                 (QJsonObject{{u"keyCode"_s, 96}, {u"modifiers"_s, 0}}));
        QCOMPARE(o.value(u"autoCopy"_s), QJsonValue(false));
        const QJsonObject e = o.value(u"dictionary"_s).toArray().at(0).toObject();
        // The id is written in upper case and without braces. QUuid's own text form is lower case
        // with braces, so the encoder has to convert it.
        QCOMPARE(e.value(u"id"_s).toString(), QString::fromLatin1(uuid1));
        QCOMPARE(e.value(u"spoken"_s).toString(), u"깃랩"_s);
        QCOMPARE(e.value(u"written"_s).toString(), u"GitLab"_s);
        // The category is empty, yet the member is still there: the encoder writes it in any case
        // and does not leave it out as it does the default microphone.
        QVERIFY(e.contains(u"category"_s));
        QVERIFY(!SettingsStore::encode(s).contains('\n')); // plain, not pretty-printed
    }

    // Saving reuses the text of the entries that did not change; after every kind of change
    // the document written must still be exactly the one a full encoding gives.
    void savedDocumentEqualsFullEncoding_data()
    {
        QTest::addColumn<AppSettings>("start");
        QTest::addColumn<QList<Step>>("steps");
        AppSettings ten;
        // The ids are drawn once here, so the rows that start from this list share the same ten
        // entries.
        ten.dictionary = entries(10);
        // One save per character, as typing does.
        const auto typing = [](int row, QString DictionaryEntry::*field, const QString& text) {
            // Captures by value, because the steps run long after this function has returned.
            // typing(4, written, "Lab") gives three steps, which leave "Word4L", "Word4La" and
            // "Word4Lab".
            QList<Step> steps;
            for (const QChar c : text)
                steps.append([=](AppSettings& s) { (s.dictionary[row].*field) += c; });
            return steps;
        };
        QTest::newRow("typing into written")
            << ten << typing(4, &DictionaryEntry::written, u"Lab"_s);
        QTest::newRow("typing into spoken")
            << ten << typing(0, &DictionaryEntry::spoken, u"깃랩"_s);
        // Entry 9 starts with the category "개발", since 9 is divisible by 3, so the typing extends
        // a text that is already there.
        QTest::newRow("typing a category")
            << ten << typing(9, &DictionaryEntry::category, u"회의"_s);
        // Entry 3 goes from "Word3" to "Word", then to nothing, then back. The middle step has to
        // write an empty string, not drop the member.
        QTest::newRow("erasing to empty and back")
            << ten
            << QList<Step>{[](AppSettings& s) { s.dictionary[3].written.chop(1); },
                           [](AppSettings& s) { s.dictionary[3].written.clear(); },
                           [](AppSettings& s) { s.dictionary[3].written = u"Word3"_s; }};
        // The second step restores the very first text, so a store that kept the text of the
        // edited version must not hand that one out again.
        QTest::newRow("undo: back to the text before")
            << ten
            << QList<Step>{[](AppSettings& s) { s.dictionary[5].spoken = u"바뀐 말"_s; },
                           [](AppSettings& s) { s.dictionary[5].spoken = u"단어 5"_s; }};
        // Each insertion moves all the later entries by one position. After two of them index 1
        // holds entry 100, so the last step edits an entry that was itself just moved.
        QTest::newRow("added at the top")
            << ten
            << QList<Step>{[](AppSettings& s) { s.dictionary.prepend(entry(100)); },
                           [](AppSettings& s) { s.dictionary.prepend(entry(101)); },
                           [](AppSettings& s) { s.dictionary[1].written += u'!'; }};
        // Ten entries shrink to nine, eight and seven. After the first removal the list starts at
        // entry 1, so removeAt(4) takes out entry 5.
        QTest::newRow("removed: first, middle, last")
            << ten
            << QList<Step>{[](AppSettings& s) { s.dictionary.removeFirst(); },
                           [](AppSettings& s) { s.dictionary.removeAt(4); },
                           [](AppSettings& s) { s.dictionary.removeLast(); }};
        QTest::newRow("removed, then the same entry back")
            << ten
            << QList<Step>{[](AppSettings& s) { s.dictionary.removeAt(2); },
                           [](AppSettings& s) {
                               const DictionaryEntry again = s.dictionary[2];
                               s.dictionary.insert(2, again);
                           },
                           [](AppSettings& s) { s.dictionary[2].category = u"이름"_s; }};
        // The list grows from 10 to 510 in one save. Index 250 is then the imported entry 250, so
        // the second step edits in the middle of the new block.
        QTest::newRow("import after the existing ones")
            << ten
            << QList<Step>{[](AppSettings& s) { s.dictionary.append(entries(500, 10)); },
                           [](AppSettings& s) { s.dictionary[250].written = u"바뀜"_s; }};
        QTest::newRow("import into an empty dictionary")
            << AppSettings{} << QList<Step>{[](AppSettings& s) { s.dictionary = entries(50); }};
        // The last step creates its entries anew: the texts equal those at the start, but the ids
        // do not, so text kept from the first save would be wrong.
        QTest::newRow("everything removed, then added again")
            << ten
            << QList<Step>{[](AppSettings& s) { s.dictionary.clear(); },
                           [](AppSettings& s) { s.dictionary.append(entry(1)); },
                           [](AppSettings& s) { s.dictionary = entries(10); }};
        QTest::newRow("order reversed") << ten << QList<Step>{[](AppSettings& s) {
            std::reverse(s.dictionary.begin(), s.dictionary.end());
        }};
        // Moves and an edit reach the store in a single save. After the reversal index 5 holds
        // entry 4, whose written text becomes "Word4x".
        QTest::newRow("order reversed and an entry edited in the same change")
            << ten << QList<Step>{[](AppSettings& s) {
                   std::reverse(s.dictionary.begin(), s.dictionary.end());
                   s.dictionary[5].written += u'x';
               }};
        // Entries 3 and 4 go, entry 5 slides to index 3 and is edited before the save, so the
        // removed and the changed stretch touch each other.
        QTest::newRow("two removed together, the next one edited")
            << ten << QList<Step>{[](AppSettings& s) {
                   s.dictionary.remove(3, 2);
                   s.dictionary[3].spoken += u'x';
               }};
        // The copy keeps the id of entry 0, and then the two texts part ways. An id alone is
        // therefore not enough to find an entry's text; at the end the first is removed and the
        // copy must keep its own.
        QTest::newRow("same id twice, different texts")
            << ten
            << QList<Step>{[](AppSettings& s) {
                               const DictionaryEntry again = s.dictionary[0];
                               s.dictionary.append(again);
                           },
                           [](AppSettings& s) { s.dictionary.last().written = u"다름"_s; },
                           [](AppSettings& s) { s.dictionary[0].written = u"또 다름"_s; },
                           [](AppSettings& s) { s.dictionary.removeFirst(); }};
        // Quotes, backslashes, control characters and a character outside the basic plane test the
        // escaping. The last two texts imitate the document's own structure, so that finding the
        // dictionary by searching for its name or its closing bracket would go wrong.
        QTest::newRow("texts that need escaping")
            << ten
            << QList<Step>{[](AppSettings& s) { s.dictionary[1].written = u"\"따옴표\" \\"_s; },
                           [](AppSettings& s) { s.dictionary[2].spoken = u"줄\n바꿈\t\u0001 😀"_s; },
                           [](AppSettings& s) { s.dictionary[3].written = u"\"dictionary\":[]"_s; },
                           [](AppSettings& s) { s.dictionary[3].category = u"],\"x\":{"_s; }};
        // Three saves pass in which the dictionary stays the same, and then one entry changes, so
        // what was kept for the dictionary must still be right after all of them.
        QTest::newRow("other settings change, the dictionary not")
            << ten
            << QList<Step>{[](AppSettings& s) { s.autoCopy = true; },
                           [](AppSettings& s) {
                               s.hotkey = Hotkey{49, HotkeyModifiers()};
                           },
                           [](AppSettings& s) { s.holdToTalk = true; },
                           [](AppSettings& s) { s.dictionary[0].written += u'x'; }};
    }
    void savedDocumentEqualsFullEncoding()
    {
        QFETCH(AppSettings, start);
        QFETCH(QList<Step>, steps);
        // A failure prints the number of the step: 0 for the starting save, 2 for the second
        // change.
        QCOMPARE(firstWrongSave(steps, start), -1);
    }

    // Many changes of every kind in a random order, some saves skipped as the saver skips
    // those overtaken by a newer one.
    void randomEditsSaveTheFullEncoding_data()
    {
        // Fixed seeds, so the edits that made a row fail can be drawn again. The ids are not
        // covered by this; entry() takes them from QUuid::createUuid().
        QTest::addColumn<quint32>("seed");
        for (const quint32 seed : {1u, 2u, 3u, 31u, 2027u})
            QTest::newRow(qPrintable(u"seed %1"_s.arg(seed))) << seed;
    }
    void randomEditsSaveTheFullEncoding()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        AppSettings settings;
        settings.dictionary = entries(40);
        ScriptedPreferences prefs;
        SettingsStore store(prefs);
        for (int step = 0; step < 400; ++step) {
            DictionaryEntries& d = settings.dictionary;
            // Gives an index from 0 to size - 1, which needs a list that is not empty. With extra
            // = 1 the size itself is possible too, which as a place to insert means the end.
            const auto at = [&](int extra = 0) {
                return qsizetype(random.bounded(int(d.size()) + extra));
            };
            // An empty list allows just the insertion, since the other dictionary edits need an
            // existing entry. There at(1) can return nothing but 0.
            switch (d.isEmpty() ? 0 : random.bounded(8)) {
            case 0:
                d.insert(at(1), entry(1000 + step));
                break;
            case 1:
                d.removeAt(at());
                break;
            case 2:
                d[at()].written += QChar(u'a' + random.bounded(26));
                break;
            case 3:
                // Chopping an already empty text leaves it empty, so this step may change nothing;
                // saving without a change has to give the right document as well.
                d[at()].spoken.chop(1);
                break;
            case 4:
                d[at()].category = random.bounded(2) ? u"회의"_s : QString();
                break;
            case 5:
                // Both positions are drawn separately and may be equal, which again leaves the
                // list as it was.
                d.move(at(), at());
                break;
            case 6: {
                const DictionaryEntry again = d[at()]; // the same entry twice
                d.insert(at(1), again);
                break;
            }
            case 7:
                settings.compactPanel = !settings.compactPanel;
                break;
            }
            // About one step in three is not saved, so the next save meets several changes of
            // different kinds at once, something the fixed rows hardly cover.
            if (random.bounded(3) == 0)
                continue; // overtaken before it was written
            QVERIFY(store.save(settings));
            QCOMPARE(prefs.values.value(SettingsStore::key), SettingsStore::encode(settings));
        }
        // The last step may have been one of those skipped. Without this save the stored document
        // could be older than the settings compared below.
        QVERIFY(store.save(settings));
        QCOMPARE(prefs.values.value(SettingsStore::key), SettingsStore::encode(settings));
        // And it reads back as what was saved.
        QCOMPARE(SettingsStore(prefs).load(), settings);
    }

    void roundTrip()
    {
        QTemporaryDir dir;
        FilePreferencesStore prefs(dir.path());
        SettingsStore store(prefs);
        // Filled in by position: hotkey, autoCopy, an empty dictionary, then three more switches.
        // Members added or moved in AppSettings before the last of these would shift the values
        // without an error wherever the types still fit.
        AppSettings s{
            Hotkey{2, HotkeyModifiers{HotkeyModifiers::Control}}, true, {}, true, true, true};
        // The first entry has no category and the other two do, so both forms make the trip.
        for (int i = 0; i < 3; ++i)
            s.dictionary.append({QUuid::createUuid(), u"말 %1"_s.arg(i), u"W%1"_s.arg(i),
                                 i ? u"개발"_s : QString()});
        store.save(s);
        QCOMPARE(store.load(), s);
        // A second store over the same folder sees it too (persisted, not cached).
        FilePreferencesStore again(dir.path());
        QCOMPARE(SettingsStore(again).load(), s);
    }

    // Unreadable dictionary entries must not vanish silently: the document is set aside
    // before a save replaces it, and loading alone never writes.
    void damagedDocumentIsSetAside()
    {
        QTemporaryDir dir;
        FilePreferencesStore prefs(dir.path());
        // The id "x" is no UUID, so the single entry is dropped on loading and its text would be
        // lost if the document were simply overwritten.
        const QByteArray damaged =
            R"({"dictionary":[{"id":"x","spoken":"사라질 말","written":"w"}]})";
        prefs.setData(SettingsStore::key, damaged);
        SettingsStore store(prefs);
        const AppSettings loaded = store.load();
        QVERIFY(loaded.dictionary.isEmpty());
        // Loading has already noticed the damage, but the folder must hold no copy yet.
        QCOMPARE(QDir(dir.path()).entryList({u"*damaged*"_s}, QDir::Files).size(), 0);

        // The settings go back exactly as loaded. The copy is due because a save replaces the
        // document, not because the user changed something.
        store.save(loaded);
        const QStringList copies =
            QDir(dir.path()).entryList({u"settings.v1.damaged-*"_s}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QFile copy(dir.filePath(copies.first()));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // The copy must equal the original byte for byte, including the entry that could not be
        // read.
        QCOMPARE(copy.readAll(), damaged);

        // The clean document now stored is not set aside again.
        store.save(loaded);
        QCOMPARE(QDir(dir.path()).entryList({u"settings.v1.damaged-*"_s}, QDir::Files).size(), 1);
    }

    // A dictionary too large for the store: the save is refused and reported, and the document
    // on disk stays as it was, so loading still finds the user's words.
    void documentTooLargeIsNotSavedAndOldStays()
    {
        QTemporaryDir dir;
        // The second argument limits the size of a document to 4096 bytes, small enough to be
        // exceeded with a few hundred entries.
        FilePreferencesStore prefs(dir.path(), 4096);
        SettingsStore store(prefs);
        AppSettings small;
        small.dictionary.append({QUuid::createUuid(), u"깃랩"_s, u"GitLab"_s, QString()});
        QVERIFY(store.save(small));
        // Taken after the successful save and before the refused one, so the comparison below
        // shows that not a single byte changed.
        const std::optional<QByteArray> stored = prefs.data(SettingsStore::key);

        AppSettings large = small;
        for (int i = 0; i < 200; ++i)
            large.dictionary.append({QUuid::createUuid(), u"말%1"_s.arg(i), u"word"_s, QString()});
        // Makes sure of the premise: if the encoding ever became compact enough to fit, the
        // refusal below would be tested with nothing to refuse.
        QVERIFY(SettingsStore::encode(large).size() > 4096);
        QVERIFY(!store.save(large));
        QCOMPARE(prefs.data(SettingsStore::key), stored);
        QCOMPARE(SettingsStore(prefs).load(), small);
    }

    // A stored document the store cannot read at all loads as defaults; it is kept whole
    // before the first save replaces it.
    void documentTooLargeToReadIsSetAsideBeforeReplaced()
    {
        QTemporaryDir dir;
        AppSettings large;
        for (int i = 0; i < 200; ++i)
            large.dictionary.append({QUuid::createUuid(), u"말%1"_s.arg(i), u"word"_s, QString()});
        const QByteArray document = SettingsStore::encode(large);
        // Written through a separate store with the default limit, since the limited one below is
        // meant to find a document it could not have stored.
        QVERIFY(FilePreferencesStore(dir.path()).setData(SettingsStore::key, document));

        // One byte less than the document needs, the tightest case in which it is still too large.
        FilePreferencesStore prefs(dir.path(), document.size() - 1);
        SettingsStore store(prefs);
        const AppSettings loaded = store.load();
        QCOMPARE(loaded, AppSettings{});
        QVERIFY(store.save(loaded));
        const QStringList copies =
            QDir(dir.path()).entryList({u"settings.v1.damaged-*"_s}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QFile copy(dir.filePath(copies.first()));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // The copy is complete although the document is over the limit for reading, so setting
        // aside must not depend on having read it.
        QCOMPARE(copy.readAll(), document);
    }

    // A document that cannot be read is replaced only once a copy of it is kept; if none can
    // be, it stays as it is and the user is told which file it is.
    void unreadableDocumentIsReplacedOnlyOnceKept_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("asideWorks");
        // Two stores with and without a possible copy make four rows. Both stores must follow the
        // same rule.
        for (const QString& key : {SettingsStore::key, HistoryStore::key}) {
            QTest::addRow("%s, copy kept", qPrintable(key)) << key << true;
            QTest::addRow("%s, no copy possible", qPrintable(key)) << key << false;
        }
    }
    void unreadableDocumentIsReplacedOnlyOnceKept()
    {
        QFETCH(QString, key);
        QFETCH(bool, asideWorks);
        ScriptedPreferences prefs;
        const QByteArray stored = "300,000 entries the user cannot afford to lose";
        prefs.values.insert(key, stored);
        prefs.unreadable = true;
        prefs.asideWorks = asideWorks;
        DocumentUnderTest document{key, prefs};

        // This load runs in a store of its own. saveTwice() loads again in another one, so the
        // saves rest on what that store found out itself.
        const QString loadProblem = document.loadProblem();
        QVERIFY(loadProblem.contains(prefs.location(key)));
        QVERIFY(loadProblem.contains(u"권한이 없습니다"_s));

        const auto [saved, problem] = document.saveTwice();
        // The second save is the one reported: it succeeds if a copy could be made, and must still
        // be refused if not, instead of overwriting on the second try.
        QCOMPARE(saved, asideWorks);
        if (asideWorks) {
            // One copy after two saves: by the second, the stored document is the store's own and
            // needs no keeping.
            QCOMPARE(prefs.keptAside, QByteArrayList{stored});
            QCOMPARE(problem, QString());
            QVERIFY(prefs.values.value(key) != stored);
        } else {
            // With no copy possible the old bytes stay, and the problem names the file and says
            // that it was not overwritten.
            QCOMPARE(prefs.values.value(key), stored);
            QVERIFY(problem.contains(prefs.location(key)));
            QVERIFY(problem.contains(u"덮어쓰지 않았습니다"_s));
        }
    }

    // A write the store refuses is reported with its reason and the file; the next one that
    // goes through clears it.
    void failedWriteIsReportedUntilOneSucceeds_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("settings") << SettingsStore::key;
        QTest::newRow("history") << HistoryStore::key;
    }
    void failedWriteIsReportedUntilOneSucceeds()
    {
        QFETCH(QString, key);
        ScriptedPreferences prefs;
        prefs.writeFailure = u"디스크에 남은 공간이 없습니다"_s;
        DocumentUnderTest document{key, prefs};
        auto [saved, problem] = document.saveTwice();
        QVERIFY(!saved);
        QVERIFY(problem.contains(prefs.location(key)));
        QVERIFY(problem.contains(prefs.writeFailure));
        // The refused writes must leave nothing behind under the key, not even an empty document.
        QVERIFY(!prefs.values.contains(key));

        // An empty reason means that writes go through again. The document holds a reference to
        // these preferences, so the next call sees the change.
        prefs.writeFailure.clear();
        std::tie(saved, problem) = document.saveTwice();
        QVERIFY(saved);
        QCOMPARE(problem, QString());
    }
};

// Runs the tests without creating an application object, so nothing here may rely on an event loop
// or on application-wide settings.
QTEST_APPLESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
