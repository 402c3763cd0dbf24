#include "FilePreferencesStore.h"
#include "SettingsStore.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QByteArray uuid1 = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
const QByteArray uuid2 = "11111111-2222-3333-4444-555555555555";
} // namespace

class TestSettingsStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void nothingStoredGivesDefaults()
    {
        QTemporaryDir dir;
        FilePreferencesStore prefs(dir.path());
        const AppSettings s = SettingsStore(prefs).load();
        QCOMPARE(s, AppSettings{});
        QCOMPARE(s.hotkey, Hotkey::defaultHotkey());
        QVERIFY(!s.autoCopy && !s.compactPanel && s.dictionary.isEmpty());
    }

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
        QTest::newRow("plain A becomes F5, rest kept")
            << QByteArray(
                   R"({"hotkey":{"keyCode":0,"modifiers":0},"autoCopy":true,"compactPanel":true})")
            << 96 << qint64(0) << true << 0 << true;
        QTest::newRow("hotkey as string") << QByteArray(R"({"hotkey":"F6","compactPanel":true})")
                                          << 96 << qint64(0) << false << 0 << true;
        QTest::newRow("hotkey without modifiers")
            << QByteArray(R"({"hotkey":{"keyCode":97},"autoCopy":true})") << 96 << qint64(0) << true
            << 0 << false;
        QTest::newRow("valid custom hotkey")
            << QByteArray(R"({"hotkey":{"keyCode":2,"modifiers":6}})") << 2 << qint64(6) << false
            << 0 << false;
        QTest::newRow("unknown modifier bits")
            << QByteArray(R"({"hotkey":{"keyCode":97,"modifiers":99}})") << 96 << qint64(0) << false
            << 0 << false;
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
        prefs.setData(SettingsStore::key, json);
        const AppSettings s = SettingsStore(prefs).load();
        QTEST(int(s.hotkey.keyCode), "keyCode");
        QTEST(s.hotkey.modifiers.rawValue(), "modifiers");
        QTEST(s.autoCopy, "autoCopy");
        QTEST(int(s.dictionary.size()), "entries");
        QTEST(s.compactPanel, "compact");
        QVERIFY(s.hotkey.isValid());
    }

    void entryFields()
    {
        const QJsonObject first{{u"id"_qs, QString::fromLatin1(uuid1.toLower())},
                                {u"spoken"_qs, u" 깃 랩 "_qs},
                                {u"written"_qs, QString()}};
        const QJsonObject second{{u"id"_qs, QString::fromLatin1(uuid2)},
                                 {u"spoken"_qs, u"a"_qs},
                                 {u"written"_qs, u"b"_qs},
                                 {u"category"_qs, QJsonValue::Null}};
        const QByteArray json =
            QJsonDocument(QJsonObject{{u"dictionary"_qs, QJsonArray{first, second}}}).toJson();
        const auto decoded = SettingsStore::decode(json);
        QVERIFY(decoded);
        QVERIFY(decoded->clean);
        const DictionaryEntries& d = decoded->settings.dictionary;
        QCOMPARE(d.size(), 2);
        QCOMPARE(d[0].id, QUuid::fromString(QString::fromLatin1(uuid1)));
        QCOMPARE(d[0].spoken, u" 깃 랩 "_qs); // texts are taken as stored
        QCOMPARE(d[0].written, QString());
        QCOMPARE(d[0].category, QString());
        QCOMPARE(d[1].category, QString());
    }

    void encoding()
    {
        AppSettings s;
        s.dictionary.append(
            {QUuid::fromString(QString::fromLatin1(uuid1)), u"깃랩"_qs, u"GitLab"_qs, QString()});
        const QJsonObject o = QJsonDocument::fromJson(SettingsStore::encode(s)).object();
        QCOMPARE(o.keys(),
                 (QStringList{u"autoCopy"_qs, u"compactPanel"_qs, u"dictionary"_qs, u"hotkey"_qs}));
        QCOMPARE(o.value(u"hotkey"_qs).toObject(),
                 (QJsonObject{{u"keyCode"_qs, 96}, {u"modifiers"_qs, 0}}));
        QCOMPARE(o.value(u"autoCopy"_qs), QJsonValue(false));
        const QJsonObject e = o.value(u"dictionary"_qs).toArray().at(0).toObject();
        QCOMPARE(e.value(u"id"_qs).toString(), QString::fromLatin1(uuid1));
        QCOMPARE(e.value(u"spoken"_qs).toString(), u"깃랩"_qs);
        QCOMPARE(e.value(u"written"_qs).toString(), u"GitLab"_qs);
        QVERIFY(e.contains(u"category"_qs));
        QVERIFY(!SettingsStore::encode(s).contains('\n')); // plain, not pretty-printed
    }

    void roundTrip()
    {
        QTemporaryDir dir;
        FilePreferencesStore prefs(dir.path());
        SettingsStore store(prefs);
        AppSettings s{Hotkey{2, HotkeyModifiers{HotkeyModifiers::Control}}, true, {}, true};
        for (int i = 0; i < 3; ++i)
            s.dictionary.append({QUuid::createUuid(), u"말 %1"_qs.arg(i), u"W%1"_qs.arg(i),
                                 i ? u"개발"_qs : QString()});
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
        const QByteArray damaged =
            R"({"dictionary":[{"id":"x","spoken":"사라질 말","written":"w"}]})";
        prefs.setData(SettingsStore::key, damaged);
        SettingsStore store(prefs);
        const AppSettings loaded = store.load();
        QVERIFY(loaded.dictionary.isEmpty());
        QCOMPARE(QDir(dir.path()).entryList({u"*damaged*"_qs}, QDir::Files).size(), 0);

        store.save(loaded);
        const QStringList copies =
            QDir(dir.path()).entryList({u"settings.v1.damaged-*"_qs}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QFile copy(dir.filePath(copies.first()));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), damaged);

        // The clean document now stored is not set aside again.
        store.save(loaded);
        QCOMPARE(QDir(dir.path()).entryList({u"settings.v1.damaged-*"_qs}, QDir::Files).size(), 1);
    }

    // A dictionary too large for the store: the save is refused and reported, and the document
    // on disk stays as it was, so loading still finds the user's words.
    void documentTooLargeIsNotSavedAndOldStays()
    {
        QTemporaryDir dir;
        FilePreferencesStore prefs(dir.path(), 4096);
        SettingsStore store(prefs);
        AppSettings small;
        small.dictionary.append({QUuid::createUuid(), u"깃랩"_qs, u"GitLab"_qs, QString()});
        QVERIFY(store.save(small));
        const std::optional<QByteArray> stored = prefs.data(SettingsStore::key);

        AppSettings large = small;
        for (int i = 0; i < 200; ++i)
            large.dictionary.append(
                {QUuid::createUuid(), u"말%1"_qs.arg(i), u"word"_qs, QString()});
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
            large.dictionary.append(
                {QUuid::createUuid(), u"말%1"_qs.arg(i), u"word"_qs, QString()});
        const QByteArray document = SettingsStore::encode(large);
        QVERIFY(FilePreferencesStore(dir.path()).setData(SettingsStore::key, document));

        FilePreferencesStore prefs(dir.path(), document.size() - 1);
        SettingsStore store(prefs);
        const AppSettings loaded = store.load();
        QCOMPARE(loaded, AppSettings{});
        QVERIFY(store.save(loaded));
        const QStringList copies =
            QDir(dir.path()).entryList({u"settings.v1.damaged-*"_qs}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QFile copy(dir.filePath(copies.first()));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), document);
    }
};

QTEST_APPLESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
