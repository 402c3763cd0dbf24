/*
 * Tests the list of past results and its storage as a JSON array. TranscriptHistory keeps the
 * newest entry first, refuses empty texts, ignores a repeat of the newest one and holds at most
 * 50. HistoryStore turns it into a document and back, dropping elements it cannot read and telling
 * real damage from harmless leftovers. As with the settings, a document that was damaged or too
 * large to read is copied aside before a save replaces it, and a save that is too large leaves the
 * old one in place.
 */
#include "FilePreferencesStore.h"
#include "HistoryStore.h"
#include "SettingsStore.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {
// A fixed day in UTC keeps results independent of the machine's time zone. The minute must stay
// within 0 to 59, as QTime is invalid beyond that; sixtyStoredEntries uses the full range.
QDateTime at(int minute)
{
    return QDateTime(QDate(2025, 1, 1), QTime(0, minute), QTimeZone::utc());
}
// Each call creates a new random id, so a test that needs a duplicate id has to reuse the entry
// itself.
HistoryEntry make(const QString& text, int minute = 0)
{
    return HistoryEntry{QUuid::createUuid(), text, at(minute)};
}
QStringList texts(const TranscriptHistory& h)
{
    QStringList t;
    for (const auto& e : h.entries())
        t << e.text;
    return t;
}
} // namespace

