#include "ModelInstaller.h"

#include "ByteSize.h"
#include "KoreanParticle.h"

#include "KoreanModel.h"
#include "ModelArchive.h"
#include "ModelFolders.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <deque>

namespace {

// A little over a tenth of a second: with the final byte count of a download, which is always
// said, updates stay at ten a second or fewer.
constexpr qint64 progressIntervalMs = 110;
constexpr qint64 speedWindowMs = 3000;
constexpr int checkTimeoutMs = 120000;
constexpr int transferTimeoutMs = 30000;

QString megabytes(qint64 bytes)
{
    return ByteSize::text(bytes);
}

// Plain http only for a server on this machine (tests serve their archives so).
bool isAllowedUrl(const QUrl& url)
{
    if (url.scheme() == QStringLiteral("https"))
        return true;
    const QString host = url.host();
    return url.scheme() == QStringLiteral("http") &&
           (host == QStringLiteral("127.0.0.1") || host == QStringLiteral("localhost") ||
            host == QStringLiteral("::1"));
}

bool hasInstalledFiles(const QString& folder)
{
    const KoreanModel model(folder);
    const QStringList names = KoreanModel::requiredFiles() << KoreanModel::manifestName;
    return std::any_of(names.begin(), names.end(), [&model](const QString& name) {
        return QFileInfo(model.path(name)).isFile();
    });
}

// A failure says that the installed model is kept; where none is installed that would only
// mislead, so the sentence goes (the messages here and the archive's own use these forms).
QString withoutKeptModel(QString failure)
{
    static const std::pair<const char16_t*, const char16_t*> kept[] = {
        {u"받은 파일을 지웠고 설치된 모델은 그대로입니다.", u"받은 파일을 지웠습니다."},
        {u"설치되어 있던 모델은 그대로이고, ", u""},
        {u"설치되어 있던 모델은 그대로입니다.", u""},
        {u"; 설치된 모델은 그대로입니다.", u"."},
        {u"설치된 모델은 그대로입니다.", u""},
    };
    for (const auto& [sentence, replacement] : kept)
        failure.replace(QString::fromUtf16(sentence), QString::fromUtf16(replacement));
    return failure.simplified();
}

QString cancelledMessage(bool download)
{
    return download ? QStringLiteral("설치를 취소했습니다. 설치되어 있던 모델은 그대로이고, 받은 "
                                     "부분은 보관해 두었으니 다시 내려받으면 이어서 받습니다.")
                    : QStringLiteral("설치를 취소했습니다. 설치되어 있던 모델은 그대로입니다.");
}

QString busyElsewhereMessage()
{
    return QStringLiteral(
        "이 모델을 다른 곳(다른 Wordlark 창이나 터미널)에서 설치하고 있습니다. 그 "
        "설치가 끝난 뒤 다시 시도해 주세요. 설치된 모델은 그대로입니다.");
}

QString notAModelFolderMessage(const QString& folder)
{
    return QStringLiteral("%1 비어 있지 않은 폴더인데 Wordlark 모델 폴더가 아닙니다 "
                          "(manifest.txt가 없습니다). 그 안의 파일을 지우지 않으려고 설치하지 "
                          "않았습니다. 새 폴더나 빈 폴더, 또는 이미 설치된 모델 폴더를 주세요.")
        .arg(KoreanParticle::attach(QDir::toNativeSeparators(folder),
                                    KoreanParticle::Particle::Topic));
}

// The files an installation writes into a model folder: the entry's and the recognizer's.
QStringList modelFileNames(const ModelCatalog::Entry& entry)
{
    QStringList names = entry.installedFiles();
    for (const QString& name : KoreanModel::requiredFiles()) {
        if (!names.contains(name))
            names << name;
    }
    return names;
}

// Where the validator of a partial download is kept: a resumed download asks for the rest
// only of the same file (If-Range), never splices in another one.
QString validatorPath(const QString& partial)
{
    return partial + QStringLiteral(".validator");
}

QString dataHome()
{
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty() || !QDir::isAbsolutePath(home))
        home = QDir::homePath() + QStringLiteral("/.local/share");
    return home;
}

// One second of 16 kHz mono 16-bit silence: what the check decodes.
QByteArray silenceWav()
{
    constexpr quint32 rate = 16000;
    constexpr quint32 dataBytes = rate * 2;
    QByteArray wav;
    auto add16 = [&wav](quint16 value) { wav.append(char(value & 0xff)).append(char(value >> 8)); };
    auto add32 = [&](quint32 value) {
        add16(quint16(value & 0xffff));
        add16(quint16(value >> 16));
    };
    wav.append("RIFF");
    add32(36 + dataBytes);
    wav.append("WAVEfmt ");
    add32(16);
    add16(1); // PCM
    add16(1); // mono
    add32(rate);
    add32(rate * 2);
    add16(2);
    add16(16);
    wav.append("data");
    add32(dataBytes);
    wav.append(qsizetype(dataBytes), '\0');
    return wav;
}

} // namespace

struct ModelInstaller::Job {
    QString id;
    ModelCatalog::Entry entry;
    QString folder;  // where the model is installed
    QString staging; // <folder>.new
    QString archive; // the download's .partial file, or the user's archive
    bool fromFile = false;
    quint64 generation = 0;
    Stage stage = Stage::Idle;
    std::shared_ptr<std::atomic_bool> cancelled = std::make_shared<std::atomic_bool>(false);
    bool workerRunning = false;
    // Held for the job's life: no other installation (in any process) uses the same folder or
    // the same partial download meanwhile.
    std::unique_ptr<QLockFile> folderLock;
    std::unique_ptr<QLockFile> downloadLock;

