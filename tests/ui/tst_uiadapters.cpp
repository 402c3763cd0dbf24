/*
 * Checks the layer between the application model and the views: texts for shortcuts and dates, the
 * history list, the settings switches and the choice of a sound settings program. Tests that need
 * a model make their own driver, change the model through it or through the adapter, and compare
 * both the values and the number of signals the views would get. Adapters are connected before the
 * signal spies start, so the first filling is not counted. The sound settings test also changes an
 * environment variable of the whole process.
 */
#include "HistoryListModel.h"
#include "RelativeDate.h"
#include "SettingsAdapter.h"
#include "ShortcutText.h"
#include "SoundSettings.h"
#include "UiTestSupport.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using UiTestSupport::ModelDriver;

class TestUiAdapters : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shortcutText_data()
    {
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("expected");
        QTest::newRow("F5") << 96 << 0 << u"F5"_s;
        // The bits are 1 for Super, 2 for Alt, 4 for Ctrl and 8 for Shift. The text has its own
        // fixed order, Super, Ctrl, Alt, Shift, which is not the order of the bits.
        QTest::newRow("ctrl alt D") << 2 << (4 | 2) << u"Ctrl+Alt+D"_s;
        QTest::newRow("super shift F8") << 100 << (1 | 8) << u"Super+Shift+F8"_s;
        QTest::newRow("all four") << 49 << (1 | 2 | 4 | 8) << u"Super+Ctrl+Alt+Shift+Space"_s;
        QTest::newRow("comma") << 43 << 4 << u"Ctrl+,"_s;
        QTest::newRow("return") << 36 << 2 << u"Alt+Return"_s;
        QTest::newRow("left arrow") << 123 << 4 << u"Ctrl+Left"_s;
        QTest::newRow("F20") << 90 << 0 << u"F20"_s;
        // A key without a name is shown by its number, and the whole text then takes another form:
        // the modifier appears as a symbol and no plus sign is used.
        QTest::newRow("unnamed key") << 200 << 4 << u"⌃키 200"_s;
    }
    void shortcutText()
    {
        QFETCH(int, keyCode);
        QFETCH(int, modifiers);
        QFETCH(QString, expected);
        QCOMPARE(ShortcutText::displayString(Hotkey{quint16(keyCode), HotkeyModifiers(modifiers)}),
                 expected);
    }

    void relativeDate_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("expected");
        // Must be the same moment as in relativeDate(), since the rows are offsets from it. A
        // fixed time keeps the results independent of the day the test runs.
        const QDateTime now(QDate(2026, 3, 18), QTime(10, 30));
        QTest::newRow("now") << now << u"지금"_s;
        QTest::newRow("seconds") << now.addSecs(-42) << u"42초 전"_s;
        QTest::newRow("minutes") << now.addSecs(-3 * 60) << u"3분 전"_s;
        QTest::newRow("hours") << now.addSecs(-5 * 3600) << u"5시간 전"_s;
        // Only 12.5 hours earlier, but on the previous calendar day, so the day decides and not
        // the count of hours.
        QTest::newRow("yesterday evening")
            << QDateTime(QDate(2026, 3, 17), QTime(22, 0)) << u"어제"_s;
        QTest::newRow("two days") << now.addDays(-2) << u"그저께"_s;
        QTest::newRow("three days") << now.addDays(-3) << u"3일 전"_s;
        // Whole weeks are counted and the rest is dropped: 15 days are 2 weeks.
        QTest::newRow("two weeks") << now.addDays(-15) << u"2주 전"_s;
        // From 18 March this goes back to 18 February. That is 28 days, yet the change of calendar
        // month wins over "4 weeks".
        QTest::newRow("last month") << now.addMonths(-1) << u"지난달"_s;
        QTest::newRow("months") << now.addMonths(-4) << u"4개월 전"_s;
        QTest::newRow("last year") << now.addYears(-1) << u"작년"_s;
        QTest::newRow("future minutes") << now.addSecs(5 * 60) << u"5분 후"_s;
    }
    void relativeDate()
    {
        QFETCH(QDateTime, date);
        QFETCH(QString, expected);
        const QDateTime now(QDate(2026, 3, 18), QTime(10, 30));
        QCOMPARE(RelativeDate::format(date, now), expected);
    }

    void historyRows()
    {
        // Declared before the list so that the model outlives everything that watches it.
        ModelDriver driver;
        HistoryListModel list;
        // Checks the rules of Qt's item models at each change the list announces, such as row
        // counts that match the signals, and reports a breach as a test failure.
        QAbstractItemModelTester tester(&list,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        list.setModel(driver.model());
        QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&list, &QAbstractItemModel::modelReset);

        driver.dictate(u"첫째\n줄"_s);
        driver.dictate(u"둘째"_s);
        QCOMPARE(list.rowCount(), 2);
        QCOMPARE(inserted.size(), 2);
        // The second argument of rowsInserted is the first new row. The newest entry goes to the
        // top, so it is 0 although the list already had a row.
        QCOMPARE(inserted.last().at(1).toInt(), 0);
        QCOMPARE(list.index(0).data(HistoryListModel::TextRole).toString(), u"둘째"_s);
        // The line break of the text becomes a space in the preview, which keeps a row on one
        // line.
        QCOMPARE(list.index(1).data(HistoryListModel::PreviewRole).toString(), u"첫째 줄"_s);
        const QString firstId = list.index(1).data(HistoryListModel::IdRole).toString();
        QCOMPARE(firstId,
                 driver.model()->history().entries().at(1).id.toString(QUuid::WithoutBraces));

        // An edited result corrects its row in place.
        driver.model()->setText(u"둘째!"_s);
        // Editing and copying together may announce a single change, at row 0. That no second
        // entry was made shows further down, where one row is left after a deletion.
        driver.model()->copy();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.last().at(0).value<QModelIndex>().row(), 0);
        QCOMPARE(list.index(0).data(HistoryListModel::TextRole).toString(), u"둘째!"_s);

        // Deleted by id, since row numbers shift with each new entry. The older entry is at row 1.
        driver.model()->deleteHistory(QUuid(firstId));
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.last().at(1).toInt(), 1);
        QCOMPARE(list.rowCount(), 1);

        driver.dictate(u"셋째"_s);
        driver.dictate(u"넷째"_s);
        // Starts the count afresh, so that clearing three entries can be shown to remove them as
        // one range.
        removed.clear();
        driver.model()->clearHistory();
        QCOMPARE(removed.size(), 1);
        QCOMPARE(list.rowCount(), 0);
        // Covers the whole test: no step may fall back on a reset, which would make a view rebuild
        // all its rows.
        QCOMPARE(reset.size(), 0);
    }

    void historyDropsOldestByRow()
    {
        ModelDriver driver;
        // Filled up to the limit before the list is connected, so the next dictation has to push
        // one entry out.
        for (int i = 0; i < TranscriptHistory::limit; ++i)
            driver.dictate(u"항목 %1"_s.arg(i));
        HistoryListModel list;
        list.setModel(driver.model());
        QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
        driver.dictate(u"새 항목"_s);
        QCOMPARE(list.rowCount(), TranscriptHistory::limit);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(removed.size(), 1);
        // The oldest row is removed before the new one is inserted. With a limit of 3, for
        // example, it is row 2 at that time; after the insertion it would be row 3.
        QCOMPARE(removed.last().at(1).toInt(), TranscriptHistory::limit - 1);
        QCOMPARE(list.index(0).data(HistoryListModel::TextRole).toString(), u"새 항목"_s);
    }

    void relativeDatesUseTheClock()
    {
        ModelDriver driver;
        driver.dictate(u"하나"_s);
        HistoryListModel list;
        list.setModel(driver.model());
        const QDateTime made = driver.model()->history().entries().first().date;
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
        // The clock is set to 185 seconds after the entry was made, which counts as 3 full
        // minutes. Setting it has to announce changed data at once, or the views would keep the
        // old text.
        list.setClock([made] { return made.addSecs(3 * 60 + 5); });
        QCOMPARE(changed.size(), 1);
        QCOMPARE(list.index(0).data(HistoryListModel::RelativeDateRole).toString(), u"3분 전"_s);
    }

    void settingsAdapter()
    {
        ModelDriver driver;
        SettingsAdapter settings;
        settings.setModel(driver.model());
        QSignalSpy spy(&settings, &SettingsAdapter::settingsChanged);
        int layoutChanges = 0;
        // Counts how often the panel would be laid out anew.
        driver.model()->onCompactPanelChanged = [&] { ++layoutChanges; };

        QVERIFY(!settings.compactPanel());
        settings.setCompactPanel(true);
        QVERIFY(driver.model()->settings().compactPanel);
        QCOMPARE(layoutChanges, 1);
        settings.setAutoCopy(true);
        QVERIFY(driver.model()->settings().autoCopy);
        QVERIFY(settings.autoCopy());
        // Still 1: a switch that has nothing to do with the panel's size must not cause a new
        // layout.
        QCOMPARE(layoutChanges, 1);
        QCOMPARE(spy.size(), 2);
        // Saved through the model's own change handling.
        QVERIFY(driver.preferences().data(u"settings.v1"_s).has_value());

        QCOMPARE(settings.shortcutText(), u"F5"_s);
        // Changed through the driver and not through the adapter, which has to show the model's
        // current value without being told.
        driver.setShortcut(100, 1 | 8);
        QCOMPARE(settings.shortcutText(), u"Super+Shift+F8"_s);
    }

    // The sound settings button exists only where a known program does; the desktop's own
    // comes first.
    void soundSettings_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QStringList>("expected"); // program name and arguments; empty: none

        const QStringList all{u"gnome-control-center"_s, u"pavucontrol"_s, u"systemsettings"_s};
        QTest::newRow("nothing installed") << u"GNOME"_s << QStringList() << QStringList();
        QTest::newRow("an unrelated program")
            << u"GNOME"_s << QStringList{u"gnome-terminal"_s} << QStringList();
        // The variable can hold several names separated by colons, and one match among them is
        // enough.
        QTest::newRow("GNOME") << u"ubuntu:GNOME"_s << all
                               << QStringList{u"gnome-control-center"_s, u"sound"_s};
        QTest::newRow("KDE") << u"KDE"_s << all
                             << QStringList{u"systemsettings"_s, u"kcm_pulseaudio"_s};
        QTest::newRow("Xfce") << u"XFCE"_s << all << QStringList{u"pavucontrol"_s, u"--tab=4"_s};
        // The desktop's own program is missing, so the general mixer takes its place.
        QTest::newRow("GNOME with only the mixer") << u"GNOME"_s << QStringList{u"pavucontrol"_s}
                                                   << QStringList{u"pavucontrol"_s, u"--tab=4"_s};
        // Without a known desktop, whatever known program is there is used, even one that belongs
        // to another desktop.
        QTest::newRow("no desktop, only KDE's")
            << QString() << QStringList{u"systemsettings"_s}
            << QStringList{u"systemsettings"_s, u"kcm_pulseaudio"_s};
    }
    void soundSettings()
    {
        QFETCH(QString, desktop);
        QFETCH(QStringList, installed);
        QFETCH(QStringList, expected);
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        for (const QString& name : installed) {
            QFile program(bin.filePath(name));
            QVERIFY(program.open(QIODevice::WriteOnly));
            program.write("#!/bin/sh\n");
            program.close();
            QVERIFY(program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        // Not executable: not offered.
        QFile plain(bin.filePath(u"pavucontrol-qt"_s));
        // This file exists in every row, so the search path is not empty even where nothing is
        // installed.
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        // Set for the whole process and left in place; every row sets it again before it makes its
        // own settings object.
        qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());
        SoundSettings settings;
        QSignalSpy changed(&settings, &SoundSettings::changed);
        // Limits the search to the temporary folder, so programs installed on the machine cannot
        // influence the result.
        settings.setSearchPath({bin.path()});
        QCOMPARE(changed.size(), 1);
        QCOMPARE(settings.available(), !expected.isEmpty());
        if (expected.isEmpty()) {
            QVERIFY(settings.command().isEmpty());
            // With no program to start, open() has to report that by returning false.
            QVERIFY(!settings.open());
            return;
        }
        QStringList command = settings.command();
        QCOMPARE(command.first(), bin.filePath(expected.first()));
        // The program is given with its full path, which differs in each run. Once that is
        // checked, the bare name is put back so that the arguments can be compared as one list.
        command.first() = expected.first();
        QCOMPARE(command, expected);
        QVERIFY(settings.open());
    }

    // The writing switches start on; each one changes only its own member, saved at once.
    void settingsAdapterTextSwitches()
    {
        ModelDriver driver;
        SettingsAdapter settings;
        settings.setModel(driver.model());
        QSignalSpy spy(&settings, &SettingsAdapter::settingsChanged);
        QVERIFY(settings.spokenPunctuation());
        QVERIFY(settings.numbersAsDigits());

        settings.setSpokenPunctuation(false);
        QVERIFY(!driver.model()->settings().spokenPunctuation);
        // Its neighbour has to stay on, which would fail if both switches wrote to the same
        // member.
        QVERIFY(driver.model()->settings().numbersAsDigits);
        settings.setNumbersAsDigits(false);
        QVERIFY(!settings.numbersAsDigits());
        QVERIFY(!driver.model()->settings().numbersAsDigits);
        QCOMPARE(spy.size(), 2);
        // Flushed first so that the check below does not depend on when the model writes.
        driver.model()->flushSettings();
        // A second store on the same preferences sees only what was written, not what the model
        // holds in memory.
        const AppSettings stored = SettingsStore(driver.preferences()).load();
        QVERIFY(!stored.spokenPunctuation);
        QVERIFY(!stored.numbersAsDigits);
        settings.setSpokenPunctuation(true);
        QVERIFY(settings.spokenPunctuation());
        // Switching back on announces a change too, one signal for each of the three calls.
        QCOMPARE(spy.size(), 3);
    }
};

QTEST_MAIN(TestUiAdapters)
#include "tst_uiadapters.moc"
