/*
 * Decides whether an installation fits on disk by comparing the bytes needed in the download
 * folder and in the models folder with what is free at each. problem() asks freeBytes() for each
 * folder and words the first shortage found.
 */
#include "InstallSpace.h"

#include "ByteSize.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

InstallSpace::InstallSpace(QString downloadFolder, QString modelsRoot, FreeBytes freeBytes)
    : m_downloadFolder(std::move(downloadFolder)), m_modelsRoot(std::move(modelsRoot)),
      m_freeBytes(std::move(freeBytes))
{}

qint64 InstallSpace::freeBytes(const QString& path) const
{
    // Climbs to the nearest existing ancestor: if only /data exists, /data/models/new is measured
    // at /data. The root and a path that is its own parent end the climb.
    QFileInfo existing(path);
    while (!existing.exists() && !existing.isRoot() &&
           existing.absolutePath() != existing.filePath())
        existing = QFileInfo(existing.absolutePath());
    if (m_freeBytes)
        return m_freeBytes(existing.absoluteFilePath());
    return QStorageInfo(existing.absoluteFilePath()).bytesAvailable();
}

std::optional<QString> InstallSpace::problem(qint64 archiveBytes, qint64 diskBytes) const
{
    // Negative sizes count as zero, so they cannot lower the need.
    archiveBytes = std::max<qint64>(archiveBytes, 0);
    diskBytes = std::max<qint64>(diskBytes, 0);
    struct Need {
        QString path;
        qint64 bytes;
    };
    // With 300 MB to download and 400 MB unpacked, the download folder needs 700 MB and the models
    // folder 400 MB.
    const Need needs[] = {{m_downloadFolder, archiveBytes + diskBytes}, {m_modelsRoot, diskBytes}};
    for (const Need& need : needs) {
        if (need.bytes <= 0)
            continue;
        const qint64 available = freeBytes(need.path);
        // A negative answer means the free space is unknown, which does not block the
        // installation.
        if (available >= 0 && available < need.bytes)
            return QStringLiteral("저장 공간이 부족합니다. 모델을 설치하려면 %1에 %2가 필요한데 "
                                  "%3만 남아 있습니다. %4 이상 비운 뒤 다시 시도해 주세요. "
                                  "설치된 모델은 그대로입니다.")
                .arg(QDir::toNativeSeparators(need.path), ByteSize::text(need.bytes),
                     ByteSize::text(available), ByteSize::text(need.bytes - available));
    }
    return std::nullopt;
}
