// Qt's own words follow the desktop's language, but a shortcut keeps the names on the keys.
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QLocale>
#include <QTest>

using namespace Qt::StringLiterals;

class TestQtTranslations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void koreanDesktop()
    {
        QVERIFY2(QtTranslations::install(QLocale(QLocale::Korean, QLocale::SouthKorea)),
                 "Qt's Korean translations are missing (qt6-translations-l10n)");
        // What a screen reader calls the kinds of controls.
        QCOMPARE(QCoreApplication::translate("QSpiAccessibleBridge", "push button"),
                 u"누름 단추"_s);
        QCOMPARE(QCoreApplication::translate("QSpiAccessibleBridge", "notification"), u"알림"_s);
        // Key names as on the caps.
        QCOMPARE(QKeySequence(Qt::CTRL | Qt::Key_Left).toString(QKeySequence::NativeText),
                 u"Ctrl+Left"_s);
        QCOMPARE(QKeySequence(Qt::SHIFT | Qt::Key_Menu).toString(QKeySequence::NativeText),
                 u"Shift+Menu"_s);
    }

    void aLanguageQtDoesNotSpeak() { QVERIFY(!QtTranslations::install(QLocale(QLocale::Zulu))); }
};

QTEST_GUILESS_MAIN(TestQtTranslations)
#include "tst_qttranslations.moc"
