#include "FilePreferencesStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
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

QString mebibytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', bytes % (1024 * 1024) ? 1 : 0);
}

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
    if (!isSafeKey(key))
        return false;
    // What could not be read back would load as nothing and be overwritten by the next save.
    if (value.size() > m_maximumValueSize) {
        setWriteProblem(key, QStringLiteral("저장할 내용이 %1MiB로, 한도인 %2MiB를 넘습니다")
                                 .arg(mebibytes(value.size()), mebibytes(m_maximumValueSize)));
        return false;
    }
    const int error = writeAtomically(key, value);
    setWriteProblem(key, error ? describeError(error) : QString());
    return error == 0;
}

void FilePreferencesStore::setWriteProblem(const QString& key, const QString& problem)
{
    const std::lock_guard lock(m_problemsMutex);
    m_writeProblems.insert(key, problem);
}

QString FilePreferencesStore::writeProblem(const QString& key) const
{
    const std::lock_guard lock(m_problemsMutex);
    return m_writeProblems.value(key);
}

QString FilePreferencesStore::location(const QString& key) const
{
    return pathFor(key);
}

QString FilePreferencesStore::describeError(int error)
{
    switch (error) {
    case ENOSPC:
        return QStringLiteral("디스크에 남은 공간이 없습니다");
    case EDQUOT:
        return QStringLiteral("디스크 사용 한도를 모두 썼습니다");
    case EROFS:
        return QStringLiteral("읽기 전용 파일 시스템입니다");
    case EACCES:
    case EPERM:
        return QStringLiteral("권한이 없습니다");
    case EIO:
        return QStringLiteral("디스크 입출력 오류가 났습니다");
    case ENOTDIR:
    case EISDIR:
        return QStringLiteral("같은 이름의 폴더나 파일이 자리를 막고 있습니다");
    default:
        return QStringLiteral("오류: %1").arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

std::optional<QString> FilePreferencesStore::readProblem(const QString& key) const
{
    if (!isSafeKey(key))
        return std::nullopt;
    const QByteArray path = QFile::encodeName(pathFor(key));
    struct stat info;
    if (::stat(path.constData(), &info) != 0)
        return errno == ENOENT ? std::nullopt : std::optional<QString>(describeError(errno));
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("일반 파일이 아닙니다");
    if (info.st_size > m_maximumValueSize)
        return QStringLiteral("파일이 %1MiB로, 읽을 수 있는 한도인 %2MiB를 넘습니다")
            .arg(mebibytes(info.st_size), mebibytes(m_maximumValueSize));
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return describeError(errno);
    ::close(fd);
    return std::nullopt;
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

bool FilePreferencesStore::setAside(const QString& key)
{
    if (!isSafeKey(key))
        return false;
    // The file itself, not what data() can read of it: a value too large (or otherwise
    // unreadable) is exactly the one worth keeping.
    const QString source = pathFor(key);
    struct stat info;
    if (::lstat(QFile::encodeName(source).constData(), &info) != 0)
        return errno == ENOENT;
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'"));
    QString name = key + damagedInfix + stamp;
    for (int n = 2; QFile::exists(pathFor(name)); ++n)
        name = key + damagedInfix + stamp + QLatin1Char('-') + QString::number(n);
    // A second name for the same file costs nothing, whatever its size; the next write renames
    // a new file over the key and leaves this one alone.
    // A hard link is refused for another user's file (protected_hardlinks), and a copy needs
    // to read it: then nothing is kept, and the caller must leave the file alone.
    if (::link(QFile::encodeName(source).constData(),
               QFile::encodeName(pathFor(name)).constData()) != 0 &&
        !QFile::copy(source, pathFor(name)))
        return false;

    // Keep only the newest few copies; the stamps sort by time.
    QStringList copies = QDir(m_folder).entryList({key + damagedInfix + QLatin1Char('*')},
                                                  QDir::Files | QDir::Hidden, QDir::Name);
    while (copies.size() > keptDamagedCopies)
        QFile::remove(pathFor(copies.takeFirst()));
    return true;
}

int FilePreferencesStore::writeAtomically(const QString& fileName, const QByteArray& bytes)
{
    const QByteArray folder = QFile::encodeName(m_folder);
    if (!QDir(m_folder).exists()) {
        errno = 0;
        if (!QDir().mkpath(m_folder))
            return errno ? errno : EACCES;
        ::chmod(folder.constData(), 0700);
    }

    QByteArray tmpl =
        QFile::encodeName(pathFor(QLatin1Char('.') + fileName + QStringLiteral(".XXXXXX")));
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        return errno;
    // Held until the file has its final name, so that another writer's clean-up can tell a
    // file being written from one a crashed writer left behind.
    ::flock(fd, LOCK_EX);
    int error = 0;
    if (::fchmod(fd, 0600) != 0 || !writeAll(fd, bytes) || ::fsync(fd) != 0)
        error = errno ? errno : EIO;
    const QByteArray target = QFile::encodeName(pathFor(fileName));
    if (!error && ::rename(tmpl.constData(), target.constData()) != 0)
        error = errno;
    if (error)
        ::unlink(tmpl.constData());
    if (::close(fd) != 0 && !error)
        error = errno; // the data may not have reached the disk
    if (error)
        return error;
    // Make the rename itself durable.
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    removeStaleTemporaries(fileName);
    return 0;
}

void FilePreferencesStore::removeStaleTemporaries(const QString& fileName)
{
    // Temporary files of writes that were interrupted by a crash are of no further use. One that
    // another writer holds, or that is young enough to be about to be held, is not stale.
    const QStringList candidates = QDir(m_folder).entryList(
        {QLatin1Char('.') + fileName + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden);
    const time_t now = ::time(nullptr);
    for (const QString& name : candidates) {
        const QByteArray path = QFile::encodeName(pathFor(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat info;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &info) == 0 &&
            now - info.st_mtime >= staleTemporaryAgeSeconds)
            ::unlink(path.constData());
        ::close(fd);
    }
}
