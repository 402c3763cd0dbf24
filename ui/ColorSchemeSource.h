#pragma once

#include <QObject>

// The desktop's light or dark preference as a desktop service publishes it (the settings
// portal on current desktops). Read without blocking: it is `NoPreference` until known.
class ColorSchemeSource : public QObject {
    Q_OBJECT
public:
    enum class Preference { NoPreference, Dark, Light };
    Q_ENUM(Preference)

    using QObject::QObject;
    virtual Preference preference() const = 0;

Q_SIGNALS:
    void preferenceChanged();
};