    // Downloading
    QPointer<QNetworkReply> reply;
    std::unique_ptr<QFile> file;
    qint64 requestedFrom = 0;
    bool answerSeen = false;
    bool restartedFromZero = false;
    int httpStatus = 0;
    QString abortReason;
    bool deletePartial = false;

    // Checking
    QPointer<QProcess> process;
    std::unique_ptr<QTemporaryDir> checkFolder;
    QPointer<QTimer> checkTimer;

    Progress progress;
    QElapsedTimer clock;
    qint64 lastReportMs = -progressIntervalMs;
    std::deque<std::pair<qint64, qint64>> samples; // (ms, bytes) of the last seconds
};

ModelInstaller::Services ModelInstaller::defaultServices()
{
    Services services;
    services.catalog = ModelCatalog::load();
    services.modelsRoot = dataHome() + QStringLiteral("/wordlark/models");
    services.downloadFolder = dataHome() + QStringLiteral("/wordlark/downloads");
    if (QCoreApplication::instance())
        services.checkProgram = QCoreApplication::applicationFilePath();
    return services;
}

QString ModelInstaller::modelOfArchive(const ModelCatalog& catalog, const QString& archive)
{
    if (const auto* entry = catalog.findByFolder(ModelArchive::topFolder(archive)))
        return entry->id;
    const QString name = QFileInfo(archive).fileName();
    if (const auto* entry = catalog.findByArchive(name))
        return entry->id;
    return {};
}

ModelInstaller::ModelInstaller(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
    m_workers.setMaxThreadCount(2);
}

ModelInstaller::~ModelInstaller()
{
    for (auto& [id, job] : m_jobs) {
        *job->cancelled = true;
        if (job->reply) {
            job->reply->disconnect(this);
            job->reply->abort();
        }
        if (job->process) {
            job->process->disconnect(this);
            job->process->kill();
            job->process->waitForFinished(2000);
        }
    }
    // Workers post their results to this object: they must be done before it goes.
    m_workers.waitForDone();
}

const ModelCatalog& ModelInstaller::catalog() const
{
    return m_services.catalog;
}

