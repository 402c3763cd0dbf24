#include "ModelFolderSwap.h"

#include "KoreanParticle.h"
#include "ModelFolders.h"

#include <QDir>
#include <QFileInfo>

std::optional<QString> ModelFolderSwap::replace(const QString& folder, const QString& staging,
                                                const QStringList& names)
{
    const QString old = folder + QStringLiteral(".old");
    auto failure = [&](const QString& reason) {
        return QStringLiteral("모델을 %1에 설치하지 못했습니다 (%2). 폴더의 권한을 "
                              "확인해 주세요. 설치된 모델은 그대로입니다.")
            .arg(QDir::toNativeSeparators(folder), reason);
    };
    // A replacement interrupted between its two renames (the process killed) left the model
    // aside: it is the installed one.
    ModelFolders::recoverInterruptedReplace(folder);
    // The folder may have changed since the job began.
    if (!ModelFolders::acceptsModel(folder))
        return notAModelFolderMessage(folder);
    if (!ModelFolders::removeOwnFiles(old, names))
        return failure(QStringLiteral("%1에 Wordlark가 만들지 않은 파일이 있습니다")
                           .arg(QDir::toNativeSeparators(old)));
    const bool hadModel = QFileInfo::exists(folder);
    const QString parent = QFileInfo(folder).absolutePath();
    if (!QDir().mkpath(parent))
        return failure(QStringLiteral("폴더를 만들 수 없습니다"));
    if (hadModel && !QDir().rename(folder, old))
        return failure(QStringLiteral("설치된 모델을 옮길 수 없습니다"));
    if (!QDir().rename(staging, folder)) {
        if (hadModel)
            QDir().rename(old, folder);
        return failure(QStringLiteral("새 모델을 옮길 수 없습니다"));
    }
    // The old model's own files; anything the user kept beside them stays, in .old.
    ModelFolders::removeOwnFiles(old, names);
    return std::nullopt;
}

QString ModelFolderSwap::notAModelFolderMessage(const QString& folder)
{
    return QStringLiteral("%1 비어 있지 않은 폴더인데 Wordlark 모델 폴더가 아닙니다 "
                          "(manifest.txt가 없습니다). 그 안의 파일을 지우지 않으려고 설치하지 "
                          "않았습니다. 새 폴더나 빈 폴더, 또는 이미 설치된 모델 폴더를 주세요.")
        .arg(KoreanParticle::attach(QDir::toNativeSeparators(folder),
                                    KoreanParticle::Particle::Topic));
}
