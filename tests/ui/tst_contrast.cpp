// The contrast of every text and icon colour of the Theme against the backgrounds the views
// draw it on: at least 4.5:1 (WCAG AA) in the high-contrast palettes; the ratios of the usual
// palettes are reported.
#include "Theme.h"

#include <QTest>

namespace {

QColor at(QColor c, double alpha)
{
    // Replaces the alpha instead of scaling it. A caller that wants to fade an already translucent
    // colour has to multiply the two alphas itself, as the faint primary row of pairs_data() does.
    c.setAlphaF(float(alpha));
    return c;
}

// A translucent fill as drawn over its opaque background.
QColor over(const QColor& top, const QColor& bottom)
{
    // Each channel is the top's share plus the rest of the bottom: black at 0.5 over white gives
    // 0.5 in all three channels. The bottom's own alpha is ignored and the result is opaque, so
    // stacked fills have to be blended from the lowest one up.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)), 1.0f);
}

QColor opaque(QColor c)
{
    // Drops the alpha without blending, so the red, green and blue values stay as the palette
    // gives them.
    c.setAlphaF(1);
    return c;
}

} // namespace

class TestContrast : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ratioOfKnownPairs_data()
    {
        QTest::addColumn<QColor>("foreground");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<double>("ratio");
        // The two ends of the scale. With luminance 1 for white and 0 for black, (1 + 0.05) / (0 +
        // 0.05) is 21, and a colour on itself is 1.
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("white on white") << QColor(Qt::white) << QColor(Qt::white) << 1.0;
        QTest::newRow("#767676 on white") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
        // Fixes that contrastRatio() blends a translucent foreground over the background before
        // measuring. The blend is a mid grey of luminance about 0.214, and 1.05 / 0.264 is 3.98;
        // with the alpha ignored the result would be 21. The faint row of pairs_data() relies on
        // this.
        QTest::newRow("half black on white") << at(Qt::black, 0.5) << QColor(Qt::white) << 3.98;
    }
    void ratioOfKnownPairs()
    {
        QFETCH(QColor, foreground);
        QFETCH(QColor, background);
        QFETCH(double, ratio);
        // The expected ratios are rounded to two decimals, hence a tolerance instead of an exact
        // comparison.
        QVERIFY2(std::abs(Theme::contrastRatio(foreground, background) - ratio) < 0.02,
                 qPrintable(QString::number(Theme::contrastRatio(foreground, background))));
    }

    void raisingKeepsHue()
    {
        const QColor orange(0xff, 0x9f, 0x0a);
        // This orange has only about 2.1:1 on white, so it has to be changed to reach 4.5. On
        // black it has about 10:1, which is why the last check expects the very same colour back.
        const QColor raised = Theme::withContrast(orange, Qt::white, 4.5);
        QVERIFY(Theme::contrastRatio(raised, Qt::white) >= 4.5);
        // Hue is a fraction of the full circle, so 0.01 allows a drift of 3.6 degrees. Orange lies
        // near 0.1, far enough from the wrap at 0 and 1 for a plain difference to work.
        QVERIFY(std::abs(raised.hslHueF() - orange.hslHueF()) < 0.01);
        // Already enough: unchanged.
        QCOMPARE(Theme::withContrast(orange, Qt::black, 4.5), orange);
    }

    void pairs_data()
    {
        QTest::addColumn<QColor>("foreground");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<bool>("highContrast");
        // Warnings must be read on every palette, not only the high-contrast one.
        QTest::addColumn<bool>("mustRead");

        // Runs through all four palettes. The palette's name begins each row's name, which keeps
        // the rows apart and tells in a failure which palette is meant.
        for (const bool highContrast : {false, true}) {
            for (const bool dark : {false, true}) {
                const Theme::Colours c = Theme::colours(dark, highContrast);
                const QByteArray palette =
                    QByteArray(highContrast ? "high-contrast " : "") + (dark ? "dark" : "light");
                // The panel is drawn opaque where no compositor runs; its 3% translucency
                // shows the desktop otherwise, which the ratio cannot know.
                const QColor panel = opaque(c.backdrop);
                // The fills are tints of the primary colour, so they darken a light panel and
                // lighten a dark one. Either way they move the background towards the text and
                // cost contrast, which is why text is measured on the blended fill and not on the
                // bare panel.
                const QColor field = over(at(c.primary, 0.05), panel);
                const QColor button = over(at(c.primary, 0.09), panel);
                const QColor window = c.windowBackground;
                const QColor group = over(at(c.primary, 0.04), window);
                // A hovered row lies on a group, which lies on the window. Blending straight onto
                // the window would leave out the group's tint and report too high a ratio.
                const QColor hover = over(at(c.primary, 0.06), group);
                // Whether a row must pass is decided by its colour value, not by its name: a
                // foreground equal to the palette's warning colour is held to 4.5 in the usual
                // palettes too.
                const auto row = [&](const char* name, const QColor& fg, const QColor& bg) {
                    QTest::newRow((palette + ": " + name).constData())
                        << fg << bg << highContrast << (highContrast || fg == c.warning);
                };
                row("panel title (primary) on the backdrop", c.primary, panel);
                row("panel status (secondary) on the backdrop", c.secondary, panel);
                row("transcript (primary) in its field", c.primary, field);
                row("placeholder (tertiary) in the transcript field", c.tertiary, field);
                row("icon buttons (secondary) hovered", c.secondary, button);
                row("history time (secondary) hovered", c.secondary, hover);
                row("copied icon (accent) on the backdrop", c.accent, panel);
                // The badge is tinted with the icon's own colour, which brings the background
                // nearer to the icon. An accent that just passes on the bare panel can therefore
                // fail here.
                row("microphone icon (accent) in its badge", c.accent,
                    over(at(c.accent, 0.15), panel));
                row("stop icon (recording) on the backdrop", c.recording, panel);
                row("storage warning (warning) on the backdrop", c.warning, panel);
                // Here the accent and recording colours are the background. Changing either of
                // them affects these labels as well as the icons above, in opposite directions.
                row("label on an accent button (onFill)", c.onFill, c.accent);
                row("label on a recording button (onFill)", c.onFill, c.recording);
                row("settings heading (primary) on the window", c.primary, window);
                row("settings row text (primary) in a group", c.primary, group);
                row("settings hint (secondary) in a group", c.secondary, group);
                row("empty list hint (tertiary) in a group", c.tertiary, group);
                row("warning text in a group", c.warning, group);
                row("warning text on the window", c.warning, window);
                row("panel failure notice (warning) in the footer", c.warning, panel);
                row("panel failure notice (warning) over the transcript field", c.warning, field);
                // The primary colour's own alpha is multiplied in because at() would otherwise
                // discard it.
                row("dictionary delete at rest (faint primary) in a group",
                    at(c.primary, c.primary.alphaF() * c.faintOpacity), group);
                row("dictionary delete at rest, row hovered", c.primary, hover);
            }
        }
    }
    // Live text that may still change is dimmed, but stays legible in every palette.
    void provisionalTextIsLegible_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("highContrast");
        QTest::newRow("light") << false << false;
        QTest::newRow("dark") << true << false;
        QTest::newRow("high-contrast light") << false << true;
        QTest::newRow("high-contrast dark") << true << true;
    }
    void provisionalTextIsLegible()
    {
        QFETCH(bool, dark);
        QFETCH(bool, highContrast);
        const Theme::Colours c = Theme::colours(dark, highContrast);
        const QColor panel = opaque(c.backdrop);
        // The same blend as the transcript field in pairs_data(); the two have to change together.
        const QColor field = over(at(c.primary, 0.05), panel);
        const double ratio = Theme::contrastRatio(c.provisional, field);
        qInfo("%5.2f:1  (%s on %s)", ratio, qPrintable(c.provisional.name(QColor::HexArgb)),
              qPrintable(field.name()));
        QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio, 'f', 2)));
        // Dimmer than the final text beside it, so that the two are told apart.
        QVERIFY(ratio < Theme::contrastRatio(c.primary, field) * 0.8);
        // In high contrast the field can be the darkest fill text sits on.
        if (highContrast)
            QVERIFY(Theme::contrastRatio(c.provisional, over(at(c.primary, 0.12), panel)) >= 4.5);
    }

    void pairs()
    {
        QFETCH(QColor, foreground);
        QFETCH(QColor, background);
        QFETCH(bool, highContrast);
        QFETCH(bool, mustRead);
        const double ratio = Theme::contrastRatio(foreground, background);
        // Printed before the check, so the ratio is in the log for rows that pass as well.
        qInfo("%5.2f:1  (%s on %s)", ratio, qPrintable(foreground.name(QColor::HexArgb)),
              qPrintable(background.name()));
        if (highContrast || mustRead)
            QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio, 'f', 2)));
        else
            QVERIFY(ratio >= 1.0);
    }
};

// Colour arithmetic needs no display, so the test runs with a plain core application.
QTEST_GUILESS_MAIN(TestContrast)
#include "tst_contrast.moc"