QString ModelInstaller::folder(const QString& id) const
{
    const QString chosen = m_services.folders.value(id);
    QString path = chosen.isEmpty() ? QDir(m_services.modelsRoot).filePath(id) : chosen;
    // "models/ko-KR/" and "models/ko-KR" are one folder; the staging copy goes beside it.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

bool ModelInstaller::isRunning(const QString& id) const
{
    return m_jobs.count(id) > 0;
}

ModelInstaller::Job* ModelInstaller::findJob(const QString& id) const
{
    const auto it = m_jobs.find(id);
    return it == m_jobs.end() ? nullptr : it->second.get();
}

qint64 ModelInstaller::freeBytes(const QString& path) const
{
    // The nearest folder that exists: the models' folder may not be made yet.
    QFileInfo existing(path);
    while (!existing.exists() && !existing.isRoot() &&
           existing.absolutePath() != existing.filePath())
        existing = QFileInfo(existing.absolutePath());
    if (m_services.freeBytes)
        return m_services.freeBytes(existing.absoluteFilePath());
    return QStorageInfo(existing.absoluteFilePath()).bytesAvailable();
}

std::optional<QString> ModelInstaller::spaceProblem(qint64 archiveBytes, qint64 diskBytes) const
{
    archiveBytes = std::max<qint64>(archiveBytes, 0);
    diskBytes = std::max<qint64>(diskBytes, 0);
    // The download folder and the models usually share a file system: ask for both there, and
    // for the model itself where it goes.
    struct Need {
        QString path;
        qint64 bytes;
    };
    const Need needs[] = {{m_services.downloadFolder, archiveBytes + diskBytes},
                          {m_services.modelsRoot, diskBytes}};
    for (const Need& need : needs) {
        if (need.bytes <= 0)
            continue;
        const qint64 available = freeBytes(need.path);
        if (available >= 0 && available < need.bytes)
            return QStringLiteral("저장 공간이 부족합니다. 모델을 설치하려면 %1에 %2가 필요한데 "
                                  "%3만 남아 있습니다. %4 이상 비운 뒤 다시 시도해 주세요. "
                                  "설치된 모델은 그대로입니다.")
                .arg(QDir::toNativeSeparators(need.path), megabytes(need.bytes),
                     megabytes(available), megabytes(need.bytes - available));
    }
    return std::nullopt;
}

ModelInstaller::Job* ModelInstaller::start(const QString& id, const QString& archive, bool fromFile)
{
    auto created = std::make_unique<Job>();
    Job* job = created.get();
    job->id = id;
    job->archive = archive;
    job->fromFile = fromFile;
    job->generation = ++m_generation;
    job->folder = folder(id);
    job->staging = job->folder + QStringLiteral(".new");
    job->clock.start();
    if (const auto* entry = m_services.catalog.find(id))
        job->entry = *entry;
    m_jobs[id] = std::move(created);
    return job;
}

bool ModelInstaller::claim(Job& job, bool download)
{
    if (!ModelFolders::acceptsModel(job.folder)) {
        finishLater(job.id, notAModelFolderMessage(job.folder));
        return false;
    }
    job.folderLock = ModelFolders::lock(job.folder);
    if (download && job.folderLock)
        job.downloadLock = ModelFolders::lock(job.archive);
    if (!job.folderLock || (download && !job.downloadLock)) {
        job.folderLock.reset();
        finishLater(job.id, busyElsewhereMessage());
        return false;
    }
    return true;
}

void ModelInstaller::finishLater(const QString& id, const QString& failure)
{
    const quint64 generation = findJob(id) ? findJob(id)->generation : 0;
    QMetaObject::invokeMethod(
        this,
        [this, id, failure, generation] {
            if (Job* current = findJob(id); current && current->generation == generation)
                finish(id, failure);
        },
        Qt::QueuedConnection);
}

void ModelInstaller::install(const QString& id)
{
    if (isRunning(id))
        return;
    const ModelCatalog::Entry* entry = m_services.catalog.find(id);
    if (!m_services.catalog.isValid() || !entry) {
        start(id, {}, false);
        finishLater(id, m_services.catalog.isValid()
                            ? QStringLiteral("모델 목록에 \"%1\" 모델이 없습니다. 목록에 있는 "
                                             "모델: %2.")
                                  .arg(id, m_services.catalog.ids().join(QStringLiteral(", ")))
                            : m_services.catalog.error());
        return;
    }
    const QString partial =
        QDir(m_services.downloadFolder).filePath(entry->archive + QStringLiteral(".partial"));
    Job* job = start(id, partial, false);
    if (!isAllowedUrl(entry->url)) {
        finishLater(id, QStringLiteral(
                            "모델 주소 %1 안전한 https 주소가 아니어서 내려받지 "
                            "않습니다. 설치된 모델은 그대로입니다. 프로그램을 다시 설치해 주세요.")
                            .arg(KoreanParticle::attach(entry->url.toString(),
                                                        KoreanParticle::Particle::Topic)));
        return;
    }
    if (!QDir().mkpath(m_services.downloadFolder)) {
        finishLater(
            id, QStringLiteral("내려받을 폴더 %1 만들 수 없습니다. 폴더의 권한을 "
                               "확인해 주세요.")
                    .arg(KoreanParticle::attach(QDir::toNativeSeparators(m_services.downloadFolder),
                                                KoreanParticle::Particle::Object)));
        return;
    }
    if (!claim(*job, true))
        return;
    qint64 have = QFileInfo(partial).size();
    if (entry->isPinned() && have > entry->bytes) {
        QFile::remove(partial);
        have = 0;
    }
    if (const auto problem =
            spaceProblem(entry->bytes >= 0 ? entry->bytes - have : 0, entry->diskBytes)) {
        finishLater(id, *problem);
        return;
    }
    job->progress.received = have;
    job->progress.total = entry->bytes;
    // A download that completed before (and then failed its check, or was cancelled after)
    // need not be fetched again.
    if (entry->isPinned() && have == entry->bytes) {
        verify(*job);
        return;
    }
    beginDownload(*job);
}

void ModelInstaller::installFromFile(const QString& archive, const QString& id)
{
    const QString path = QDir::current().absoluteFilePath(archive);
    auto begin = [this, path](const QString& model) {
        if (isRunning(model))
            return;
        Job* job = start(model, path, true);
        if (!claim(*job, false))
            return;
        if (!QFileInfo(path).isFile()) {
            finishLater(model, QStringLiteral("파일 %1 없습니다. 파일 이름을 확인해 주세요.")
                                   .arg(KoreanParticle::attach(QDir::toNativeSeparators(path),
                                                               KoreanParticle::Particle::Subject)));
            return;
        }
        if (const auto problem = spaceProblem(0, job->entry.diskBytes)) {
            finishLater(model, *problem);
            return;
        }
        job->progress.total = QFileInfo(path).size();
        verify(*job);
    };
    if (!id.isEmpty()) {
        if (!m_services.catalog.find(id)) {
            install(id); // says that there is no such model
            return;
        }
        begin(id);
        return;
    }
    // Which model it is shows in the archive's folder: read on a worker.
    const ModelCatalog catalog = m_services.catalog;
    m_workers.start([this, path, catalog, begin] {
        const QString model = QFileInfo(path).isFile() ? modelOfArchive(catalog, path) : QString();
        QMetaObject::invokeMethod(
            this,
            [this, path, model, begin, catalog] {
                if (!model.isEmpty()) {
                    begin(model);
                    return;
                }
                QStringList known;
                for (const auto& entry : catalog.entries())
                    known << QStringLiteral("%1 (%2)").arg(entry.archive, entry.id);
                Q_EMIT finished(
                    QString(),
                    QFileInfo(path).isFile()
                        ? QStringLiteral("%1 설치할 수 있는 모델의 압축 파일이 아닙니다. "
                                         "설치할 수 있는 모델: %2. 아무것도 설치하지 않았습니다.")
                              .arg(KoreanParticle::attach(QDir::toNativeSeparators(path),
                                                          KoreanParticle::Particle::Topic),
                                   known.join(QStringLiteral(", ")))
                        : QStringLiteral("파일 %1 없습니다. 파일 이름을 확인해 주세요.")
                              .arg(KoreanParticle::attach(QDir::toNativeSeparators(path),
                                                          KoreanParticle::Particle::Subject)));
            },
            Qt::QueuedConnection);
    });
}

void ModelInstaller::cancel(const QString& id)
{
    Job* current = findJob(id);
    if (!current || *current->cancelled)
        return;
    *current->cancelled = true;
    if (current->reply) {
        current->reply->abort(); // downloadEnded() finishes the job
        return;
    }
    if (current->process) {
        current->process->kill(); // checkEnded() finishes the job
        return;
    }
    if (!current->workerRunning)
        finishLater(id, cancelledMessage(!current->fromFile));
    // A worker stops at its next block and its result finishes the job.
}

std::optional<QString> ModelInstaller::remove(const QString& id)
{
    if (isRunning(id))
        return QStringLiteral(
            "모델을 설치하는 중이라 지울 수 없습니다. 먼저 설치를 취소해 주세요.");
    const QString path = folder(id);
    if (!QFileInfo::exists(path))
        return std::nullopt;
    const auto held = ModelFolders::lock(path);
    if (!held)
        return busyElsewhereMessage();
    // Moved aside at once, deleted on a worker: a model is hundreds of megabytes. Only the
    // model's own files go; anything else the user kept there stays.
    const QString doomed = ModelFolders::setAside(path);
    if (doomed.isEmpty())
        return QStringLiteral("모델 폴더 %1 지울 수 없습니다. 폴더의 권한을 확인해 주세요.")
            .arg(KoreanParticle::attach(QDir::toNativeSeparators(path),
                                        KoreanParticle::Particle::Object));
    ModelCatalog::Entry entry;
    if (const auto* known = m_services.catalog.find(id))
        entry = *known;
    const QStringList names = modelFileNames(entry);
    m_workers.start([doomed, names] { ModelFolders::removeOwnFiles(doomed, names); });
    return std::nullopt;
}

// Emits: a receiver may cancel and so end the job. Callers do it last.
void ModelInstaller::setStage(Job& job, Stage stage)
{
    job.stage = stage;
    job.progress.stage = stage;
    job.progress.bytesPerSecond = 0;
    job.progress.secondsLeft = -1;
    job.samples.clear();
    // Past the download, received/total measure the stage's own work: the archive read while
    // hashing or unpacking, nothing for the check and the replacement.
    if (stage == Stage::Verifying || stage == Stage::Unpacking) {
        job.progress.received = 0;
        job.progress.total = QFileInfo(job.archive).size();
    } else if (stage != Stage::Downloading) {
        job.progress.received = 0;
        job.progress.total = -1;
    }
    report(job, true);
}

void ModelInstaller::report(Job& job, bool force)
{
    const qint64 now = job.clock.elapsed();
    if (job.progress.stage == Stage::Downloading) {
        // A sample every 50 ms is enough for the speed; chunks arrive far more often.
        if (job.samples.empty() || now - job.samples.back().first >= 50)
            job.samples.emplace_back(now, job.progress.received);
        else
            job.samples.back().second = job.progress.received;
        while (job.samples.size() > 2 && now - job.samples.front().first > speedWindowMs)
            job.samples.pop_front();
        const auto& [firstMs, firstBytes] = job.samples.front();
        if (now - firstMs >= 200) {
            job.progress.bytesPerSecond =
                double(job.progress.received - firstBytes) * 1000.0 / double(now - firstMs);
            job.progress.secondsLeft = job.progress.total > 0 && job.progress.bytesPerSecond > 0
                                           ? double(job.progress.total - job.progress.received) /
                                                 job.progress.bytesPerSecond
                                           : -1;
        }
    }
    if (!force && now - job.lastReportMs < progressIntervalMs)
        return;
    job.lastReportMs = now;
    // A receiver may cancel, which can end the job before the other receivers run.
    const QString id = job.id;
    const Progress progress = job.progress;
    Q_EMIT progressChanged(id, progress);
}

void ModelInstaller::finish(const QString& id, const std::optional<QString>& failure)
{
    const auto it = m_jobs.find(id);
    if (it == m_jobs.end())
        return;
    std::unique_ptr<Job> ended = std::move(it->second);
    m_jobs.erase(it);
    if (ended->reply) {
        ended->reply->disconnect(this);
        ended->reply->abort();
        ended->reply->deleteLater();
    }
    ended->file.reset();
    if (ended->process) {
        ended->process->disconnect(this);
        ended->process->kill();
        ended->process->deleteLater();
    }
    if (ended->checkTimer)
        ended->checkTimer->deleteLater();
    // Set aside at once and deleted later: a retry right away unpacks into a new staging
    // folder of the same name, which the deletion must not meet.
    const QStringList names = modelFileNames(ended->entry);
    if (failure && ended->folderLock && ModelFolders::holdsOnlyOwnFiles(ended->staging, names)) {
        const QString aside = ModelFolders::setAside(ended->staging);
        if (!aside.isEmpty())
            m_workers.start([aside, names] { ModelFolders::removeOwnFiles(aside, names); });
    }
    if (failure && ended->deletePartial && !ended->fromFile && ended->downloadLock) {
        QFile::remove(ended->archive);
        QFile::remove(validatorPath(ended->archive));
    }
    // Let go before saying so: a receiver may start the next installation at once.
    ended->folderLock.reset();
    ended->downloadLock.reset();
    Progress idle;
    Q_EMIT progressChanged(id, idle);
    Q_EMIT finished(id, failure && !hasInstalledFiles(folder(id)) ? withoutKeptModel(*failure)
                                                                  : failure);
}

void ModelInstaller::onWorker(Job& job, std::function<std::optional<QString>()> work,
                              std::function<void(Job&, const std::optional<QString>&)> done)
{
    job.workerRunning = true;
    const QString id = job.id;
    const quint64 generation = job.generation;
    m_workers.start([this, id, generation, work = std::move(work), done = std::move(done)] {
        const std::optional<QString> result = work();
        QMetaObject::invokeMethod(
            this,
            [this, id, generation, result, done] {
                Job* current = findJob(id);
                if (!current || current->generation != generation)
                    return;
                current->workerRunning = false;
                // Once the new model is in place, a late cancel changes nothing.
                const bool installed = current->stage == Stage::Installing && !result;
                if (*current->cancelled && !installed) {
                    finish(id, cancelledMessage(!current->fromFile));
                    return;
                }
                done(*current, result);
            },
            Qt::QueuedConnection);
    });
}

std::function<void(qint64, qint64)> ModelInstaller::workerProgress(Job& job)
{
    const QString id = job.id;
    const quint64 generation = job.generation;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto last = std::make_shared<qint64>(-progressIntervalMs);
    return [this, id, generation, clock, last](qint64 done, qint64 total) {
        const qint64 now = clock->elapsed();
        if (now - *last < progressIntervalMs)
            return;
        *last = now;
        QMetaObject::invokeMethod(
            this,
            [this, id, generation, done, total] {
                Job* current = findJob(id);
                if (!current || current->generation != generation)
                    return;
                current->progress.received = done;
                current->progress.total = total;
                report(*current, false);
            },
            Qt::QueuedConnection);
    };
}

// ---- Downloading ----------------------------------------------------------------------------

void ModelInstaller::beginDownload(Job& job)
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    sendRequest(job);
    setStage(job, Stage::Downloading);
}

