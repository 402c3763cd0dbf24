/*
 * Finds the per-user folder for the instance socket. The runtime directory from the environment is
 * taken if it passes the privacy check; otherwise a randomly named folder is used, and its name is
 * kept in a record file under the cache folder. A file lock spans reading the record, making the
 * folder and writing the record, so copies starting at once end up with the same path. An empty
 * string means failure and is passed up to the caller.
 */
#include "RuntimeFolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RuntimeFolder {

bool isPrivate(const QString& path)
{
    struct stat info;
    // lstat looks at a link itself, so a link to a directory fails S_ISDIR. Any group or other bit
    // fails too: 0750 & 077 leaves 050.
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

QString defaultDirectory()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivate(runtime))
        return runtime;
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return fallbackDirectory(cache + QStringLiteral("/wordlark"), QStringLiteral("/tmp"));
}

QString fallbackDirectory(const QString& recordFolder, const QString& base)
{
    const QByteArray folder = QFile::encodeName(recordFolder);
    // An existing folder also makes mkdir fail; either way the check below decides. Parents are
    // made only on ENOENT.
    if (::mkdir(folder.constData(), 0700) != 0 && errno == ENOENT) {
        QDir().mkpath(QFileInfo(recordFolder).path());
        ::mkdir(folder.constData(), 0700);
    }
    if (!isPrivate(recordFolder))
        return {};
    const QByteArray record = QFile::encodeName(recordFolder + QStringLiteral("/runtime-folder"));
    // Copies starting together agree on one folder: one of them makes it, the others read it.
    const int lockFd =
        ::open((record + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0)
        return {};
    // Closing the descriptor drops the lock, so it is held until every return below.
    const auto closeLock = qScopeGuard([lockFd] { ::close(lockFd); });
    while (::flock(lockFd, LOCK_EX) != 0) {
        if (errno != EINTR)
            return {};
    }
    const QString prefix =
        QStringLiteral("%1/%2-%3-").arg(base, applicationId).arg(quint32(geteuid()));
    QFile recorded(QFile::decodeName(record));
    if (recorded.open(QIODevice::ReadOnly)) {
        const QString path = QFile::decodeName(recorded.read(4096)).trimmed();
        // A recorded name counts only while it has this user's prefix, does not climb with "/.."
        // and still names a private folder; otherwise a new one is made and recorded.
        if (path.startsWith(prefix) && !path.contains(QLatin1String("/..")) && isPrivate(path))
            return path;
    }
    // mkdtemp replaces the XXXXXX in place and creates the folder with mode 0700.
    QByteArray made = QFile::encodeName(prefix + QStringLiteral("XXXXXX"));
    if (!::mkdtemp(made.data()))
        return {};
    const QByteArray temporary = record + ".new";
    const int fd =
        ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    const QByteArray line = made + '\n';
    const bool written =
        fd >= 0 && ::write(fd, line.constData(), size_t(line.size())) == ssize_t(line.size());
    if (fd >= 0)
        ::close(fd);
    // The rename puts a complete record in place in one step. On failure the new folder is
    // removed, as no other copy could find it.
    if (!written || ::rename(temporary.constData(), record.constData()) != 0) {
        ::unlink(temporary.constData());
        ::rmdir(made.constData());
        return {};
    }
    return QFile::decodeName(made);
}

QString socketPath()
{
    const QString directory = defaultDirectory();
    return directory.isEmpty() ? QString() : QDir(directory).filePath(applicationId.toString());
}

} // namespace RuntimeFolder