class TestTranscriptHistory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addBasics()
    {
        TranscriptHistory h;
        const auto a = h.add(u"가"_s, at(1));
        QVERIFY(a);
        QCOMPARE(h.entries().size(), 1);
        QCOMPARE(h.entries()[0].id, *a);
        QCOMPARE(h.entries()[0].date, at(1));

        // Same text again: nothing added, the newest keeps its id and date.
        QCOMPARE(h.add(u"가"_s, at(2)), a);
        QCOMPARE(h.entries().size(), 1);
        QCOMPARE(h.entries()[0].date, at(1));

        h.add(u"나"_s, at(3));
        // Only the newest entry is compared. "가" is in the list already but "나" came after it, so
        // it is added again under a new id.
        const auto again = h.add(u"가"_s, at(4));
        QVERIFY(again && *again != *a);
        QCOMPARE(texts(h), (QStringList{u"가"_s, u"나"_s, u"가"_s}));

        QCOMPARE(h.add(QString(), at(5)), std::nullopt);
        QCOMPARE(h.entries().size(), 3);
        // A single space is not empty: texts are not trimmed before the check.
        QVERIFY(h.add(u" "_s, at(5)));
        QCOMPARE(h.entries().size(), 4);
    }

    // Composed and decomposed spellings of the same text are one result.
    void addComparesUnderCanonicalEquivalence_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("count");
        QTest::newRow("NFC then NFD")
            << u"한글"_s << u"\u1112\u1161\u11AB\u1100\u1173\u11AF"_s << 1;
        QTest::newRow("NFD then NFC") << u"cafe\u0301"_s << u"caf\u00E9"_s << 1;
        QTest::newRow("different text") << u"caf\u00E9"_s << u"cafe"_s << 2;
    }
    void addComparesUnderCanonicalEquivalence()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, count);
        TranscriptHistory h;
        const auto a = h.add(first, at(1));
        const auto b = h.add(second, at(2));
        QCOMPARE(h.entries().size(), count);
        // When the second spelling counts as a repeat, add returns the id of the entry already
        // there; otherwise the ids differ.
        QCOMPARE(a == b, count == 1);
        // QString compares code units, so this tells the two spellings apart: the first one stays
        // and is not overwritten by its equivalent.
        QCOMPARE(h.entries().back().text, first);
    }

    void limit()
    {
        TranscriptHistory h;
        // The numbers all differ, so none is skipped as a repeat and the list is exactly full
        // before the next add.
        for (int i = 0; i < 50; ++i)
            h.add(QString::number(i), at(0));
        QCOMPARE(h.entries().size(), 50);
        h.add(u"new"_s, at(1));
        QCOMPARE(h.entries().size(), TranscriptHistory::limit);
        QCOMPARE(h.entries().first().text, u"new"_s);
        QCOMPARE(h.entries().last().text, u"1"_s); // "0", the oldest, is gone
    }

    void updateAndRemove()
    {
        TranscriptHistory h(QList<HistoryEntry>{make(u"a"_s), make(u"b"_s), make(u"c"_s)});
        // A copy taken before the three calls that must change nothing: an update of an unknown
        // id, an update to an empty text and a removal of an unknown id.
        const TranscriptHistory before = h;
        h.update(QUuid::createUuid(), u"x"_s);
        h.update(h.entries()[1].id, QString());
        h.remove(QUuid::createUuid());
        QCOMPARE(h, before);

        h.update(h.entries()[1].id, u"B"_s);
        QCOMPARE(texts(h), (QStringList{u"a"_s, u"B"_s, u"c"_s}));
        // A corrected text keeps its place in the list and the date of the original result.
        QCOMPARE(h.entries()[1].date, before.entries()[1].date);

        h.remove(h.entries()[0].id);
        QCOMPARE(texts(h), (QStringList{u"B"_s, u"c"_s}));
        h.removeAll();
        QVERIFY(h.entries().isEmpty());
    }

    void removeDeletesEveryEntryWithTheId()
    {
        HistoryEntry dup = make(u"a"_s);
        // The duplicates stand at both ends with another entry between them, so a removal that
        // stops at the first match would leave one behind.
        TranscriptHistory h(QList<HistoryEntry>{dup, make(u"b"_s), dup});
        QCOMPARE(h.entries().size(), 3); // duplicate ids are left as they are
        h.remove(dup.id);
        QCOMPARE(texts(h), QStringList{u"b"_s});
    }

    void constructionDropsEmptyAndKeepsFirst50()
    {
        QList<HistoryEntry> list;
        // The empty texts at 3 and 10 must go before the list is cut to 50. That leaves 0 to 51
        // without those two, so position 3 holds "4" and the last is "51". Cutting first would
        // leave only 48.
        for (int i = 0; i < 60; ++i)
            list.append(make(i == 3 || i == 10 ? QString() : QString::number(i)));
        const TranscriptHistory h(list);
        QCOMPARE(h.entries().size(), 50);
        QCOMPARE(h.entries()[3].text, u"4"_s);
        QCOMPARE(h.entries().last().text, u"51"_s);
    }

    void documentShape()
    {
        TranscriptHistory h;
        h.add(u"결과"_s, at(0));
        const QJsonArray a = QJsonDocument::fromJson(HistoryStore::encode(h)).array();
        QCOMPARE(a.size(), 1);
        const QJsonObject o = a[0].toObject();
        QCOMPARE(o.value(u"text"_s).toString(), u"결과"_s);
        QCOMPARE(o.value(u"id"_s).toString(), JsonCoding::uuidText(h.entries()[0].id));
        // 32 hex digits and four hyphens; the braces QUuid adds by default would make it 38.
        QCOMPARE(o.value(u"id"_s).toString().size(), 36);
        QCOMPARE(o.value(u"id"_s).toString(), o.value(u"id"_s).toString().toUpper());
        // 24 years with six leap days.
        QCOMPARE(o.value(u"date"_s).toDouble(), (24.0 * 365 + 6) * 86400);
        // Dates are stored as seconds since the start of 2001 in UTC. One second and 500
        // milliseconds after that gives 1.5, so fractions are not rounded away.
        QCOMPARE(HistoryStore::referenceSeconds(
                     QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1, 500), QTimeZone::utc())),
                 1.5);
    }

    void loading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("clean");
        // Nearly every element below shares this id, which also shows that repeated ids are not
        // treated as damage.
        const QByteArray id = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
        QTest::newRow("object at top level") << QByteArray(R"({"a":1})") << QStringList() << false;
        QTest::newRow("not JSON") << QByteArray("\xff\xfe") << QStringList() << false;
        QTest::newRow("fractional and negative dates")
            << QByteArray(R"([{"id":")" + id + R"(","text":"a","date":-12.25},{"id":")" + id +
                          R"(","text":"b","date":757382400.123}])")
            << QStringList{u"a"_s, u"b"_s} << true;
        // Of six elements the first and last are usable. Those between lack a date, have a number
        // as text, have an id that is no UUID, or give the date as a string; each is dropped alone
        // and clean becomes false.
        QTest::newRow("bad elements dropped, order kept")
            << QByteArray(R"([{"id":")" + id + R"(","text":"a","date":1},{"id":")" + id +
                          R"(","text":"b"},{"id":")" + id +
                          R"(","text":5,"date":1},)"
                          R"({"id":"zz","text":"c","date":1},{"id":")" +
                          id + R"(","text":"d","date":"1"},{"id":")" + id +
                          R"(","text":"e","date":2}])")
            << QStringList{u"a"_s, u"e"_s} << false;
        // An empty text is dropped as well, but clean stays true, so it gives no reason to set the
        // document aside.
        QTest::newRow("empty texts are not damage")
            << QByteArray(R"([{"id":")" + id + R"(","text":"","date":1}])") << QStringList()
            << true;
    }
    void loading()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        FilePreferencesStore prefs(dir.path());
        prefs.setData(HistoryStore::key, json);
        QCOMPARE(texts(HistoryStore(prefs).load()), expected);
        // load does not return whether the document was clean, so the same bytes are decoded once
        // more to check it.
        QTEST(HistoryStore::decode(json).clean, "clean");
    }

    void sixtyStoredEntries()
    {
        QList<HistoryEntry> list;
        for (int i = 0; i < 60; ++i)
            list.append(make(i == 0 || i == 30 ? QString() : QString::number(i), i));
        // Encode through a raw array so that the empty texts reach the store.
        QJsonArray a;
        // Going through TranscriptHistory would drop the empty texts before they were stored. With
        // 0 and 30 empty, 1 to 29 give 29 entries and 31 to 51 the other 21, which makes 50 ending
        // in "51".
        for (const auto& e : list)
            a.append(QJsonObject{{u"id"_s, JsonCoding::uuidText(e.id)},
                                 {u"text"_s, e.text},
                                 {u"date"_s, HistoryStore::referenceSeconds(e.date)}});
        QTemporaryDir dir;
        FilePreferencesStore prefs(dir.path());
        prefs.setData(HistoryStore::key, QJsonDocument(a).toJson());
        const TranscriptHistory h = HistoryStore(prefs).load();
        QCOMPARE(h.entries().size(), 50);
        QCOMPARE(h.entries().first().text, u"1"_s);
        QCOMPARE(h.entries().last().text, u"51"_s);
    }

    void roundTripAndNothingStored()
    {
        QTemporaryDir dir;
        FilePreferencesStore prefs(dir.path());
        HistoryStore store(prefs);
        QVERIFY(store.load().entries().isEmpty());
        TranscriptHistory h;
        // The current time carries milliseconds, which must survive being stored as a number of
        // seconds for the histories to compare equal.
        h.add(u"하나"_s, QDateTime::currentDateTimeUtc());
        // Added last with an earlier date than the entry before it, and with a line break in its
        // text: the order is that of adding, and loading must not sort by date.
        h.add(u"둘\n셋"_s, at(7));
        store.save(h);
        QCOMPARE(store.load(), h);
    }

    // Refused when too large for the store; the stored history stays readable as it was.
    void historyTooLargeIsNotSavedAndOldStays()
    {
        QTemporaryDir dir;
        FilePreferencesStore prefs(dir.path(), 4096);
        HistoryStore store(prefs);
        TranscriptHistory small;
        small.add(u"짧은 결과"_s, at(1));
        QVERIFY(store.save(small));
        TranscriptHistory large = small;
        // Each of these characters takes three bytes in UTF-8, so the text alone needs 15,000
        // bytes against a limit of 4096.
        large.add(QString(5000, u'가'), at(2));
        QVERIFY(!store.save(large));
        QCOMPARE(HistoryStore(prefs).load(), small);
    }

    void historyTooLargeToReadIsSetAsideBeforeReplaced()
    {
        QTemporaryDir dir;
        TranscriptHistory large;
        large.add(QString(5000, u'가'), at(2));
        const QByteArray document = HistoryStore::encode(large);
        // Stored through the default limit, then opened below with a smaller one that cannot take
        // it in.
        QVERIFY(FilePreferencesStore(dir.path()).setData(HistoryStore::key, document));
        FilePreferencesStore prefs(dir.path(), 4096);
        HistoryStore store(prefs);
        QVERIFY(store.load().entries().isEmpty());
        // Saving an empty history is the worst case: without the copy the stored results would be
        // gone entirely.
        QVERIFY(store.save(TranscriptHistory()));
        const QStringList copies =
            QDir(dir.path()).entryList({u"history.v1.damaged-*"_s}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QFile copy(dir.filePath(copies.first()));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), document);
    }

    void damagedHistoryIsSetAside()
    {
        QTemporaryDir dir;
        FilePreferencesStore prefs(dir.path());
        // The element has neither id nor date, so loading yields an empty history and marks the
        // document as damaged.
        prefs.setData(HistoryStore::key, "[{\"text\":\"no id\"}]");
        HistoryStore store(prefs);
        TranscriptHistory h = store.load();
        h.add(u"새 결과"_s, at(1));
        store.save(h);
        QCOMPARE(QDir(dir.path()).entryList({u"history.v1.damaged-*"_s}, QDir::Files).size(), 1);
        // Loading again through the same store has to read the new document and not return what
        // the first load found.
        QCOMPARE(texts(store.load()), QStringList{u"새 결과"_s});
    }
};

QTEST_APPLESS_MAIN(TestTranscriptHistory)
#include "tst_transcripthistory.moc"