void ModelInstaller::sendRequest(Job& job)
{
    job.file = std::make_unique<QFile>(job.archive);
    const qint64 have = QFileInfo(job.archive).size();
    if (!job.file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        finishLater(job.id, QStringLiteral("내려받을 파일 %1 쓸 수 없습니다 (%2). 폴더의 "
                                           "권한과 남은 공간을 확인해 주세요.")
                                .arg(KoreanParticle::attach(QDir::toNativeSeparators(job.archive),
                                                            KoreanParticle::Particle::Object),
                                     job.file->errorString()));
        return;
    }
    job.requestedFrom = have;
    job.answerSeen = false;
    job.httpStatus = 0;
    job.progress.received = have;

    QNetworkRequest request(job.entry.url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(10);
    request.setTransferTimeout(transferTimeoutMs);
    // Byte ranges count the file as stored: no transparent decompression.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Wordlark"));
    if (have > 0) {
        request.setRawHeader("Range", "bytes=" + QByteArray::number(have) + '-');
        // Only the rest of the same file: a file changed on the server since comes whole.
        QFile validator(validatorPath(job.archive));
        if (validator.open(QIODevice::ReadOnly)) {
            const QByteArray value = validator.readAll().trimmed();
            if (!value.isEmpty() && !value.contains('\n') && !value.contains('\r'))
                request.setRawHeader("If-Range", value);
        }
    }
    QNetworkReply* reply = m_network->get(request);
    reply->setReadBufferSize(1 << 20);
    job.reply = reply;
    const QString id = job.id;
    connect(reply, &QNetworkReply::redirected, this, [this, id, reply](const QUrl& url) {
        Job* current = findJob(id);
        if (!current || current->reply != reply)
            return;
        // Never from https down to plain http (which only a local test host may use).
        if (isAllowedUrl(url) && (url.scheme() == QStringLiteral("https") ||
                                  current->entry.url.scheme() == QStringLiteral("http"))) {
            Q_EMIT reply->redirectAllowed();
            return;
        }
        current->abortReason = QStringLiteral("서버가 안전하지 않은 주소(%1)로 넘겨 주어 내려받지 "
                                              "않았습니다. 나중에 다시 시도해 주세요.")
                                   .arg(url.toString());
        reply->abort();
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, id, reply] {
        Job* current = findJob(id);
        if (current && current->reply == reply)
            receive(*current);
    });
    connect(reply, &QNetworkReply::finished, this, [this, id, reply] {
        reply->deleteLater();
        Job* current = findJob(id);
        if (current && current->reply == reply)
            downloadEnded(*current);
    });
}

void ModelInstaller::receive(Job& job)
{
    QNetworkReply* reply = job.reply;
    if (!job.answerSeen) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400) {
            reply->readAll(); // a redirect's own page
            return;
        }
        job.answerSeen = true;
        job.httpStatus = status;
        if (status == 200)
            rememberValidator(job);
        if (job.httpStatus == 206) {
            static const QRegularExpression range(QStringLiteral("^bytes (\\d+)-\\d+/(\\d+|\\*)$"));
            const auto match =
                range.match(QString::fromLatin1(reply->rawHeader("Content-Range")).trimmed());
            if (!match.hasMatch() || match.captured(1).toLongLong() != job.requestedFrom) {
                // Not the rest of what is on disk: start over.
                job.abortReason = QStringLiteral("서버가 이어받기 요청에 맞지 않는 부분을 보내 "
                                                 "받은 부분을 지웠습니다. 다시 시도해 주세요.");
                job.deletePartial = true;
                reply->abort();
                return;
            }
            // A pinned archive's size is known: the server's word does not change it.
            if (match.captured(2) != QStringLiteral("*") && !job.entry.isPinned())
                job.progress.total = match.captured(2).toLongLong();
        } else if (job.httpStatus == 200) {
            // The server sends the whole file: what was kept is of no use.
            if (job.requestedFrom > 0) {
                job.file->resize(0);
                job.requestedFrom = 0;
                job.progress.received = 0;
                job.samples.clear();
            }
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && !job.entry.isPinned())
                job.progress.total = length.toLongLong();
        }
        if ((job.httpStatus == 200 || job.httpStatus == 206) && !job.entry.isPinned() &&
            job.progress.total > 0) {
            if (const auto problem =
                    spaceProblem(job.progress.total - job.progress.received, job.entry.diskBytes)) {
                job.abortReason = *problem;
                reply->abort();
                return;
            }
        }
    }
    const QByteArray data = reply->readAll();
    if (job.httpStatus != 200 && job.httpStatus != 206)
        return; // an error page
    if (job.file->write(data) != data.size()) {
        job.abortReason = QStringLiteral("내려받은 내용을 %1에 쓰지 못했습니다 (%2). 저장 공간을 "
                                         "확인한 뒤 다시 시도해 주세요.")
                              .arg(QDir::toNativeSeparators(job.archive), job.file->errorString());
        reply->abort();
        return;
    }
    job.progress.received += data.size();
    if (job.entry.isPinned() && job.progress.received > job.entry.bytes) {
        job.abortReason = QStringLiteral("서버가 보낸 파일이 예상한 크기(%1)보다 큽니다. "
                                         "받은 파일을 지웠습니다. 나중에 다시 시도해 주세요.")
                              .arg(megabytes(job.entry.bytes));
        job.deletePartial = true;
        reply->abort();
        return;
    }
    // The last bytes always show, even right after another report.
    report(job, job.progress.received == job.progress.total);
}

