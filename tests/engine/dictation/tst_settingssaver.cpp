// Settings written on a worker thread: in order, the newest waiting one kept, nothing accepted
// lost at destruction, failures counted.
#include "FilePreferencesStore.h"
#include "SettingsSaver.h"
#include "SettingsStore.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

AppSettings withEntries(int count, const QString& written)
{
    AppSettings s;
    for (int i = 0; i < count; ++i)
        s.dictionary.append({QUuid::createUuid(), QStringLiteral("말 %1").arg(i), written, {}});
    return s;
}

} // namespace

class TestSettingsSaver : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theLastSaveWinsAndNothingIsLost_data()
    {
        QTest::addColumn<int>("saves");
        QTest::addColumn<bool>("flush");
        QTest::newRow("one save, destroyed at once") << 1 << false;
        QTest::newRow("a burst, destroyed at once") << 200 << false;
        QTest::newRow("a burst, flushed") << 200 << true;
    }
    void theLastSaveWinsAndNothingIsLost()
    {
        QFETCH(int, saves);
        QFETCH(bool, flush);
        QTemporaryDir dir;
        FilePreferencesStore prefs(dir.path());
        QList<AppSettings> burst;
        for (int i = 0; i < saves; ++i) {
            burst.append(withEntries(300, QString::number(i)));
            burst.last().autoCopy = i % 2 == 0;
        }
        const AppSettings last = burst.last();
        int written = 0;
        {
            SettingsSaver saver{SettingsStore(prefs)};
            for (const AppSettings& s : burst)
                saver.save(s);
            if (flush) {
                saver.flush();
                QCOMPARE(SettingsStore(prefs).load(), last);
            }
            written = saver.written();
        }
        QCOMPARE(SettingsStore(prefs).load(), last);
        // A burst is coalesced: far fewer writes than saves, yet at least the last one.
        QVERIFY(written >= (flush ? 1 : 0));
        if (saves > 1)
            QVERIFY2(written < saves, qPrintable(QString::number(written)));
    }

    // Typing into entries saves at every keystroke and the saver skips the saves a newer one
    // overtook, so its store sees only some versions of the dictionary: what ends on disk must
    // still be exactly the last version's full encoding, after each pause in the typing too.
    void typedEditsEndOnDiskAsTheirFullEncoding_data()
    {
        QTest::addColumn<bool>("pauses");
        QTest::newRow("typed without a pause") << false;
        QTest::newRow("a pause after each word") << true;
    }
    void typedEditsEndOnDiskAsTheirFullEncoding()
    {
        QFETCH(bool, pauses);
        QTemporaryDir dir;
        FilePreferencesStore prefs(dir.path());
        SettingsSaver saver{SettingsStore(prefs)};
        AppSettings s = withEntries(300, u"처음"_s);
        saver.save(s);
        for (int word = 0; word < 12; ++word) {
            const int row = (word * 37) % int(s.dictionary.size());
            for (const QChar c : u"깃랩 \"x\""_s) {
                s.dictionary[row].written += c;
                saver.save(s);
            }
            if (word % 4 == 3) // an entry removed, one added at the top
                s.dictionary.removeAt(row);
            if (word % 4 == 1)
                s.dictionary.prepend({QUuid::createUuid(), u"새 말"_s, u"New"_s, u"개발"_s});
            saver.save(s);
            if (pauses) {
                saver.flush();
                QCOMPARE(prefs.data(SettingsStore::key), SettingsStore::encode(s));
            }
        }
        saver.flush();
        QCOMPARE(prefs.data(SettingsStore::key), SettingsStore::encode(s));
        QCOMPARE(saver.failed(), 0);
    }

    void aRefusedWriteIsCountedAndLeavesTheFile()
    {
        QTemporaryDir dir;
        const AppSettings small = withEntries(1, u"작음"_s);
        SettingsStore(*std::make_unique<FilePreferencesStore>(dir.path())).save(small);
        // A store that refuses anything larger than a few hundred bytes.
        FilePreferencesStore tight(dir.path(), 400);
        SettingsSaver saver{SettingsStore(tight)};
        saver.save(withEntries(50, u"큼"_s));
        saver.flush();
        QCOMPARE(saver.written(), 1);
        QCOMPARE(saver.failed(), 1);
        QCOMPARE(SettingsStore(tight).load(), small);
    }
};

QTEST_GUILESS_MAIN(TestSettingsSaver)
#include "tst_settingssaver.moc"
