/*
 * Checks an archive file against an expected size and SHA-256, and words the outcome for the user.
 * compare() reads the file in blocks, reporting progress and watching for cancellation, and
 * returns a Result; failure() turns that Result into a message without touching the file.
 */
#include "ArchiveDigest.h"

#include "KoreanParticle.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

ArchiveDigest::Result ArchiveDigest::compare(const QString& path, qint64 bytes,
                                             const QByteArray& sha256Hex,
                                             const std::atomic_bool& cancelled,
                                             const std::function<void(qint64, qint64)>& progress)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {Verdict::Unreadable, file.errorString()};
    // A wrong size settles the answer before any hashing, and it also makes `bytes` the right
    // total for the progress calls below.
    if (file.size() != bytes)
        return {Verdict::Differs, {}};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // One buffer of 1 MiB (1 << 20 bytes) is reused for each block, so memory use does not grow
    // with the archive. It may stay uninitialized because only the `read` bytes just filled are
    // hashed.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 done = 0;
    for (;;) {
        if (cancelled)
            return {Verdict::Cancelled, {}};
        const qint64 read = file.read(buffer.data(), buffer.size());
        if (read < 0)
            return {Verdict::Unreadable, file.errorString()};
        if (read == 0)
            break;
        hash.addData(QByteArrayView(buffer.constData(), read));
        done += read;
        if (progress)
            progress(done, bytes);
    }
    // toHex() yields lowercase digits and the comparison is exact, so sha256Hex must be lowercase
    // too.
    return {hash.result().toHex() == sha256Hex ? Verdict::Matches : Verdict::Differs, {}};
}

std::optional<QString> ArchiveDigest::failure(const Result& result, const QString& path,
                                              const ModelCatalog::Entry& entry, bool chosen)
{
    switch (result.verdict) {
    case Verdict::Matches:
        return std::nullopt;
    case Verdict::Cancelled:
        // An empty text, unlike nullopt, still counts as not matching: callers must test for a
        // value before testing for emptiness.
        return QString();
    case Verdict::Unreadable:
        return QStringLiteral("파일 %1 읽을 수 없습니다 (%2).")
            .arg(KoreanParticle::attach(QDir::toNativeSeparators(path),
                                        KoreanParticle::Particle::Object),
                 result.error);
    case Verdict::Differs:
        break;
    }
    // The first 12 hex digits are enough to recognize the expected archive in a message; the
    // comparison itself used the full digest.
    const QString what = QStringLiteral("%1 (%2 바이트, SHA-256 %3)")
                             .arg(entry.archive)
                             .arg(entry.bytes)
                             .arg(QString::fromLatin1(entry.sha256.left(12)));
    if (chosen)
        return QStringLiteral("%1 예상한 모델 압축 파일 %2 다릅니다 (크기 "
                              "또는 SHA-256 불일치). 아무것도 설치하지 않았습니다. 공식 "
                              "배포 파일을 받아 다시 시도해 주세요.")
            .arg(KoreanParticle::attach(QDir::toNativeSeparators(path),
                                        KoreanParticle::Particle::Topic),
                 KoreanParticle::attach(what, KoreanParticle::Particle::With));
    // This only says that the download was deleted; the deletion is up to the caller.
    // InstallMessages::withoutKeptModel() searches for this wording, so change both together.
    return QStringLiteral("내려받은 파일이 예상한 모델 압축 파일 %1 다릅니다 (크기 "
                          "또는 SHA-256 불일치). 받은 파일을 지웠고 설치된 모델은 "
                          "그대로입니다. 다시 내려받아 보세요.")
        .arg(KoreanParticle::attach(what, KoreanParticle::Particle::With));
}