void ModelInstaller::rememberValidator(Job& job)
{
    // A strong ETag names these exact bytes; a weak one may not be used in If-Range, and then
    // the file's time is what the server can compare.
    QByteArray value = job.reply->rawHeader("ETag").trimmed();
    if (value.isEmpty() || value.startsWith("W/"))
        value = job.reply->rawHeader("Last-Modified").trimmed();
    const QString path = validatorPath(job.archive);
    if (value.isEmpty()) {
        QFile::remove(path);
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(value) != value.size() || !file.flush())
        QFile::remove(path);
}

void ModelInstaller::downloadEnded(Job& job)
{
    QNetworkReply* reply = job.reply;
    job.reply = nullptr;
    if (reply->bytesAvailable() > 0 && !*job.cancelled && job.abortReason.isEmpty()) {
        job.reply = reply;
        receive(job);
        job.reply = nullptr;
    }
    if (job.file) {
        // The last bytes may only now reach the disk: when they cannot (the disk is full), the
        // part on disk is still good to resume from, and no checksum should call it damaged.
        const bool written = job.file->flush();
        const QString problem = job.file->errorString();
        job.file->close();
        if (!written && job.abortReason.isEmpty() && !*job.cancelled) {
            finish(job.id, QStringLiteral("내려받은 내용을 %1에 저장하지 못했습니다 (%2). 저장 "
                                          "공간이 부족한지 확인해 주세요. 받은 부분은 보관해 "
                                          "두었으니 공간을 비운 뒤 다시 시도하면 이어서 받습니다.")
                               .arg(QDir::toNativeSeparators(job.archive), problem));
            return;
        }
    }
    if (!job.abortReason.isEmpty()) {
        if (job.deletePartial)
            QFile::remove(job.archive);
        finish(job.id, job.abortReason);
        return;
    }
    if (*job.cancelled) {
        finish(job.id, cancelledMessage(true));
        return;
    }
    const int status = job.httpStatus
                           ? job.httpStatus
                           : reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 416 && !job.restartedFromZero) {
        // What is kept is at least as long as the file: fetch it again whole.
        job.restartedFromZero = true;
        QFile::remove(job.archive);
        sendRequest(job);
        return;
    }
    if (status >= 400) {
        // Said in plain words; the status code only as a detail at the end, for a report.
        if (status == 404 || status == 410) {
            finish(job.id, QStringLiteral("모델 파일을 서버에서 찾지 못했습니다. 파일이 옮겨졌을 "
                                          "수 있으니 나중에 다시 시도하거나 Wordlark를 새 "
                                          "버전으로 업데이트해 주세요. 설치된 모델은 "
                                          "그대로입니다. (서버 응답 %1)")
                               .arg(status));
            return;
        }
        finish(job.id, QStringLiteral("모델 서버에 문제가 있어 내려받지 못했습니다. 잠시 뒤 다시 "
                                      "시도해 주세요. 설치된 모델은 그대로입니다. (서버 응답 %1)")
                           .arg(status));
        return;
    }
    const auto error = reply->error();
    const QString host = job.entry.url.host();
    if (error != QNetworkReply::NoError) {
        const bool started = job.answerSeen;
        switch (error) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::UnknownNetworkError:
            if (!started) {
                finish(job.id, QStringLiteral("모델 서버(%1)에 연결할 수 없습니다: %2. 인터넷 "
                                              "연결을 확인한 뒤 다시 시도해 주세요. 설치된 모델은 "
                                              "그대로입니다.")
                                   .arg(host, reply->errorString()));
                return;
            }
            break;
        case QNetworkReply::SslHandshakeFailedError:
            finish(job.id, QStringLiteral("모델 서버(%1)와 안전한 연결을 만들 수 없습니다: %2. "
                                          "컴퓨터의 날짜와 시간이 맞는지 확인한 뒤 다시 시도해 "
                                          "주세요.")
                               .arg(host, reply->errorString()));
            return;
        default:
            break;
        }
        finish(job.id,
               QStringLiteral("내려받기가 중간에 끊겼습니다 (%1 받음: %2). 받은 부분은 보관해 "
                              "두었으니 인터넷 연결을 확인한 뒤 다시 시도하면 이어서 받습니다.")
                   .arg(megabytes(job.progress.received), reply->errorString()));
        return;
    }
    if (job.progress.total >= 0 && job.progress.received < job.progress.total) {
        finish(job.id, QStringLiteral("내려받기가 중간에 끊겼습니다 (%1 / %2). 받은 부분은 보관해 "
                                      "두었으니 다시 시도하면 이어서 받습니다.")
                           .arg(megabytes(job.progress.received), megabytes(job.progress.total)));
        return;
    }
    verify(job);
}

