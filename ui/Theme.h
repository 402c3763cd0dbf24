#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The panel's two colours and the desktop's semantic text colours, which follow its light or
// dark palette.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor recording READ recording CONSTANT)
    Q_PROPERTY(bool dark READ dark NOTIFY paletteChanged)
    Q_PROPERTY(QColor primary READ primary NOTIFY paletteChanged)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY paletteChanged)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY paletteChanged)
    Q_PROPERTY(QColor backdrop READ backdrop NOTIFY paletteChanged)
public:
    explicit Theme(QObject* parent = nullptr);

    static QColor accent();
    static QColor recording();

    // From the application palette at the moment of the call.
    static bool isDark();
    static QColor primaryColor();

    bool dark() const { return isDark(); }
    QColor primary() const { return primaryColor(); }
    QColor secondary() const;
    QColor tertiary() const;
    // The panel's backdrop behind its content.
    QColor backdrop() const;

    // The primary colour at the given opacity, for the many faint fills.
    Q_INVOKABLE QColor primaryAt(double opacity) const;

Q_SIGNALS:
    void paletteChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
