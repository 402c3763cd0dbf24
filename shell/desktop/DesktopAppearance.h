#pragma once

#include "ColorSchemeFollower.h"
#include "ColorSchemeSource.h"

#include <QObject>

#include <memory>

// How the windows look on this desktop, for the whole application: light or dark as the
// desktop prefers (its settings portal, Qt's hint, its palette), and one typeface for Latin and
// Hangul (see InterfaceFont), also after the desktop's theme changes.
class DesktopAppearance : public QObject {
    Q_OBJECT
public:
    // The desktop's settings portal on the session bus.
    DesktopAppearance();
    // `source` may be null: then the hint and the palette decide.
    explicit DesktopAppearance(std::unique_ptr<ColorSchemeSource> source);
    ~DesktopAppearance() override;

    ColorSchemeFollower& colorScheme() { return *m_follower; }
    // Sets the application font from the desktop's.
    static void applyFont();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<ColorSchemeSource> m_source;
    std::unique_ptr<ColorSchemeFollower> m_follower;
};