// ---- Verifying, unpacking ---------------------------------------------------------------------

void ModelInstaller::verify(Job& job)
{
    if (!job.entry.isPinned()) {
        unpack(job);
        return;
    }
    const QString archive = job.archive;
    const ModelCatalog::Entry entry = job.entry;
    const bool fromFile = job.fromFile;
    const auto cancelled = job.cancelled;
    const auto progress = workerProgress(job);
    onWorker(
        job,
        [archive, entry, fromFile, cancelled, progress]() -> std::optional<QString> {
            QFile file(archive);
            if (!file.open(QIODevice::ReadOnly))
                return QStringLiteral("파일 %1 읽을 수 없습니다 (%2).")
                    .arg(KoreanParticle::attach(QDir::toNativeSeparators(archive),
                                                KoreanParticle::Particle::Object),
                         file.errorString());
            QCryptographicHash hash(QCryptographicHash::Sha256);
            qint64 done = 0;
            if (file.size() == entry.bytes) {
                QByteArray buffer(1 << 20, Qt::Uninitialized);
                for (;;) {
                    if (*cancelled)
                        return QString();
                    const qint64 read = file.read(buffer.data(), buffer.size());
                    if (read < 0)
                        return QStringLiteral("파일 %1 읽을 수 없습니다 (%2).")
                            .arg(KoreanParticle::attach(QDir::toNativeSeparators(archive),
                                                        KoreanParticle::Particle::Object),
                                 file.errorString());
                    if (read == 0)
                        break;
                    hash.addData(QByteArrayView(buffer.constData(), read));
                    done += read;
                    progress(done, entry.bytes);
                }
                if (hash.result().toHex() == entry.sha256)
                    return std::nullopt;
            }
            const QString what = QStringLiteral("%1 (%2 바이트, SHA-256 %3)")
                                     .arg(entry.archive)
                                     .arg(entry.bytes)
                                     .arg(QString::fromLatin1(entry.sha256.left(12)));
            if (fromFile)
                return QStringLiteral("%1 예상한 모델 압축 파일 %2 다릅니다 (크기 "
                                      "또는 SHA-256 불일치). 아무것도 설치하지 않았습니다. 공식 "
                                      "배포 파일을 받아 다시 시도해 주세요.")
                    .arg(KoreanParticle::attach(QDir::toNativeSeparators(archive),
                                                KoreanParticle::Particle::Topic),
                         KoreanParticle::attach(what, KoreanParticle::Particle::With));
            file.close();
            QFile::remove(archive);
            QFile::remove(validatorPath(archive));
            return QStringLiteral("내려받은 파일이 예상한 모델 압축 파일 %1 다릅니다 (크기 "
                                  "또는 SHA-256 불일치). 받은 파일을 지웠고 설치된 모델은 "
                                  "그대로입니다. 다시 내려받아 보세요.")
                .arg(KoreanParticle::attach(what, KoreanParticle::Particle::With));
        },
        [this](Job& current, const std::optional<QString>& failure) {
            if (failure) {
                finish(current.id, failure);
                return;
            }
            unpack(current);
        });
    setStage(job, Stage::Verifying);
}

