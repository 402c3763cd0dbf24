#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Whether Wordlark starts at login: the XDG autostart entry
// $XDG_CONFIG_HOME/autostart/org.wordlark.Wordlark.desktop. The entry is the setting, so it
// always agrees with what the desktop's own startup settings show; it is not part of the
// settings document. An entry the desktop would not start (switched off there with Hidden or
// X-GNOME-Autostart-enabled, or naming a program that is not there) counts as off.
class AutostartEntry : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    static inline const QString fileName = QStringLiteral("org.wordlark.Wordlark.desktop");

    // `folder` is the autostart folder; defaultFolder() for the user's. `program` is the
    // executable the entry starts (this process's when empty), `searchPath` the folders the
    // desktop looks programs up in (PATH when empty).
    explicit AutostartEntry(QString folder = defaultFolder(), QString program = {},
                            QStringList searchPath = {}, QObject* parent = nullptr);

    // $XDG_CONFIG_HOME/autostart (default ~/.config/autostart).
    static QString defaultFolder();
    // The entry's text: starts `program` in the background, without its panel. The program is
    // named by its file name when the search path finds that very file, by its absolute path
    // otherwise (run from a build folder), so that the desktop starts the program that wrote it.
    static QByteArray contents(const QString& program, const QStringList& searchPath);

    QString path() const;
    // Read from the folder each time: the user may have changed it in the desktop's settings.
    bool isEnabled() const;
    // Writes the entry atomically (again, when the desktop switched it off) or removes it. On
    // failure the state is left as it was and `error` tells why (in Korean).
    void setEnabled(bool enabled);
    QString error() const { return m_error; }

Q_SIGNALS:
    void enabledChanged(bool enabled);
    void errorChanged();

private:
    void setError(const QString& error);

    QString m_folder;
    QString m_program;
    QStringList m_searchPath;
    QString m_error;
};
