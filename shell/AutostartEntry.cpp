/*
 * Turns starting at login on and off by writing or removing a desktop entry in the autostart
 * folder. The file itself is the state: nothing is cached, and each query looks at the disk.
 * Failures are kept as an error text, with a signal when it changes.
 */
#include "AutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

AutostartEntry::AutostartEntry(QString folder, QObject* parent)
    : QObject(parent), m_folder(std::move(folder))
{}

QString AutostartEntry::defaultFolder()
{
    // An unset, empty or relative value falls back to `.config` in the home folder, so the result
    // does not depend on the working directory.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart");
}

QByteArray AutostartEntry::contents()
{
    return QByteArrayLiteral("[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Wordlark\n"
                             "Comment=Dictate Korean with one shortcut\n"
                             "Comment[ko]=단축키 하나로 한국어를 받아씁니다\n"
                             "Icon=org.wordlark.Wordlark\n"
                             "Exec=wordlark\n"
                             "TryExec=wordlark\n"
                             "Terminal=false\n"
                             "StartupNotify=false\n"
                             "X-GNOME-Autostart-enabled=true\n");
}

QString AutostartEntry::path() const
{
    return QDir(m_folder).filePath(fileName);
}

bool AutostartEntry::isEnabled() const
{
    // Only the presence of a regular file counts; its contents are not read.
    return QFileInfo(path()).isFile();
}

void AutostartEntry::setEnabled(bool enabled)
{
    // Nothing to change on disk, but an error left from an earlier attempt is cleared.
    if (enabled == isEnabled()) {
        setError({});
        return;
    }
    if (enabled) {
        // Writes to a temporary file that replaces the target only on commit, so a failed write
        // leaves no half-written entry. The folder is created before opening, since the temporary
        // file needs it.
        QSaveFile file(path());
        if (!QDir().mkpath(m_folder) || !file.open(QIODevice::WriteOnly) ||
            file.write(contents()) != contents().size() || !file.commit()) {
            setError(
                QStringLiteral("%1 을(를) 만들지 못했습니다: %2").arg(path(), file.errorString()));
            // Sent on failure too, with the state read back from disk, so that a switch already
            // flipped can return to the truth.
            Q_EMIT enabledChanged(isEnabled());
            return;
        }
    } else {
        QFile file(path());
        if (!file.remove()) {
            setError(
                QStringLiteral("%1 을(를) 지우지 못했습니다: %2").arg(path(), file.errorString()));
            Q_EMIT enabledChanged(isEnabled());
            return;
        }
    }
    setError({});
    Q_EMIT enabledChanged(isEnabled());
}

// An empty text means no error. Repeating the same text emits nothing.
void AutostartEntry::setError(const QString& error)
{
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}