void ModelInstaller::unpack(Job& job)
{
    const QString archive = job.archive;
    const ModelCatalog::Entry entry = job.entry;
    const QString staging = job.staging;
    const auto cancelled = job.cancelled;
    const auto progress = workerProgress(job);
    onWorker(
        job,
        [archive, entry, staging, cancelled, progress] {
            return ModelArchive::unpack(archive, entry, staging, *cancelled, progress);
        },
        [this](Job& current, const std::optional<QString>& failure) {
            if (failure) {
                // A download that cannot be unpacked is of no use for resuming either.
                current.deletePartial = !current.entry.isPinned();
                finish(current.id, failure);
                return;
            }
            check(current);
        });
    setStage(job, Stage::Unpacking);
}

// ---- Checking ---------------------------------------------------------------------------------

void ModelInstaller::check(Job& job)
{
    job.checkFolder = std::make_unique<QTemporaryDir>();
    const QString id = job.id;
    auto fail = [this, id](const QString& reason) {
        finishLater(id, QStringLiteral("모델을 확인할 수 없습니다 (%1). 설치된 모델은 "
                                       "그대로입니다.")
                            .arg(reason));
    };
    if (!job.checkFolder->isValid()) {
        fail(job.checkFolder->errorString());
        return;
    }
    const QDir work(job.checkFolder->path());
    const QString report = work.filePath(QStringLiteral("report.json"));
    QStringList arguments;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), work.filePath(QStringLiteral("data")));
    if (job.entry.purpose == ModelCatalog::Purpose::Live) {
        // The program finds its streaming model only in its data folder: one that holds just
        // the new model.
        const QString models = work.filePath(QStringLiteral("data/wordlark/models"));
        const QString wav = work.filePath(QStringLiteral("silence.wav"));
        QFile silence(wav);
        if (!QDir().mkpath(models) ||
            !QFile::link(job.staging, models + u'/' + KoreanModel::streamingId) ||
            !silence.open(QIODevice::WriteOnly) || silence.write(silenceWav()) != 32044) {
            fail(QStringLiteral("임시 폴더 %1에 쓸 수 없습니다").arg(work.path()));
            return;
        }
        silence.close();
        arguments = {QStringLiteral("--transcribe-file"), wav, QStringLiteral("--result"), report};
    } else {
        arguments = {QStringLiteral("--check-second-pass-model"), job.staging,
                     QStringLiteral("--result"), report};
    }
    auto* process = new QProcess(this);
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setWorkingDirectory(work.path());
    job.process = process;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    job.checkTimer = timer;
    connect(timer, &QTimer::timeout, this, [this, id] {
        if (Job* current = findJob(id); current && current->process)
            checkEnded(*current, true);
    });
    connect(process, &QProcess::finished, this, [this, id, process] {
        if (Job* current = findJob(id); current && current->process == process)
            checkEnded(*current, false);
    });
    connect(process, &QProcess::errorOccurred, this, [this, id, process](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart)
            return;
        if (Job* current = findJob(id); current && current->process == process)
            checkEnded(*current, false);
    });
    process->start(m_services.checkProgram, arguments);
    timer->start(checkTimeoutMs);
    setStage(job, Stage::Checking);
}

