/*
 * Searches for a sound settings program on construction and again when the search path is set, and
 * stores what it found with its arguments. Both the availability shown to views and open() rest on
 * that stored command, so a program installed later is noticed only at the next search.
 */
#include "SoundSettings.h"

#include <QProcess>
#include <QStandardPaths>

SoundSettings::SoundSettings(QObject* parent) : QObject(parent)
{
    find();
}

QList<QStringList> SoundSettings::candidates(const QString& desktop)
{
    const QStringList gnome{QStringLiteral("gnome-control-center"), QStringLiteral("sound")};
    const QStringList kde{QStringLiteral("systemsettings"), QStringLiteral("kcm_pulseaudio")};
    const QStringList kde5{QStringLiteral("systemsettings5"), QStringLiteral("kcm_pulseaudio")};
    const QStringList pavucontrol{QStringLiteral("pavucontrol"), QStringLiteral("--tab=4")};
    const QStringList pavucontrolQt{QStringLiteral("pavucontrol-qt")};
    // The variable can list several names, as in "ubuntu:GNOME", so the desktop is searched for
    // within it, whatever its case.
    const QString name = desktop.toUpper();
    if (name.contains(QStringLiteral("KDE")))
        return {kde, kde5, pavucontrolQt, pavucontrol, gnome};
    if (name.contains(QStringLiteral("GNOME")) || name.contains(QStringLiteral("UNITY")))
        return {gnome, pavucontrol, kde, kde5, pavucontrolQt};
    // Elsewhere (Xfce, LXQt, a bare window manager) the mixer is the desktop's sound page.
    return {pavucontrol, pavucontrolQt, gnome, kde, kde5};
}

void SoundSettings::setSearchPath(const QStringList& folders)
{
    m_searchPath = folders;
    find();
    Q_EMIT changed();
}

void SoundSettings::find()
{
    // Cleared first, so that a search without a hit leaves no command from an earlier path.
    m_command.clear();
    for (QStringList command : candidates(qEnvironmentVariable("XDG_CURRENT_DESKTOP"))) {
        const QString program = QStandardPaths::findExecutable(command.first(), m_searchPath);
        if (!program.isEmpty()) {
            command.first() = program;
            m_command = command;
            return;
        }
    }
}

bool SoundSettings::open() const
{
    if (m_command.isEmpty())
        return false;
    // The rest of the list is the arguments, empty for a program listed alone.
    return QProcess::startDetached(m_command.first(), m_command.mid(1));
}
