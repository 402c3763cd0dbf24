#include "ArchiveDigest.h"

#include <QCryptographicHash>
#include <QFile>

ArchiveDigest::Result ArchiveDigest::compare(const QString& path, qint64 bytes,
                                             const QByteArray& sha256Hex,
                                             const std::atomic_bool& cancelled,
                                             const std::function<void(qint64, qint64)>& progress)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {Verdict::Unreadable, file.errorString()};
    if (file.size() != bytes)
        return {Verdict::Differs, {}};
    QCryptographicHash hash(QCryptographicHash::Sha256);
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
    return {hash.result().toHex() == sha256Hex ? Verdict::Matches : Verdict::Differs, {}};
}
