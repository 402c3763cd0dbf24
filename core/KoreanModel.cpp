/*
 * Finds the folder of an installed model and checks its files against the manifest kept there.
 * locate() takes the first candidate that holds a file. verify() first compares a cheap stamp of
 * sizes and times with the one that last passed, and hashes only when it differs or the caller
 * insists. A pass is remembered in the object and in a table shared by the whole process under a
 * mutex, so another object for the same folder can skip the hashing.
 */
#include "KoreanModel.h"

#include "KoreanParticle.h"

#include "ModelFolders.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <mutex>

QStringList KoreanModel::requiredFiles()
{
    return {QStringLiteral("encoder.onnx"), QStringLiteral("decoder.onnx"),
            QStringLiteral("joiner.onnx"),  QStringLiteral("tokens.txt"),
            QStringLiteral("bpe.model"),    QStringLiteral("bpe.vocab")};
}

QString KoreanModel::dataHome()
{
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty() || !QDir::isAbsolutePath(home))
        home = QDir::homePath() + QStringLiteral("/.local/share");
    return home;
}

QString KoreanModel::modelsRoot(const QString& dataHome)
{
    return dataHome + QStringLiteral("/wordlark/models");
}

QStringList KoreanModel::searchFolders(const QString& id)
{
    return {modelsRoot() + u'/' + id, systemModelsRoot + u'/' + id};
}

QString KoreanModel::installCommand()
{
    static const QString packaged = QStringLiteral("wordlark-install-model");
    // applicationDirPath() needs an application object; without one the search begins with PATH.
    if (QCoreApplication::instance() &&
        QFileInfo(QCoreApplication::applicationDirPath() + QLatin1Char('/') + packaged)
            .isExecutable())
        return packaged;
    if (!QStandardPaths::findExecutable(packaged).isEmpty())
        return packaged;
    const QFileInfo script(QStringLiteral(WORDLARK_INSTALL_SCRIPT));
    if (script.isExecutable())
        return script.absoluteFilePath();
    // Nothing runnable was found, but messages built from this still need a command to name.
    return packaged;
}

std::optional<QString> KoreanModel::locate(const QStringList& folders)
{
    for (const QString& folder : folders) {
        // A replacement cut short by a power loss left the model beside its folder.
        ModelFolders::recoverInterruptedReplace(folder);
        const QDir dir(folder);
        // One file is enough, even if required ones are missing: a partly installed model is
        // returned here, for verify() to report, and later folders are not tried. Subfolders alone
        // do not count.
        if (dir.exists() && !dir.isEmpty(QDir::Files | QDir::NoDotAndDotDot))
            return folder;
    }
    return std::nullopt;
}

QString KoreanModel::path(const QString& name) const
{
    return QDir(m_folder).filePath(name);
}

QString KoreanModel::stamp() const
{
    QString text;
    // The manifest is part of the stamp, so a new manifest over unchanged model files also leads
    // to a new hash. A missing file still adds an entry, with size 0, so the stamp is not empty.
    const QStringList names = requiredFiles() << manifestName;
    for (const QString& name : names) {
        const QFileInfo info(path(name));
        text += QStringLiteral("%1:%2:%3;")
                    .arg(name)
                    .arg(info.size())
                    .arg(info.lastModified().toMSecsSinceEpoch());
    }
    return text;
}

namespace {

// Folders whose files passed a check, with their stamp then: the recognizer's loader and the
// settings window's model list look at the same files, which are hashed once.
std::mutex g_verifiedLock;
QHash<QString, QString> g_verified;

} // namespace

std::optional<QString> KoreanModel::verify(Check check)
{
    // Taken before hashing: if a file changes while it is being read, the older stamp is recorded
    // and the next check sees a difference.
    const QString currentStamp = stamp();
    if (check == Check::IfChanged) {
        if (!m_verifiedStamp.isEmpty() && m_verifiedStamp == currentStamp)
            return std::nullopt;
        // Held only for the lookup. The mutex is not recursive and is taken again below, and
        // hashing large files under it would make other models wait.
        std::lock_guard guard(g_verifiedLock);
        // An unknown folder yields an empty string, which no stamp equals.
        if (g_verified.value(m_folder) == currentStamp) {
            m_verifiedStamp = currentStamp;
            return std::nullopt;
        }
    }
    const auto damage = hashAndCompare();
    std::lock_guard guard(g_verifiedLock);
    if (damage) {
        g_verified.remove(m_folder);
        return damage;
    }
    g_verified.insert(m_folder, currentStamp);
    m_verifiedStamp = currentStamp;
    return std::nullopt;
}

std::optional<QString> KoreanModel::hashAndCompare() const
{
    // The three-argument arg() fills all places in one pass, so a "%1" inside a path is not
    // replaced. The particles follow the names' final sounds: "wordlark-install-model" ends in ㄹ
    // and takes 로.
    auto damaged = [](const QString& file, const QString& reason) {
        return QStringLiteral("한국어 음성 인식 모델 파일 %1 %2. "
                              "%3 모델을 다시 설치해 주세요.")
            .arg(KoreanParticle::attach(file, KoreanParticle::Particle::Subject), reason,
                 KoreanParticle::attach(installCommand(), KoreanParticle::Particle::Direction));
    };

    QFile manifest(path(manifestName));
    if (!manifest.open(QIODevice::ReadOnly))
        return damaged(manifest.fileName(), QStringLiteral("없습니다"));
    struct Expected {
        QByteArray sha256;
        qint64 size = -1;
    };
    QHash<QString, Expected> expected;
    const QList<QByteArray> lines = manifest.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // Runs of blanks and a trailing carriage return vanish here. Lines without exactly three
        // fields, such as the empty one after the last newline, are skipped.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() != 3)
            continue;
        bool ok = false;
        const qint64 size = fields[1].toLongLong(&ok);
        if (ok)
            expected.insert(QString::fromUtf8(fields[2]), {fields[0].toLower(), size});
    }

    for (const QString& name : requiredFiles()) {
        const QString file = path(name);
        const auto it = expected.constFind(name);
        if (it == expected.constEnd())
            return damaged(manifest.fileName(),
                           QStringLiteral("%1 항목을 담고 있지 않습니다").arg(name));
        QFile data(file);
        if (!data.open(QIODevice::ReadOnly))
            return damaged(file, QStringLiteral("없습니다"));
        // Costs no reading, and tells a cut-off file apart from one with altered content.
        if (data.size() != it->size)
            return damaged(file, QStringLiteral("불완전합니다 (크기 %1, 기대 %2 바이트)")
                                     .arg(data.size())
                                     .arg(it->size));
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // addData() reads to the end of the file and returns false if it can't, so a read error
        // counts as damage. toHex() gives lowercase, which is why the manifest's sums were
        // lowered.
        if (!hash.addData(&data) || hash.result().toHex() != it->sha256)
            return damaged(file, QStringLiteral("손상되었습니다 (SHA-256 불일치)"));
    }
    return std::nullopt;
}
