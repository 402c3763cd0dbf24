// Import and export of the word dictionary: what a file adds and what the user is told.
#include "DictionaryTransfer.h"

#include <QTest>

using namespace DictionaryTransfer;

class TestDictionaryTransfer : public QObject {
    Q_OBJECT

    static DictionaryEntries existing()
    {
        return {{QUuid::createUuid(), u"깃랩"_qs, u"GitLab"_qs, u"개발"_qs}};
    }

private Q_SLOTS:
    void import_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("added"); // "spoken|written|category"
        QTest::addColumn<QString>("report");    // or the error when refused
        QTest::addColumn<bool>("refused");
        QTest::newRow("plain with header")
            << QByteArray("spoken,written,category\n도커,Docker,개발\n김 부장,김부장,\n")
            << QStringList{u"도커|Docker|개발"_qs, u"김 부장|김부장|"_qs}
            << u"2개를 추가했습니다."_qs << false;
        QTest::newRow("no header, CRLF")
            << QByteArray("도커,Docker,개발\r\n") << QStringList{u"도커|Docker|개발"_qs}
            << u"1개를 추가했습니다."_qs << false;
        QTest::newRow("quoted comma, quote and line break")
            << QByteArray("spoken,written,category\n\"쉼표\",\"a, b\",\"\"\"인용\"\"\"\n"
                          "줄,\"첫째\n둘째\",\n")
            << QStringList{u"쉼표|a, b|\"인용\""_qs, u"줄|첫째\n둘째|"_qs}
            << u"2개를 추가했습니다."_qs << false;
        QTest::newRow("byte-order mark")
            << QByteArray("\xEF\xBB\xBFspoken,written,category\n도커,Docker,\n")
            << QStringList{u"도커|Docker|"_qs} << u"1개를 추가했습니다."_qs << false;
        QTest::newRow("TSV") << QByteArray("spoken\twritten\tcategory\n도커\tDocker, Inc\t회사\n")
                             << QStringList{u"도커|Docker, Inc|회사"_qs}
                             << u"1개를 추가했습니다."_qs << false;
        QTest::newRow("duplicates and empty spoken")
            << QByteArray("spoken,written,category\n깃 랩,GitLab,\n도커,Docker,\n ,빈칸,\n"
                          "도 커,Docker,\n")
            << QStringList{u"도커|Docker|"_qs}
            << u"1개를 추가했습니다. 3개는 건너뛰었습니다: 2행: 이미 있는 표현, 4행: 말하는 표현이 "
               u"비어 있음, 5행: 이미 있는 표현"_qs
            << false;
        QTest::newRow("trimmed like the add row")
            << QByteArray(" 도커 , Docker ,  개발 \n") << QStringList{u"도커|Docker|개발"_qs}
            << u"1개를 추가했습니다."_qs << false;
        QTest::newRow("wrong column count")
            << QByteArray("spoken,written,category\n도커,Docker\n") << QStringList{}
            << u"2행의 칸이 2개입니다. 말하는 표현, 바꿔 쓸 글자, 분류의 세 칸이 있어야 합니다."_qs
            << true;
        QTest::newRow("not UTF-8") << QByteArray("\xB1\xEA\xB7\xA6,GitLab,\n") << QStringList{}
                                   << u"UTF-8 텍스트 파일이 아닙니다."_qs << true;
        QTest::newRow("open quote") << QByteArray("도커,\"Docker,\n") << QStringList{}
                                    << u"1행에서 시작한 따옴표가 닫히지 않았습니다."_qs << true;
        QTest::newRow("empty file")
            << QByteArray() << QStringList{} << u"0개를 추가했습니다."_qs << false;
    }

    void import()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, added);
        QFETCH(QString, report);
        QFETCH(bool, refused);
        const Parsed parsed = parse(file);
        QCOMPARE(parsed.error.has_value(), refused);
        if (refused) {
            QCOMPARE(*parsed.error, report);
            QVERIFY(parsed.rows.isEmpty());
            return;
        }
        const ImportResult result = merge(existing(), parsed.rows);
        QCOMPARE(DictionaryTransfer::report(result), report);
        QCOMPARE(result.entries.size(), 1 + added.size());
        // The existing entries stay first.
        QCOMPARE(result.entries.first().spoken, u"깃랩"_qs);
        QStringList got;
        for (int i = 1; i < result.entries.size(); ++i) {
            const DictionaryEntry& e = result.entries[i];
            got << e.spoken + u'|' + e.written + u'|' + e.category;
        }
        QCOMPARE(got, added);
        QCOMPARE(result.added, added.size());
    }

    void roundTripIsIdentical()
    {
        const DictionaryEntries entries = {
            {QUuid::createUuid(), u"깃랩"_qs, u"GitLab"_qs, u"개발"_qs},
            {QUuid::createUuid(), u"쉼표, 따옴표"_qs, u"\"a\", b"_qs, QString()},
            {QUuid::createUuid(), u"줄바꿈"_qs, u"첫째\r\n둘째"_qs, u"기타"_qs},
            {QUuid::createUuid(), u"빈 글자"_qs, QString(), QString()},
        };
        const Parsed parsed = parse(toCsv(entries));
        QVERIFY(!parsed.error);
        const ImportResult result = merge({}, parsed.rows);
        QCOMPARE(result.entries.size(), entries.size());
        for (int i = 0; i < entries.size(); ++i) {
            QCOMPARE(result.entries[i].spoken, entries[i].spoken);
            QCOMPARE(result.entries[i].written, entries[i].written);
            QCOMPARE(result.entries[i].category, entries[i].category);
        }
        QVERIFY(toCsv(entries).startsWith("spoken,written,category\r\n"));
    }
};

QTEST_APPLESS_MAIN(TestDictionaryTransfer)
#include "tst_dictionarytransfer.moc"
