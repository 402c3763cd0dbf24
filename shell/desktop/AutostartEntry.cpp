/*
 * Reads and writes the desktop entry that starts the program at login, with the file itself as the
 * only stored state. Turning it on builds the text from the program's path, escaped for the entry
 * format, and replaces the file; turning it off deletes the file. Reading parses the file again
 * and applies the switches and program lookup a desktop would. After a change is tried, the state
 * is read back from disk and announced, whether the attempt worked or not.
 */
#include "AutostartEntry.h"

#include "KoreanParticle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

// Larger files are not entries we or a desktop wrote.
constexpr qint64 maximumEntrySize = 64 * 1024;

// A string value of a desktop entry: backslash, line breaks and tabs escaped, and a leading
// space kept (readers trim it otherwise).
QString escapeString(const QString& value)
{
    // For example, a space followed by a\b becomes \sa\\b; spaces further on stay as they are.
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'\\')
            out += u"\\\\";
        else if (c == u'\n')
            out += u"\\n";
        else if (c == u'\t')
            out += u"\\t";
        else if (c == u'\r')
            out += u"\\r";
        else if (c == u' ' && i == 0)
            out += u"\\s";
        else
            out += c;
    }
    return out;
}

QString unescapeString(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and is kept. Before an unknown
        // character it is dropped, so \q reads as q.
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case u's':
            out += u' ';
            break;
        case u'n':
            out += u'\n';
            break;
        case u't':
            out += u'\t';
            break;
        case u'r':
            out += u'\r';
            break;
        default:
            out += next;
            break;
        }
    }
    return out;
}

// One argument of Exec: quoted when it holds a character the desktop's command line reserves,
// with the characters that stay special inside quotes escaped, and % doubled (field codes).
QString execArgument(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument needs quotes too, or it would vanish from the command line.
    bool quote = argument.isEmpty();
    for (QChar c : argument)
        quote = quote || reserved.contains(c);
    QString out;
    if (quote) {
        out += u'"';
        for (QChar c : argument) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                out += u'\\';
            out += c;
        }
        out += u'"';
    } else {
        out = argument;
    }
    // Two layers of escaping, in this order: the quoting above belongs to the command line,
    // escapeString to the entry file, which is decoded first. So /opt/a$b becomes "/opt/a\$b" and
    // is stored as "/opt/a\\$b". Doubling % is separate from both: 50% is stored as 50%%.
    return escapeString(out).replace(u'%', u"%%"_s);
}

QStringList environmentSearchPath()
{
    return qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts);
}

// How the entry names the program: its file name when the desktop's lookup finds this very
// file, its absolute path otherwise.
QString programReference(const QString& program, const QStringList& searchPath)
{
    const QFileInfo info(program);
    const QString found = QStandardPaths::findExecutable(info.fileName(), searchPath);
    // Canonical paths see through links, so a link on the search path to this program still counts
    // as the same file. A build-folder copy, with another one installed on the path, fails the
    // comparison and is named by its absolute path.
    if (!found.isEmpty() && QFileInfo(found).canonicalFilePath() == info.canonicalFilePath())
        return info.fileName();
    return info.absoluteFilePath();
}

} // namespace

AutostartEntry::AutostartEntry(QString folder, QString program, QStringList searchPath,
                               QObject* parent)
    : QObject(parent), m_folder(std::move(folder)), m_program(std::move(program)),
      m_searchPath(std::move(searchPath))
{
    // The default path comes from the application object, so one must exist before an entry is
    // made without a program.
    if (m_program.isEmpty())
        m_program = QCoreApplication::applicationFilePath();
    if (m_searchPath.isEmpty())
        m_searchPath = environmentSearchPath();
}

QString AutostartEntry::defaultFolder()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value is ignored like an unset one, so the result does not depend on the working
    // directory.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart");
}

