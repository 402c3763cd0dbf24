#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The desktop's sound settings, where the user picks and unmutes a microphone: the first
// known settings program found on the search path, the current desktop's own first. Without
// one the views offer no button for it.
class SoundSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool available READ available NOTIFY changed)
    // Folders to look in; empty: the PATH.
    Q_PROPERTY(QStringList searchPath READ searchPath WRITE setSearchPath NOTIFY changed)
public:
    explicit SoundSettings(QObject* parent = nullptr);

    // The program and its arguments for a desktop (as XDG_CURRENT_DESKTOP names it), in the
    // order they are tried.
    static QList<QStringList> candidates(const QString& desktop);

    bool available() const { return !m_command.isEmpty(); }
    QStringList command() const { return m_command; }
    QStringList searchPath() const { return m_searchPath; }
    void setSearchPath(const QStringList& folders);

    // Starts the program on its own; false when there is none or it did not start.
    Q_INVOKABLE bool open() const;

Q_SIGNALS:
    void changed();

private:
    void find();

    QStringList m_searchPath;
    QStringList m_command;
};
