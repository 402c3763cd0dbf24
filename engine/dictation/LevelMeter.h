#pragma once

#include <QObject>

// The current input level, on its own so that level changes reach only the views that show it.
class LevelMeter : public QObject {
    Q_OBJECT
    Q_PROPERTY(double level READ level WRITE setLevel NOTIFY levelChanged)
public:
    using QObject::QObject;

    double level() const { return m_level; }
    // Notifies on every assignment, also when the value is unchanged.
    void setLevel(double level)
    {
        m_level = level;
        Q_EMIT levelChanged(m_level);
    }

Q_SIGNALS:
    void levelChanged(double level);

private:
    double m_level = 0;
};