QByteArray AutostartEntry::contents(const QString& program, const QStringList& searchPath)
{
    // Exec and TryExec name the same program but are escaped differently: Exec is a command line,
    // TryExec a plain string without quotes or doubled %.
    const QString reference = programReference(program, searchPath);
    return QByteArrayLiteral("[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Wordlark\n"
                             "Comment=Dictate Korean with one shortcut\n"
                             "Comment[ko]=단축키 하나로 한국어를 받아씁니다\n"
                             "Icon=org.wordlark.Wordlark\n") +
           "Exec=" + execArgument(reference).toUtf8() + '\n' +
           "TryExec=" + escapeString(reference).toUtf8() + '\n' +
           QByteArrayLiteral("Terminal=false\n"
                             "StartupNotify=false\n"
                             "X-GNOME-Autostart-enabled=true\n");
}

QString AutostartEntry::path() const
{
    return QDir(m_folder).filePath(fileName);
}

bool AutostartEntry::isEnabled() const
{
    QFile file(path());
    // A missing file means off, and so does a directory of that name.
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    // Reading stops at 64 KiB; keys beyond that are not seen.
    const QString text = QString::fromUtf8(file.read(maximumEntrySize));
    bool inMainGroup = false;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const QStringView trimmed = line.trimmed();
        if (trimmed.startsWith(u'[')) {
            // Keys count only inside the main group, so a Hidden=true under another heading, such
            // as an action's, changes nothing. The flag is set again at each heading.
            inMainGroup = trimmed == u"[Desktop Entry]";
            continue;
        }
        const qsizetype equals = trimmed.indexOf(u'=');
        if (!inMainGroup || trimmed.startsWith(u'#') || equals < 0)
            continue;
        const QStringView key = trimmed.left(equals).trimmed();
        // Trimming both sides lets "Hidden = true" match as well. The values are compared exactly,
        // so "True" does not switch the entry off.
        const QStringView value = trimmed.mid(equals + 1).trimmed();
        // Both are how desktops switch an entry off without deleting it.
        if (key == u"Hidden" && value == u"true")
            return false;
        if (key == u"X-GNOME-Autostart-enabled" && value == u"false")
            return false;
        // The desktop skips an entry whose program it cannot find.
        if (key == u"TryExec" &&
            QStandardPaths::findExecutable(unescapeString(value.toString()), m_searchPath)
                .isEmpty())
            return false;
    }
    // A file without any of the switches is on; even an empty file gets here.
    return true;
}

void AutostartEntry::setEnabled(bool enabled)
{
    // Compares with the effective state, not with the file's presence. An entry that is there but
    // switched off already counts as off, so turning it off leaves the file in place, while
    // turning it on goes on to rewrite it.
    if (enabled == isEnabled()) {
        setError({});
        return;
    }
    if (enabled) {
        // Also replaces an entry that is there but switched off.
        const QByteArray text = contents(m_program, m_searchPath);
        QSaveFile file(path());
        // The folder has to exist before open, because QSaveFile creates its temporary file beside
        // the target. The target is replaced at commit; if an earlier step fails, the old entry
        // stays.
        if (!QDir().mkpath(m_folder) || !file.open(QIODevice::WriteOnly) ||
            file.write(text) != text.size() || !file.commit()) {
            setError(QStringLiteral("%1 만들지 못했습니다: %2")
                         .arg(KoreanParticle::attach(path(), KoreanParticle::Particle::Object),
                              file.errorString()));
            // Sent although nothing was switched, so that a control that already shows the
            // requested state can go back to the real one.
            Q_EMIT enabledChanged(isEnabled());
            return;
        }
    } else {
        QFile file(path());
        if (!file.remove()) {
            setError(QStringLiteral("%1 지우지 못했습니다: %2")
                         .arg(KoreanParticle::attach(path(), KoreanParticle::Particle::Object),
                              file.errorString()));
            Q_EMIT enabledChanged(isEnabled());
            return;
        }
    }
    setError({});
    // Reads the state back instead of repeating the request: a freshly written entry still reports
    // off when its program cannot be found or run.
    Q_EMIT enabledChanged(isEnabled());
}

void AutostartEntry::setError(const QString& error)
{
    // Setting the same text again sends no signal, so repeated successes stay quiet.
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}
