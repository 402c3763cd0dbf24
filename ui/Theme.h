#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The panel's colours and the desktop's semantic text colours, which follow its light or dark
// palette, and its high-contrast setting: there every text and icon colour keeps its hue and
// reaches a contrast ratio of at least 4.5:1 against the backgrounds it is drawn on.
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
    Q_PROPERTY(QColor backdrop READ backdrop NOTIFY paletteChanged)
    Q_PROPERTY(QColor windowBackground READ windowBackground NOTIFY paletteChanged)
    Q_PROPERTY(QColor warning READ warning NOTIFY paletteChanged)
    Q_PROPERTY(QColor onFill READ onFill NOTIFY paletteChanged)
    Q_PROPERTY(double faintOpacity READ faintOpacity NOTIFY paletteChanged)
public:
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
    QColor backdrop() const { return current().backdrop; }
    QColor windowBackground() const { return current().windowBackground; }
    QColor warning() const { return current().warning; }
    QColor onFill() const { return current().onFill; }
    double faintOpacity() const { return current().faintOpacity; }

    // The primary colour at the given opacity, for the many faint fills.
    Q_INVOKABLE QColor primaryAt(double opacity) const;

Q_SIGNALS:
    void paletteChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static Colours current() { return colours(isDark(), isHighContrast()); }
};
