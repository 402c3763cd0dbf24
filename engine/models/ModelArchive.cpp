#include "ModelArchive.h"

#include "ByteSize.h"
#include "KoreanParticle.h"

#include "ModelFolders.h"
#include "SentencePieceVocabulary.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>

namespace ModelArchive {

namespace {

struct ArchiveDeleter {
    void operator()(archive* handle) const { archive_read_free(handle); }
};
using ArchiveHandle = std::unique_ptr<archive, ArchiveDeleter>;

ArchiveHandle open()
{
    ArchiveHandle handle(archive_read_new());
    archive_read_support_filter_all(handle.get());
    // Release archives are tarballs; other formats (mtree reads plain text as a listing) are
    // not accepted.
    archive_read_support_format_tar(handle.get());
    archive_read_support_format_gnutar(handle.get());
    return handle;
}

QString errorOf(archive* handle)
{
    const char* text = archive_error_string(handle);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("알 수 없는 오류");
}

QString damaged(const QString& archive, const QString& reason)
{
    return QStringLiteral("압축 파일 %1 손상되었거나 모델 압축 파일이 아닙니다 (%2). "
                          "설치된 모델은 그대로입니다. 파일을 다시 내려받아 설치해 주세요.")
        .arg(KoreanParticle::attach(QFileInfo(archive).fileName(),
                                    KoreanParticle::Particle::Subject),
             reason);
}

QString memberPath(archive_entry* member)
{
    if (const char* utf8 = archive_entry_pathname_utf8(member))
        return QString::fromUtf8(utf8);
    const char* raw = archive_entry_pathname(member);
    return raw ? QString::fromLocal8Bit(raw) : QString();
}

// A member name that would land outside the destination: absolute, or with "..".
bool escapes(const QString& path)
{
    if (path.startsWith(QLatin1Char('/')))
        return true;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.contains(QStringLiteral(".."));
}

// A symbolic link at `member` pointing to `target` resolves outside the archive's root.
bool linkEscapes(const QString& member, const QString& target)
{
    if (target.isEmpty() || target.startsWith(QLatin1Char('/')))
        return true;
    QStringList parent = member.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!parent.isEmpty())
        parent.removeLast();
    int depth = 0;
    for (const QString& part : parent)
        depth += part == QStringLiteral(".") ? 0 : 1;
    for (const QString& part : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QStringLiteral("."))
            continue;
        depth += part == QStringLiteral("..") ? -1 : 1;
        if (depth < 0)
            return true;
    }
    return false;
}

QString escapeRefusal(const QString& archive, const QString& member)
{
    return QStringLiteral("압축 파일 %1의 항목 %2 설치 폴더 밖을 가리킵니다. 안전하지 "
                          "않은 압축 파일이라 설치하지 않았습니다; 설치된 모델은 그대로입니다. "
                          "공식 배포 파일을 받아 다시 시도해 주세요.")
        .arg(QFileInfo(archive).fileName(),
             KoreanParticle::attach(u'"' + member + u'"', KoreanParticle::Particle::Subject));
}

QString writeFailure(const QString& file, const QString& reason)
{
    return QStringLiteral("%1 쓰지 못했습니다 (%2). 저장 공간이 충분한지 확인한 뒤 다시 "
                          "시도해 주세요. 설치된 모델은 그대로입니다.")
        .arg(KoreanParticle::attach(QDir::toNativeSeparators(file),
                                    KoreanParticle::Particle::Object),
             reason);
}

struct Written {
    QByteArray sha256;
    qint64 size = 0;
};

// How much an archive may unpack to. A compressed archive of a few kilobytes can hold gigabytes
// of zeros, and a sparse member declares a size it never stores: bounded by what the model is
// expected to take, with room to spare, or by the archive's own size when that is unknown.
struct Bounds {
    qint64 wanted = 0; // the model's files together (and so each of them)
    qint64 read = 0;   // everything decompressed, other members included

    static Bounds of(const ModelCatalog::Entry& entry, qint64 archiveBytes)
    {
        constexpr qint64 floor = 64LL << 20;
        Bounds bounds;
        bounds.wanted = entry.diskBytes > 0 ? entry.diskBytes + entry.diskBytes / 4 + (1 << 20)
                                            : std::max(8 * archiveBytes, floor);
        bounds.read = std::max({8 * archiveBytes, 4 * bounds.wanted, floor});
        return bounds;
    }
};

// A hole in a sparse member: left unwritten on disk (the file system stores no blocks for it),
// hashed as the zeros it reads as.
void hashZeros(QCryptographicHash& hash, qint64 count)
{
    static const QByteArray zeros(1 << 16, '\0');
    while (count > 0) {
        const qint64 piece = std::min<qint64>(count, zeros.size());
        hash.addData(QByteArrayView(zeros.constData(), qsizetype(piece)));
        count -= piece;
    }
}

