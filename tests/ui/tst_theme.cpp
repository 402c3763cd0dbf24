// The views' scale for the desktop's font size: how a font maps to it, and that it follows the
// application font while the program runs.
#include "Theme.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

class TestTheme : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fontScaleFor_data()
    {
        QTest::addColumn<double>("points");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<double>("scale");
        // Qt's own default on a bare X server is 9 pt: the views stay as drawn.
        QTest::newRow("9 pt") << 9.0 << -1 << 1.0;
        QTest::newRow("10 pt") << 10.0 << -1 << 1.0;
        QTest::newRow("11 pt") << 11.0 << -1 << 1.1;
        QTest::newRow("15 pt") << 15.0 << -1 << 1.5;
        QTest::newRow("20 pt") << 20.0 << -1 << 2.0;
        QTest::newRow("40 pt, capped") << 40.0 << -1 << 2.5;
        // Sized in pixels: 10 pt at 96 dpi is 13⅓ px.
        QTest::newRow("12 px") << -1.0 << 12 << 1.0;
        QTest::newRow("16 px") << -1.0 << 16 << 1.2;
        QTest::newRow("20 px") << -1.0 << 20 << 1.5;
        QTest::newRow("80 px, capped") << -1.0 << 80 << 2.5;
    }
    void fontScaleFor()
    {
        QFETCH(double, points);
        QFETCH(int, pixels);
        QFETCH(double, scale);
        QFont font(QStringLiteral("Sans Serif"));
        if (pixels > 0)
            font.setPixelSize(pixels);
        else
            font.setPointSizeF(points);
        QCOMPARE(font.pointSizeF() > 0, pixels < 0);
        QCOMPARE(Theme::fontScaleFor(font), scale);
    }

    // A desktop font changed while the program runs reaches the views once per change.
    void followsTheApplicationFont()
    {
        const QFont original = QGuiApplication::font();
        Theme theme;
        QSignalSpy changed(&theme, &Theme::fontScaleChanged);
        QFont font = original;
        font.setPointSizeF(15);
        QGuiApplication::setFont(font);
        QCOMPARE(theme.fontScale(), 1.5);
        QCOMPARE(changed.size(), 1);
        // Another family at the same size changes nothing the views size by.
        font.setFamily(QStringLiteral("Monospace"));
        QGuiApplication::setFont(font);
        QCOMPARE(changed.size(), 1);
        QGuiApplication::setFont(original);
        QCOMPARE(theme.fontScale(), Theme::fontScaleFor(original));
        QCOMPARE(changed.size(), 2);
    }
};

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
