#pragma once

#include "ColorSchemeSource.h"

#include <QObject>
#include <QPalette>
#include <QPointer>

// Makes the application light or dark as the desktop prefers: the preference its settings
// service publishes first, then Qt's own colour-scheme hint (Qt 6.5 and later), and otherwise
// the palette the desktop gave Qt, as it is. Where the wanted scheme differs from that palette,
// the application gets Theme's palette of that scheme, so that the controls and the views'
// own colours agree; a high-contrast palette is the user's choice and is never replaced.
class ColorSchemeFollower : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
public:
    using Preference = ColorSchemeSource::Preference;

    // `source` may be null (no such service); it must outlive the follower otherwise.
    explicit ColorSchemeFollower(ColorSchemeSource* source, QObject* parent = nullptr);

    // Whether the application is dark now.
    bool dark() const { return m_dark; }
    // Whether the application's palette is ours rather than the desktop's.
    bool overridesPalette() const { return m_overriding; }

    // The first preference that says something, of the service's and Qt's hint.
    static Preference decide(Preference service, Preference qtHint);

Q_SIGNALS:
    void darkChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update();
    static Preference qtHint();

    QPointer<ColorSchemeSource> m_source;
    // The desktop's own palette, as Qt had it before we replaced it.
    QPalette m_desktopPalette;
    bool m_overriding = false;
    bool m_applying = false;
    bool m_dark = false;
};