struct Candidate {
    int rank = -1;
    QString member;
    Written written;
};

} // namespace

std::optional<QString> unpack(const QString& archivePath, const ModelCatalog::Entry& entry,
                              const QString& folder, const std::atomic_bool& cancelled,
                              const std::function<void(qint64, qint64)>& progress)
{
    QDir target(folder);
    const QStringList names = entry.installedFiles();
    if (!ModelFolders::removeOwnFiles(folder, names))
        return QStringLiteral(
                   "작업 폴더 %1에 Wordlark가 만들지 않은 파일이 있어 지우지 않았습니다. "
                   "그 폴더를 옮기거나 비운 뒤 다시 시도해 주세요. 설치된 모델은 "
                   "그대로입니다.")
            .arg(QDir::toNativeSeparators(folder));
    if (!QDir().mkpath(folder))
        return writeFailure(folder, QStringLiteral("폴더를 만들 수 없습니다"));

    const qint64 archiveSize = QFileInfo(archivePath).size();
    const Bounds bounds = Bounds::of(entry, archiveSize);
    const auto tooLarge = [&](const QString& member) {
        return damaged(archivePath,
                       QStringLiteral("%1 풀면 이 모델에 예상한 크기(%2)보다 "
                                      "큽니다")
                           .arg(KoreanParticle::attach(member, KoreanParticle::Particle::Object),
                                ByteSize::text(bounds.wanted)));
    };

    ArchiveHandle handle = open();
    if (archive_read_open_filename(handle.get(), QFile::encodeName(archivePath).constData(),
                                   1 << 16) != ARCHIVE_OK)
        return damaged(archivePath, errorOf(handle.get()));

    // Everything decompressed so far.
    const auto readTooMuch = [&] { return archive_filter_bytes(handle.get(), 0) > bounds.read; };
    QList<Candidate> best(entry.files.size());
    QByteArray buffer;
    for (;;) {
        if (cancelled)
            return QString();
        archive_entry* member = nullptr;
        const int status = archive_read_next_header(handle.get(), &member);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN)
            return damaged(archivePath, errorOf(handle.get()));
        const QString path = memberPath(member);
        if (path.isEmpty() || escapes(path))
            return escapeRefusal(archivePath, path);
        if (const char* link = archive_entry_hardlink(member)) {
            if (escapes(QString::fromUtf8(link)))
                return escapeRefusal(archivePath, path);
            continue;
        }
        const auto type = archive_entry_filetype(member);
        if (type == AE_IFLNK) {
            const char* link = archive_entry_symlink(member);
            if (linkEscapes(path, link ? QString::fromUtf8(link) : QString()))
                return escapeRefusal(archivePath, path);
            continue;
        }
        if (type != AE_IFREG)
            continue;

        // The member a rule prefers: the best-ranked pattern, then the first path in order.
        const QString base = path.section(QLatin1Char('/'), -1);
        qsizetype wanted = -1;
        int rank = -1;
        for (qsizetype i = 0; i < entry.files.size() && wanted < 0; ++i) {
            rank = entry.files.at(i).rank(base);
            if (rank >= 0 && (best.at(i).rank < 0 || rank < best.at(i).rank ||
                              (rank == best.at(i).rank && path < best.at(i).member)))
                wanted = i;
        }
        if (wanted < 0) {
            // Read through rather than skipped: a compressed archive is decompressed either
            // way, and this way a large member still shows progress and can be cancelled.
            for (;;) {
                if (cancelled)
                    return QString();
                const void* block = nullptr;
                size_t length = 0;
                la_int64_t offset = 0;
                const int read = archive_read_data_block(handle.get(), &block, &length, &offset);
                if (read == ARCHIVE_EOF)
                    break;
                if (read < ARCHIVE_WARN)
                    return damaged(archivePath, errorOf(handle.get()));
                if (readTooMuch())
                    return tooLarge(path);
                if (progress)
                    progress(archive_filter_bytes(handle.get(), -1), archiveSize);
            }
            continue;
        }
        const QString partName =
            target.filePath(entry.files.at(wanted).installedName + QStringLiteral(".part"));
        // What this file may take: the model's size less its other preferred files. A member
        // matched only by a fallback pattern (the full-precision copy of a file, which the
        // model's size does not count) may take four times the model's size.
        qint64 limit = 4 * bounds.wanted;
        if (rank == 0) {
            limit = bounds.wanted;
            for (qsizetype i = 0; i < best.size(); ++i) {
                if (i != wanted && best.at(i).rank == 0)
                    limit -= best.at(i).written.size;
            }
        }
        // A member that says it is larger is refused before it is read.
        const qint64 declared = archive_entry_size_is_set(member) ? archive_entry_size(member) : -1;
        if (declared > limit)
            return tooLarge(path);
        QFile out(partName);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return writeFailure(partName, out.errorString());
        QCryptographicHash hash(QCryptographicHash::Sha256);
        qint64 size = 0;
        for (;;) {
            if (cancelled)
                return QString();
            const void* block = nullptr;
            size_t length = 0;
            la_int64_t offset = 0;
            const int read = archive_read_data_block(handle.get(), &block, &length, &offset);
            if (read == ARCHIVE_EOF)
                break;
            if (read < ARCHIVE_WARN)
                return damaged(archivePath, errorOf(handle.get()));
            // Blocks come in order; one that goes back would overwrite what was hashed.
            if (offset < size)
                return damaged(archivePath,
                               QStringLiteral("%1의 내용이 순서대로 있지 않습니다").arg(path));
            if (offset + qint64(length) > limit || readTooMuch())
                return tooLarge(path);
            // A sparse member's hole reads as zeros.
            if (offset > size) {
                hashZeros(hash, offset - size);
                if (!out.seek(offset))
                    return writeFailure(partName, out.errorString());
                size = offset;
            }
            const QByteArrayView data(static_cast<const char*>(block), qsizetype(length));
            hash.addData(data);
            if (out.write(data.data(), data.size()) != data.size())
                return writeFailure(partName, out.errorString());
            size += qint64(length);
            if (progress)
                progress(archive_filter_bytes(handle.get(), -1), archiveSize);
        }
        // A hole at the very end stores nothing at all: the file still has its full size.
        if (declared > size) {
            hashZeros(hash, declared - size);
            if (!out.resize(declared))
                return writeFailure(partName, out.errorString());
            size = declared;
        }
        if (!out.flush())
            return writeFailure(partName, out.errorString());
        out.close();
        best[wanted] = {rank, path, {hash.result().toHex(), size}};
    }

    QHash<QString, Written> files;
    for (qsizetype i = 0; i < entry.files.size(); ++i) {
        const QString name = entry.files.at(i).installedName;
        if (best.at(i).rank < 0)
            return QStringLiteral("압축 파일 %1에 모델 파일 %2 없습니다. 이 모델의 "
                                  "압축 파일이 맞는지 확인해 주세요. 설치된 모델은 그대로입니다.")
                .arg(
                    QFileInfo(archivePath).fileName(),
                    KoreanParticle::attach(
                        name + u'(' + entry.files.at(i).patterns.join(QStringLiteral(" | ")) + u')',
                        KoreanParticle::Particle::Subject));
        QFile::remove(target.filePath(name));
        if (!QFile::rename(target.filePath(name + QStringLiteral(".part")), target.filePath(name)))
            return writeFailure(target.filePath(name), QStringLiteral("이름을 바꿀 수 없습니다"));
        files.insert(name, best.at(i).written);
    }

    if (names.contains(QStringLiteral("bpe.vocab")) &&
        !files.contains(QStringLiteral("bpe.vocab"))) {
        QFile model(target.filePath(QStringLiteral("bpe.model")));
        if (!model.open(QIODevice::ReadOnly))
            return writeFailure(model.fileName(), model.errorString());
        const auto vocabulary = SentencePieceVocabulary::fromModel(model.readAll());
        if (!vocabulary)
            return damaged(archivePath, QStringLiteral("bpe.model을 읽을 수 없습니다"));
        QFile out(target.filePath(QStringLiteral("bpe.vocab")));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(*vocabulary) != vocabulary->size() || !out.flush())
            return writeFailure(out.fileName(), out.errorString());
        files.insert(QStringLiteral("bpe.vocab"),
                     {QCryptographicHash::hash(*vocabulary, QCryptographicHash::Sha256).toHex(),
                      vocabulary->size()});
    }

    QByteArray manifest;
    for (const QString& name : names) {
        const Written& written = files.value(name);
        manifest +=
            written.sha256 + ' ' + QByteArray::number(written.size) + ' ' + name.toUtf8() + '\n';
    }
    QFile out(target.filePath(QStringLiteral("manifest.txt")));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(manifest) != manifest.size() || !out.flush())
        return writeFailure(out.fileName(), out.errorString());
    return std::nullopt;
}

QString topFolder(const QString& archivePath)
{
    ArchiveHandle handle = open();
    if (archive_read_open_filename(handle.get(), QFile::encodeName(archivePath).constData(),
                                   1 << 16) != ARCHIVE_OK)
        return {};
    archive_entry* member = nullptr;
    if (archive_read_next_header(handle.get(), &member) < ARCHIVE_WARN)
        return {};
    const QString path = memberPath(member);
    if (escapes(path))
        return {};
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    qsizetype first = 0;
    while (first < parts.size() && parts.at(first) == QStringLiteral("."))
        ++first;
    // A lone file at the top is no folder.
    if (first >= parts.size() ||
        (first == parts.size() - 1 && archive_entry_filetype(member) != AE_IFDIR))
        return {};
    return parts.at(first);
}

} // namespace ModelArchive
