#include "FilePreferencesStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keys are fixed names chosen by the program; anything that could leave the folder is refused.
bool isSafeKey(const QString& key)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]{0,99}$"));
    return form.match(key).hasMatch() && !key.contains(QLatin1String(".."));
}

const QString flagSuffix = QStringLiteral(".flag");
const QString damagedInfix = QStringLiteral(".damaged-");

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

FilePreferencesStore::FilePreferencesStore(QString folder, qint64 maximumValueSize)
    : m_folder(std::move(folder)), m_maximumValueSize(maximumValueSize)
{}

QString FilePreferencesStore::defaultFolder()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/wordlark");
}

QString FilePreferencesStore::pathFor(const QString& fileName) const
{
    return m_folder + QLatin1Char('/') + fileName;
}

std::optional<QByteArray> FilePreferencesStore::data(const QString& key) const
{
    if (!isSafeKey(key))
        return std::nullopt;
    QFile file(pathFor(key));
    if (!file.open(QIODevice::ReadOnly) || file.size() > m_maximumValueSize)
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

bool FilePreferencesStore::setData(const QString& key, const QByteArray& value)
{
    // What could not be read back would load as nothing and be overwritten by the next save.
    if (!isSafeKey(key) || value.size() > m_maximumValueSize)
        return false;
    return writeAtomically(key, value);
}

bool FilePreferencesStore::boolValue(const QString& key) const
{
    if (!isSafeKey(key))
        return false;
    QFile file(pathFor(key + flagSuffix));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(16).trimmed() == "true";
}

void FilePreferencesStore::setBool(const QString& key, bool value)
{
    if (isSafeKey(key))
        writeAtomically(key + flagSuffix, value ? QByteArray("true\n") : QByteArray("false\n"));
}

void FilePreferencesStore::setAside(const QString& key)
{
    if (!isSafeKey(key))
        return;
    // The file itself, not what data() can read of it: a value too large (or otherwise
    // unreadable) is exactly the one worth keeping.
    const QString source = pathFor(key);
    if (!QFileInfo(source).isFile())
        return;
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'"));
    QString name = key + damagedInfix + stamp;
    for (int n = 2; QFile::exists(pathFor(name)); ++n)
        name = key + damagedInfix + stamp + QLatin1Char('-') + QString::number(n);
    // A second name for the same file costs nothing, whatever its size; the next write renames
    // a new file over the key and leaves this one alone.
    if (::link(QFile::encodeName(source).constData(),
               QFile::encodeName(pathFor(name)).constData()) != 0 &&
        !QFile::copy(source, pathFor(name)))
        return;

    // Keep only the newest few copies; the stamps sort by time.
    QStringList copies = QDir(m_folder).entryList({key + damagedInfix + QLatin1Char('*')},
                                                  QDir::Files | QDir::Hidden, QDir::Name);
    while (copies.size() > keptDamagedCopies)
        QFile::remove(pathFor(copies.takeFirst()));
}

bool FilePreferencesStore::writeAtomically(const QString& fileName, const QByteArray& bytes)
{
    const QByteArray folder = QFile::encodeName(m_folder);
    if (!QDir(m_folder).exists()) {
        if (!QDir().mkpath(m_folder))
            return false;
        ::chmod(folder.constData(), 0700);
    }

    QByteArray tmpl =
        QFile::encodeName(pathFor(QLatin1Char('.') + fileName + QStringLiteral(".XXXXXX")));
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    const QByteArray target = QFile::encodeName(pathFor(fileName));
    if (!ok || ::rename(tmpl.constData(), target.constData()) != 0) {
        ::unlink(tmpl.constData());
        return false;
    }
    // Make the rename itself durable.
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    // Temporary files of writes that were interrupted by a crash are of no further use.
    const QStringList stale = QDir(m_folder).entryList(
        {QLatin1Char('.') + fileName + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden);
    for (const QString& name : stale)
        QFile::remove(pathFor(name));
    return true;
}
