#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>
#include <QtQml/qqmlregistration.h>

// The panel's colours and the desktop's semantic text colours, which follow its light or dark
// palette, and its high-contrast setting: there every text and icon colour keeps its hue and
// reaches a contrast ratio of at least 4.5:1 against the backgrounds it is drawn on. Also how
// much larger the desktop's font is than the one the views were drawn for: their text, and the
// rows, buttons and windows that hold it, grow by that factor.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor accent READ accentColour NOTIFY paletteChanged)
    Q_PROPERTY(QColor recording READ recordingColour NOTIFY paletteChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY paletteChanged)
    Q_PROPERTY(bool highContrast READ highContrast NOTIFY paletteChanged)
    Q_PROPERTY(QColor primary READ primary NOTIFY paletteChanged)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY paletteChanged)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY paletteChanged)
    Q_PROPERTY(QColor provisional READ provisional NOTIFY paletteChanged)
    Q_PROPERTY(QColor backdrop READ backdrop NOTIFY paletteChanged)
    Q_PROPERTY(QColor windowBackground READ windowBackground NOTIFY paletteChanged)
    Q_PROPERTY(QColor warning READ warning NOTIFY paletteChanged)
    Q_PROPERTY(QColor onFill READ onFill NOTIFY paletteChanged)
    Q_PROPERTY(double faintOpacity READ faintOpacity NOTIFY paletteChanged)
    Q_PROPERTY(double fontScale READ fontScale NOTIFY fontScaleChanged)
public:
    // The desktop font the views' sizes were drawn for: 13-pixel body text beside a 10-point
    // font at 96 dpi.
    static constexpr double basePointSize = 10.0;
    static constexpr double basePixelSize = basePointSize * 96.0 / 72.0;
    static constexpr double maximumFontScale = 2.5;
    // How much larger than the base the font is: never below 1 (a smaller font leaves the
    // views as drawn), at most maximumFontScale. A font sized in pixels counts at 96 dpi.
    static double fontScaleFor(const QFont& font);
    // The application font's, at the moment of the call.
    static double currentFontScale();

    // Every colour of one palette.
    struct Colours {
        QColor accent;
        QColor recording;
        // Notices that need the user: a failed transfer, a missing model, a refused shortcut.
        QColor warning;
        QColor primary;
        QColor secondary;
        // Placeholders and hints.
        QColor tertiary;
        // Live words of a dictation that may still change: dimmer than final text, and still
        // at 4.5:1 in the transcript's field.
        QColor provisional;
        // The panel's backdrop behind its content.
        QColor backdrop;
        // The settings window's background.
        QColor windowBackground;
        // Text and icons on a button filled with the accent or the recording colour.
        QColor onFill;
        // The opacity of controls at rest that show fully under the pointer (a row's delete).
        double faintOpacity;
    };
    static Colours colours(bool dark, bool highContrast);
    // A whole application palette of the scheme, for a desktop whose preference and palette
    // disagree (the controls draw with it).
    static QPalette palette(bool dark);

    // The WCAG 2 contrast ratio of a colour drawn (with its alpha) over an opaque background.
    static double contrastRatio(const QColor& foreground, const QColor& background);
    // The colour with its hue kept, made more opaque or moved in lightness away from the
    // background until it reaches the ratio (unchanged where it already does).
    static QColor withContrast(const QColor& foreground, const QColor& background, double ratio);

    explicit Theme(QObject* parent = nullptr);

    static QColor accent();
    static QColor recording();

    // From the application palette and the desktop's setting at the moment of the call.
    static bool isDark();
    static bool isHighContrast();
    static QColor primaryColor();

    QColor accentColour() const { return current().accent; }
    QColor recordingColour() const { return current().recording; }
    bool dark() const { return isDark(); }
    bool highContrast() const { return isHighContrast(); }
    QColor primary() const { return primaryColor(); }
    QColor secondary() const { return current().secondary; }
    QColor tertiary() const { return current().tertiary; }
    QColor provisional() const { return current().provisional; }
    QColor backdrop() const { return current().backdrop; }
    QColor windowBackground() const { return current().windowBackground; }
    QColor warning() const { return current().warning; }
    QColor onFill() const { return current().onFill; }
    double faintOpacity() const { return current().faintOpacity; }
    double fontScale() const { return m_fontScale; }

    // The primary colour at the given opacity, for the many faint fills.
    Q_INVOKABLE QColor primaryAt(double opacity) const;

Q_SIGNALS:
    void paletteChanged();
    void fontScaleChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static Colours current() { return colours(isDark(), isHighContrast()); }
    void followFont();

    double m_fontScale = 1.0;
};
