#pragma once

#include <QObject>
#include <QString>

// Whether Wordlark starts at login: the XDG autostart entry
// $XDG_CONFIG_HOME/autostart/org.wordlark.Wordlark.desktop. The entry's presence is the setting,
// so it always agrees with what the desktop's own startup settings show; it is not part of the
// settings document.
class AutostartEntry : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    static inline const QString fileName = QStringLiteral("org.wordlark.Wordlark.desktop");

    // `folder` is the autostart folder; defaultFolder() for the user's.
    explicit AutostartEntry(QString folder = defaultFolder(), QObject* parent = nullptr);

    // $XDG_CONFIG_HOME/autostart (default ~/.config/autostart).
    static QString defaultFolder();
    // The entry's text: starts the program in the background, without its panel.
    static QByteArray contents();

    QString path() const;
    // Read from the folder each time: the user may have changed it in the desktop's settings.
    bool isEnabled() const;
    // Writes the entry atomically or removes it. On failure the state is left as it was and
    // `error` tells why (in Korean).
    void setEnabled(bool enabled);
    QString error() const { return m_error; }

Q_SIGNALS:
    void enabledChanged(bool enabled);
    void errorChanged();

private:
    void setError(const QString& error);

    QString m_folder;
    QString m_error;
};