void ModelInstaller::checkEnded(Job& job, bool timedOut)
{
    QProcess* process = job.process;
    job.process = nullptr;
    process->disconnect(this);
    if (job.checkTimer) {
        job.checkTimer->deleteLater();
        job.checkTimer = nullptr;
    }
    if (timedOut) {
        process->kill();
        process->waitForFinished(1000);
    }
    process->deleteLater();
    if (*job.cancelled) {
        finish(job.id, cancelledMessage(!job.fromFile));
        return;
    }
    QString reason;
    if (process->error() == QProcess::FailedToStart) {
        reason = QStringLiteral("확인할 프로그램 %1 실행할 수 없습니다: %2")
                     .arg(KoreanParticle::attach(m_services.checkProgram,
                                                 KoreanParticle::Particle::Object),
                          process->errorString());
    } else if (timedOut) {
        reason = QStringLiteral("확인이 %1초 안에 끝나지 않았습니다").arg(checkTimeoutMs / 1000);
    } else {
        QFile file(QDir(job.checkFolder->path()).filePath(QStringLiteral("report.json")));
        const QJsonObject report = file.open(QIODevice::ReadOnly)
                                       ? QJsonDocument::fromJson(file.readAll()).object()
                                       : QJsonObject();
        const bool passed = process->exitStatus() == QProcess::NormalExit &&
                            process->exitCode() == 0 && report.contains(QStringLiteral("raw")) &&
                            report.contains(QStringLiteral("failure")) &&
                            report.value(QStringLiteral("failure")).isNull();
        if (passed) {
            job.checkFolder.reset();
            replace(job);
            return;
        }
        reason = report.value(QStringLiteral("failure")).toString();
        if (reason.isEmpty())
            reason = report.value(QStringLiteral("error")).toString();
        if (reason.isEmpty()) {
            const QStringList lines =
                QString::fromLocal8Bit(process->readAll()).trimmed().split(QLatin1Char('\n'));
            reason = process->exitStatus() == QProcess::CrashExit
                         ? QStringLiteral("확인하던 프로그램이 비정상 종료했습니다")
                         : QStringLiteral("종료 상태 %1").arg(process->exitCode());
            if (!lines.isEmpty() && !lines.constLast().isEmpty())
                reason += QStringLiteral(": ") + lines.constLast();
        }
    }
    job.checkFolder.reset();
    finish(job.id, QStringLiteral("새 모델을 확인했더니 Wordlark가 쓸 수 없는 모델이라 설치하지 "
                                  "않았습니다 (%1). 설치된 모델은 그대로입니다. 올바른 모델 압축 "
                                  "파일인지 확인해 주세요.")
                       .arg(reason));
}

// ---- Installing -------------------------------------------------------------------------------

void ModelInstaller::replace(Job& job)
{
    const QString folder = job.folder;
    const QString staging = job.staging;
    const QString download = job.fromFile ? QString() : job.archive;
    const auto cancelled = job.cancelled;
    const QStringList names = modelFileNames(job.entry);
    onWorker(
        job,
        [folder, staging, download, cancelled, names]() -> std::optional<QString> {
            if (*cancelled)
                return QString();
            const QString old = folder + QStringLiteral(".old");
            auto failure = [&](const QString& reason) {
                return QStringLiteral("모델을 %1에 설치하지 못했습니다 (%2). 폴더의 권한을 "
                                      "확인해 주세요. 설치된 모델은 그대로입니다.")
                    .arg(QDir::toNativeSeparators(folder), reason);
            };
            // A replacement interrupted between its two renames (the process killed) left the
            // model aside: it is the installed one.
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
            if (!download.isEmpty()) {
                QFile::remove(download);
                QFile::remove(validatorPath(download));
            }
            return std::nullopt;
        },
        [this](Job& current, const std::optional<QString>& failure) {
            finish(current.id, failure);
        });
    setStage(job, Stage::Installing);
}
