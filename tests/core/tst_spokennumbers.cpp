#include "SpokenNumbers.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestSpokenNumbers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void digits_data()
    {
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("written");
        QTest::newRow("date") << u"이천이십육 년 삼 월 십사 일"_s << u"2026년 3월 14일"_s;
        QTest::newRow("amount") << u"삼만 오천 원"_s << u"35,000원"_s;
        QTest::newRow("percent") << u"오십 퍼센트"_s << u"50%"_s;
        QTest::newRow("프로") << u"오십 프로"_s << u"50%"_s;
        QTest::newRow("decimal") << u"삼 점 오"_s << u"3.5"_s;
        QTest::newRow("floor") << u"삼 층"_s << u"3층"_s;
        QTest::newRow("line") << u"칠 호선"_s << u"7호선"_s;
        QTest::newRow("floors") << u"일 층 이 층"_s << u"1층 2층"_s;
        QTest::newRow("유월") << u"유월"_s << u"6월"_s;
        QTest::newRow("시월") << u"시월"_s << u"10월"_s;
        QTest::newRow("time") << u"세 시 삼십 분"_s << u"3시 30분"_s;
        QTest::newRow("afternoon") << u"오후 두 시"_s << u"오후 2시"_s;
        QTest::newRow("age") << u"스무 살"_s << u"20살"_s;
        QTest::newRow("hours") << u"두 시간"_s << u"2시간"_s;
        QTest::newRow("phone") << u"공일공 일이삼사 오육칠팔"_s << u"010-1234-5678"_s;
    }
    void digits()
    {
        QFETCH(QString, said);
        QFETCH(QString, written);
        QCOMPARE(SpokenNumbers::apply(said), written);
        QCOMPARE(SpokenNumbers::apply(written), written);
    }
};

QTEST_APPLESS_MAIN(TestSpokenNumbers)
#include "tst_spokennumbers.moc"
