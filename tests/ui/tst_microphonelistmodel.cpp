#include "MicrophoneListModel.h"
#include "TestSupport.h"
#include "UiTestSupport.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

// The settings' microphone list against the test session's sound server: virtual microphones
// are plugged in and out while the list watches.
class TestMicrophoneListModel : public QObject {
    Q_OBJECT

    UiTestSupport::ModelDriver m_driver;
    TestSupport::VirtualMicrophone m_desk{u"wordlark_list_desk"_s};
    TestSupport::VirtualMicrophone m_headset{u"wordlark_list_headset"_s};

    static QStringList sources(const MicrophoneListModel& list)
    {
        QStringList names;
        for (int i = 0; i < list.rowCount(); ++i)
            names << list.data(list.index(i), MicrophoneListModel::SourceRole).toString();
        return names;
    }
    static int rowOf(const MicrophoneListModel& list, const QString& source)
    {
        return int(sources(list).indexOf(source));
    }
    static QString label(const MicrophoneListModel& list, int row)
    {
        return list.data(list.index(row), MicrophoneListModel::LabelRole).toString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariable("WORDLARK_TEST_AUDIO") != u"1"_s)
            QFAIL("no audio server: run the tests through scripts/test-session");
        QVERIFY(m_desk.load());
        QVERIFY(m_headset.load());
    }
    void cleanupTestCase()
    {
        m_desk.unload();
        m_headset.unload();
    }

    // The system default first, then the server's sources by description; no monitors. The
    // server is asked off the main thread: the list fills after construction returned.
    void listsTheSourcesThatRecord()
    {
        MicrophoneListModel list;
        list.setModel(m_driver.reset());
        QCOMPARE(list.rowCount(), 1);
        QCOMPARE(label(list, 0), u"시스템 기본값"_s);
        QCOMPARE(list.currentIndex(), 0);
        QTRY_VERIFY(rowOf(list, m_desk.source()) > 0 && rowOf(list, m_headset.source()) > 0);
        const QStringList names = sources(list);
        QCOMPARE(names.first(), QString());
        for (const QString& name : names)
            QVERIFY2(!name.endsWith(u".monitor"_s), qPrintable(name));
        QVERIFY(!names.contains(m_desk.sink() + u".monitor"_s));
        for (int row = 1; row < list.rowCount(); ++row)
            QVERIFY(!label(list, row).isEmpty());
        QVERIFY(!list.chosenMissing());
    }

    // Plugged in and out while the list watches, also the chosen one: it stays listed, marked
    // as not connected, and the choice is kept for when it comes back.
    void followsHotPlugging()
    {
        MicrophoneListModel list;
        AppModel* model = m_driver.reset();
        list.setModel(model);
        TestSupport::VirtualMicrophone usb(u"wordlark_list_usb"_s);
        QTRY_VERIFY(rowOf(list, m_desk.source()) > 0);
        QCOMPARE(rowOf(list, usb.source()), -1);

        QSignalSpy changes(&list, &MicrophoneListModel::listChanged);
        QVERIFY(usb.load());
        QTRY_VERIFY(rowOf(list, usb.source()) > 0);
        QVERIFY(changes.count() > 0);

        const int row = rowOf(list, usb.source());
        const QString description =
            list.data(list.index(row), MicrophoneListModel::DescriptionRole).toString();
        list.choose(row);
        QCOMPARE(model->settings().microphone, (MicrophoneChoice{usb.source(), description}));
        QCOMPARE(list.currentIndex(), row);
        QCOMPARE(list.currentLabel(), label(list, row));

        usb.unload();
        QTRY_VERIFY(list.chosenMissing());
        QCOMPARE(list.currentLabel(), description + u" (연결되지 않음)"_s);
        QCOMPARE(sources(list).count(usb.source()), 1);
        QCOMPARE(model->settings().microphone.source, usb.source()); // the choice stays

        QVERIFY(usb.load());
        QTRY_VERIFY(!list.chosenMissing());
        QCOMPARE(list.currentLabel(), description);
        QCOMPARE(sources(list).count(usb.source()), 1);

        list.choose(0);
        QCOMPARE(model->settings().microphone, MicrophoneChoice{});
        QCOMPARE(list.currentIndex(), 0);
        usb.unload();
        QTRY_COMPARE(rowOf(list, usb.source()), -1);
    }

    // A name no server has (a device of another computer, hand-edited settings) is shown by
    // what the settings remember of it, and kept.
    void anUnknownChoiceIsShownAndKept()
    {
        MicrophoneListModel list;
        AppModel* model = m_driver.reset();
        AppSettings s = model->settings();
        s.microphone = {u"alsa_input.usb-elsewhere"_s, u"회의실 마이크"_s};
        model->setSettings(s);
        list.setModel(model);
        QCOMPARE(list.currentLabel(), u"회의실 마이크"_s); // nothing known to be missing yet
        QTRY_VERIFY(list.chosenMissing());
        QCOMPARE(list.currentLabel(), u"회의실 마이크 (연결되지 않음)"_s);
        QCOMPARE(list.currentIndex(), list.rowCount() - 1);
        QCOMPARE(model->settings().microphone, s.microphone);
    }
};

QTEST_GUILESS_MAIN(TestMicrophoneListModel)
#include "tst_microphonelistmodel.moc"
