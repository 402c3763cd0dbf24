/*
 * Takes a model from a download or the user's archive to its folder, with at most one job per
 * model id. A job goes through download(), verify(), unpack(), check() and replace(), each
 * starting the next from its result; an archive from disk skips the first. Blocking work runs in a
 * thread pool on copied values and posts its result back, where the job is looked up again by id
 * and generation, as it may be gone. Jobs leave the table through finish(), which cleans up,
 * releases the locks and then emits finished(). Any emitted signal may end the job, so code must
 * not touch it afterwards without a new lookup.
 */
#include "ModelInstaller.h"

#include "ArchiveDigest.h"
#include "InstallMessages.h"
#include "KoreanModel.h"
#include "KoreanParticle.h"
#include "ModelArchive.h"
#include "ModelDownload.h"
#include "ModelFolderSwap.h"
#include "ModelFolders.h"
#include "ProgramModelProbe.h"
#include "TransferRate.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QPointer>

#include <algorithm>
#include <atomic>

namespace {

// A little over a tenth of a second: with the final byte count of a download, which is always
// said, updates stay at ten a second or fewer.
constexpr qint64 progressIntervalMs = 110;

// One file of the set is enough. finish() uses this to decide whether a failure message may speak
// of an installed model that was kept.
bool hasInstalledFiles(const QString& folder)
{
    const KoreanModel model(folder);
    const QStringList names = KoreanModel::requiredFiles() << KoreanModel::manifestName;
    return std::any_of(names.begin(), names.end(), [&model](const QString& name) {
        return QFileInfo(model.path(name)).isFile();
    });
}

// The files an installation writes into a model folder: the entry's and the recognizer's.
QStringList modelFileNames(const ModelCatalog::Entry& entry)
{
    // A union without duplicates. It also decides what cleanup may delete, so a file missing here
    // would stay behind in a folder being removed.
    QStringList names = entry.installedFiles();
    for (const QString& name : KoreanModel::requiredFiles()) {
        if (!names.contains(name))
            names << name;
    }
    return names;
}

} // namespace

// The state of one installation, created by start() and owned by m_jobs until finish() takes it
// out. Workers get copies of its fields, not the job itself; only the cancel flag is shared with
// them.
struct ModelInstaller::Job {
    QString id;
    // A copy; it stays default-constructed when the catalog does not know the id.
    ModelCatalog::Entry entry;
    QString folder;  // where the model is installed
    QString staging; // <folder>.new
    QString archive; // the download's .partial file, or the user's archive
    bool fromFile = false;
    // Tells this job from an earlier one with the same id, so that a late result of the old one is
    // dropped.
    quint64 generation = 0;
    Stage stage = Stage::Idle;
    // Shared ownership keeps the flag valid for a worker even after the job is gone.
    std::shared_ptr<std::atomic_bool> cancelled = std::make_shared<std::atomic_bool>(false);
    // True from queuing the work until its result has arrived on this object's thread, so it also
    // covers waiting for a free thread.
    bool workerRunning = false;
    // Held for the job's life: no other installation (in any process) uses the same folder or
    // the same partial download meanwhile.
    std::unique_ptr<QLockFile> folderLock;
    // Null for an archive from disk; finish() deletes a partial file only while this is held.
    std::unique_ptr<QLockFile> downloadLock;

    QPointer<ModelDownload> download;
    // The download on disk is of no use for resuming: it goes when the job fails.
    bool deletePartial = false;
    QPointer<ModelProbe> probe;

    Progress progress;
    QElapsedTimer clock;
    // Lets the first report through even at 0 ms: 0 - (-110) is 110, which is not below the
    // interval.
    qint64 lastReportMs = -progressIntervalMs;
    TransferRate rate;
};

ModelInstaller::Services ModelInstaller::defaultServices()
{
    Services services;
    services.catalog = ModelCatalog::load();
    services.modelsRoot = KoreanModel::modelsRoot();
    // Without an application object there is no program path to ask for, and checkProgram keeps
    // its default.
    services.downloadFolder = KoreanModel::dataHome() + QStringLiteral("/wordlark/downloads");
    if (QCoreApplication::instance())
        services.checkProgram = QCoreApplication::applicationFilePath();
    return services;
}

// The folder inside the archive is tried first, so a renamed file is still recognized; its file
// name is the fallback. Empty when neither is in the catalog. Opens the archive and so blocks:
// installFromFile() calls it on a worker.
QString ModelInstaller::modelOfArchive(const ModelCatalog& catalog, const QString& archive)
{
    if (const auto* entry = catalog.findByFolder(ModelArchive::topFolder(archive)))
        return entry->id;
    const QString name = QFileInfo(archive).fileName();
    if (const auto* entry = catalog.findByArchive(name))
        return entry->id;
    return {};
}

// m_space is built from m_services and not from the parameter, which has been moved from;
// m_services must be declared first.
ModelInstaller::ModelInstaller(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)),
      m_space(m_services.downloadFolder, m_services.modelsRoot, m_services.freeBytes)
{
    // Further work waits in the pool's queue, whether it belongs to a job or deletes a folder set
    // aside.
    m_workers.setMaxThreadCount(2);
}

ModelInstaller::~ModelInstaller()
{
    // Every flag is set before the wait below, which would otherwise last until a whole archive
    // had been hashed or unpacked.
    for (auto& [id, job] : m_jobs) {
        *job->cancelled = true;
        // Their own destructors stop them: the request aborted, the check's process killed.
        delete job->download;
        delete job->probe;
    }
    // Workers post their results to this object: they must be done before it goes.
    m_workers.waitForDone();
}

const ModelCatalog& ModelInstaller::catalog() const
{
    return m_services.catalog;
}

// The folder chosen for this model, else the id under the models root. A relative path is resolved
// against the current directory; start() stores the result so that a job keeps one path
// throughout.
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
    // True from start() to finish(), and so also for a job that has already failed and waits for
    // its queued finish.
    return m_jobs.count(id) > 0;
}

// The pointer is good until finish() removes the job; after anything that emits, look it up again.
ModelInstaller::Job* ModelInstaller::findJob(const QString& id) const
{
    const auto it = m_jobs.find(id);
    return it == m_jobs.end() ? nullptr : it->second.get();
}

// Registers the job before anything is checked, so that early failures also end through finish().
// Callers test isRunning() first, because a running job with this id would be overwritten here.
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

// Takes the locks the job needs, the folder's before the download's. On false a failure is already
// queued and the caller only has to return.
bool ModelInstaller::claim(Job& job, bool download)
{
    if (!ModelFolders::acceptsModel(job.folder)) {
        finishLater(job.id, ModelFolderSwap::notAModelFolderMessage(job.folder));
        return false;
    }
    job.folderLock = ModelFolders::lock(job.folder);
    if (download && job.folderLock)
        job.downloadLock = ModelFolders::lock(job.archive);
    if (!job.folderLock || (download && !job.downloadLock)) {
        // The folder is free again at once, not only when the queued finish runs. finish() also
        // clears the staging folder only while this lock is held.
        job.folderLock.reset();
        finishLater(job.id, InstallMessages::busyElsewhere());
        return false;
    }
    return true;
}

void ModelInstaller::finishLater(const QString& id, const QString& failure)
{
    // Remembers which job failed: if that job ends otherwise and a new one for the same id starts
    // before the queued call runs, the generations differ and the new job goes on.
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
        // A job is created even for an unknown id or an unreadable catalog, so the failure reaches
        // the receivers like any other, after this call has returned.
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
    if (!ModelDownload::isAllowedUrl(entry->url)) {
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
    // The partial file is measured and perhaps deleted only after this, when no other installation
    // can be writing to it.
    if (!claim(*job, true))
        return;
    qint64 have = QFileInfo(partial).size();
    // A part longer than the pinned size cannot be the start of that archive: 5200 bytes kept for
    // 5000 are dropped.
    if (entry->isPinned() && have > entry->bytes) {
        QFile::remove(partial);
        have = 0;
    }
    // Only the missing bytes count: 5000 with 1200 kept need 3800 more. An unknown size counts as
    // 0 here, and the check passed to ModelDownload asks again once the server has named it.
    if (const auto problem =
            m_space.problem(entry->bytes >= 0 ? entry->bytes - have : 0, entry->diskBytes)) {
        finishLater(id, *problem);
        return;
    }
    job->progress.received = have;
    job->progress.total = entry->bytes;
    // A download that completed before (and then failed its check, or was cancelled after)
    // need not be fetched again.
    if (entry->isPinned() && have == entry->bytes) {
        // Goes through the checksum again, since a matching size says nothing about the content.
        verify(*job);
        return;
    }
    download(*job);
}

void ModelInstaller::installFromFile(const QString& archive, const QString& id)
{
    const QString path = QDir::current().absoluteFilePath(archive);
    // Holds its own copy of the path because it may run after this function has returned, once a
    // worker has identified the model.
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
        // Nothing is downloaded, so only the room for the unpacked model is asked for.
        if (const auto problem = m_space.problem(0, job->entry.diskBytes)) {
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
    // Not through onWorker(), as there is no job before the model is known. For the same reason
    // cancel() cannot reach this step, and its failure is sent with an empty id. The worker uses a
    // copy of the catalog.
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

// Sets the flag, then stops whatever the job is waiting for: the download, the probe or a worker.
// The flag comes first because the handlers that follow read it. A second call does nothing.
void ModelInstaller::cancel(const QString& id)
{
    Job* current = findJob(id);
    if (!current || *current->cancelled)
        return;
    *current->cancelled = true;
    if (current->download && current->download->isRunning()) {
        // Can end and destroy the job before it returns, so `current` must not be used after it.
        current->download->cancel(); // its cancelled() finishes the job
        return;
    }
    if (current->probe && current->probe->isRunning()) {
        current->probe->stop(); // its finished() finishes the job
        return;
    }
    // Nothing is running that could report the end, for example while an early failure is still
    // queued.
    if (!current->workerRunning)
        finishLater(id, InstallMessages::cancelled(!current->fromFile));
    // A worker stops at its next block and its result finishes the job.
}

// Returns nothing on success, and a folder that does not exist counts as removed.
std::optional<QString> ModelInstaller::remove(const QString& id)
{
    if (isRunning(id))
        return QStringLiteral(
            "모델을 설치하는 중이라 지울 수 없습니다. 먼저 설치를 취소해 주세요.");
    const QString path = folder(id);
    if (!QFileInfo::exists(path))
        return std::nullopt;
    // Held only until this function returns. That is enough: the worker deletes under the name the
    // folder was moved to, so a new installation may use the old path meanwhile.
    const auto held = ModelFolders::lock(path);
    if (!held)
        return InstallMessages::busyElsewhere();
    // Moved aside at once, deleted on a worker: a model is hundreds of megabytes. Only the
    // model's own files go; anything else the user kept there stays.
    const QString doomed = ModelFolders::setAside(path);
    if (doomed.isEmpty())
        return QStringLiteral("모델 폴더 %1 지울 수 없습니다. 폴더의 권한을 확인해 주세요.")
            .arg(KoreanParticle::attach(QDir::toNativeSeparators(path),
                                        KoreanParticle::Particle::Object));
    // For a model the catalog no longer lists the entry stays empty, and the recognizer's required
    // files are still on the list.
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
    // A speed measured in the last stage must not show in the next one; -1 stands for an unknown
    // time. For Downloading the byte counts are kept, so a resumed download starts at its offset.
    job.progress.bytesPerSecond = 0;
    job.progress.secondsLeft = -1;
    job.rate.clear();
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
        // The sample is added before the interval test, so the rate also learns from the updates
        // that are not shown.
        if (const auto rate = job.rate.add(now, job.progress.received)) {
            job.progress.bytesPerSecond = *rate;
            job.progress.secondsLeft =
                TransferRate::secondsLeft(job.progress.received, job.progress.total, *rate);
        }
    }
    // After a report at 1000 ms one at 1080 is skipped and one at 1110 goes out. A forced one
    // always does.
    if (!force && now - job.lastReportMs < progressIntervalMs)
        return;
    job.lastReportMs = now;
    // A receiver may cancel, which can end the job before the other receivers run.
    const QString id = job.id;
    const Progress progress = job.progress;
    Q_EMIT progressChanged(id, progress);
}

// Ends a job, with no failure meaning success. A second call for the same job finds nothing and
// returns.
void ModelInstaller::finish(const QString& id, const std::optional<QString>& failure)
{
    const auto it = m_jobs.find(id);
    if (it == m_jobs.end())
        return;
    // Out of the table before any signal, so receivers see the model as not running and can start
    // it again. The job itself lives to the end of this function, because `id` may be a reference
    // to its own field.
    std::unique_ptr<Job> ended = std::move(it->second);
    m_jobs.erase(it);
    // Later: finish() may be called from one of their own signals.
    if (ended->download) {
        // Disconnected first, so that cancel() does not call back into this object.
        ended->download->disconnect(this);
        ended->download->cancel(); // nothing more is written to the partial file
        ended->download->deleteLater();
    }
    if (ended->probe) {
        ended->probe->disconnect(this);
        ended->probe->stop();
        ended->probe->deleteLater();
    }
    // Set aside at once and deleted later: a retry right away unpacks into a new staging
    // folder of the same name, which the deletion must not meet.
    const QStringList names = modelFileNames(ended->entry);
    // Only with the folder lock held, else the staging folder may belong to another installation.
    // One that holds anything besides the model's files is left alone.
    if (failure && ended->folderLock && ModelFolders::holdsOnlyOwnFiles(ended->staging, names)) {
        const QString aside = ModelFolders::setAside(ended->staging);
        if (!aside.isEmpty())
            m_workers.start([aside, names] { ModelFolders::removeOwnFiles(aside, names); });
    }
    // The validator goes with the part it describes. The user's own archive is never deleted here.
    if (failure && ended->deletePartial && !ended->fromFile && ended->downloadLock) {
        QFile::remove(ended->archive);
        QFile::remove(ModelDownload::validatorPath(ended->archive));
    }
    // Let go before saying so: a receiver may start the next installation at once.
    ended->folderLock.reset();
    ended->downloadLock.reset();
    // A default Progress ahead of finished(), so that a display leaves the last stage.
    Progress idle;
    Q_EMIT progressChanged(id, idle);
    Q_EMIT finished(id, failure && !hasInstalledFiles(folder(id))
                            ? InstallMessages::withoutKeptModel(*failure)
                            : failure);
}

// Runs `work` in the pool and `done` on this object's thread, with the job looked up afresh.
// `work` must not touch the job; `done` is skipped when the job was cancelled or has gone.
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
                    finish(id, InstallMessages::cancelled(!current->fromFile));
                    return;
                }
                // Last, because it may finish and destroy the job.
                done(*current, result);
            },
            Qt::QueuedConnection);
    });
}

// Makes the callback a worker calls for its blocks. It thins the updates out before posting, so a
// fast disk does not fill the event queue with thousands of them.
std::function<void(qint64, qint64)> ModelInstaller::workerProgress(Job& job)
{
    const QString id = job.id;
    const quint64 generation = job.generation;
    // A clock of its own, since job.clock is used on the other thread. Shared pointers let all
    // copies of the callback keep one clock and one last time.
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
                // The worker posts these ahead of its result and they arrive in that order, so the
                // numbers cannot land in the next stage.
                report(*current, false);
            },
            Qt::QueuedConnection);
    };
}

// ---- Downloading ------------------------------------------------------------------------------

void ModelInstaller::download(Job& job)
{
    // Made for the first download; installing from a file does not need it.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    const qint64 diskBytes = job.entry.diskBytes;
    // The starting total is the catalog's size, or negative when unknown. The space check runs
    // once the server has named a size, and only for an archive that is not pinned.
    auto* download = new ModelDownload(
        *m_network, {job.entry.url, job.archive, job.progress.total, job.entry.isPinned()},
        [this, diskBytes](qint64 remaining) { return m_space.problem(remaining, diskBytes); },
        this);
    job.download = download;
    const QString id = job.id;
    // Each reaches the job only while this download is its own.
    auto current = [this, id, download]() -> Job* {
        Job* job = findJob(id);
        return job && job->download == download ? job : nullptr;
    };
    connect(download, &ModelDownload::restarted, this, [current] {
        if (Job* job = current()) {
            // The count falls back to 0, and older samples would give a wrong speed.
            job->progress.received = 0;
            job->rate.clear();
        }
    });
    connect(download, &ModelDownload::progressed, this,
            [this, current](qint64 received, qint64 total) {
                if (Job* job = current()) {
                    job->progress.received = received;
                    job->progress.total = total;
                    // The last bytes always show, even right after another report.
                    report(*job, received == total);
                }
            });
    connect(download, &ModelDownload::failed, this, [this, current](const QString& message) {
        if (Job* job = current()) {
            // Read now, because finish() destroys the job that holds it.
            job->deletePartial = job->deletePartial || job->download->discardsPartial();
            finish(job->id, message);
        }
    });
    connect(download, &ModelDownload::cancelled, this, [this, current] {
        if (Job* job = current())
            finish(job->id, InstallMessages::cancelled(true));
    });
    connect(download, &ModelDownload::completed, this, [this, current] {
        if (Job* job = current())
            verify(*job);
    });
    download->start();
    // Not running means that the partial file could not be opened: its failed() is queued and
    // arrives after setStage() has returned.
    if (download->isRunning())
        job.progress.received = download->received();
    setStage(job, Stage::Downloading);
}

// ---- Verifying, unpacking ---------------------------------------------------------------------

void ModelInstaller::verify(Job& job)
{
    // Without a pinned size and checksum there is nothing to compare with, so such an archive goes
    // straight to unpacking.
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
            const ArchiveDigest::Result digest =
                ArchiveDigest::compare(archive, entry.bytes, entry.sha256, *cancelled, progress);
            // Another file than the one pinned is no start for resuming either.
            if (digest.verdict == ArchiveDigest::Verdict::Differs && !fromFile) {
                QFile::remove(archive);
                QFile::remove(ModelDownload::validatorPath(archive));
            }
            return ArchiveDigest::failure(digest, archive, entry, fromFile);
        },
        [this](Job& current, const std::optional<QString>& failure) {
            if (failure) {
                finish(current.id, failure);
                return;
            }
            unpack(current);
        });
    // After onWorker(): the result comes through the event loop and cannot overtake this line, and
    // a receiver that cancels now finds workerRunning set. Last, since it emits.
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
            // Only an archive that is not pinned is dropped: a pinned one has just passed its
            // checksum, so the failure lies elsewhere, such as a full disk, and the next attempt
            // can use it again. A cancelled unpacking does not come here and keeps the download.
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
    // Tries the unpacked model while it is still in the staging folder, so a model that does not
    // work never replaces the installed one. The services can supply the probe; otherwise one is
    // made with checkProgram.
    ModelProbe* probe = m_services.probe ? m_services.probe(this)
                                         : new ProgramModelProbe(m_services.checkProgram, this);
    job.probe = probe;
    const QString id = job.id;
    connect(probe, &ModelProbe::finished, this,
            [this, id, probe](const std::optional<QString>& problem) {
                Job* current = findJob(id);
                if (!current || current->probe != probe)
                    return;
                // Cleared so that finish() does not stop a probe that has just ended; it is
                // deleted later, as it is still emitting.
                current->probe = nullptr;
                probe->disconnect(this);
                probe->deleteLater();
                // cancel() stops the probe and leaves it to this handler to end the job, whatever
                // the probe reported.
                if (*current->cancelled) {
                    finish(id, InstallMessages::cancelled(!current->fromFile));
                    return;
                }
                if (!problem) {
                    replace(*current);
                    return;
                }
                finish(id, QStringLiteral(
                               "새 모델을 확인했더니 Wordlark가 쓸 수 없는 모델이라 설치하지 "
                               "않았습니다 (%1). 설치된 모델은 그대로입니다. 올바른 모델 "
                               "압축 파일인지 확인해 주세요.")
                               .arg(*problem));
            });
    if (const auto unable = probe->start(job.entry, job.staging)) {
        // Queued like the other early failures. The probe stays with the job, and finish()
        // disposes of it.
        finishLater(id, QStringLiteral("모델을 확인할 수 없습니다 (%1). 설치된 모델은 "
                                       "그대로입니다.")
                            .arg(*unable));
        return;
    }
    setStage(job, Stage::Checking);
}

// ---- Installing -------------------------------------------------------------------------------

void ModelInstaller::replace(Job& job)
{
    const QString folder = job.folder;
    const QString staging = job.staging;
    // Empty for an archive from disk, which the worker then leaves where the user put it.
    const QString download = job.fromFile ? QString() : job.archive;
    const auto cancelled = job.cancelled;
    const QStringList names = modelFileNames(job.entry);
    onWorker(
        job,
        [folder, staging, download, cancelled, names]() -> std::optional<QString> {
            // The last point at which a cancel takes effect; the swap itself is not interrupted.
            // The text can be empty because onWorker() sees the flag and reports the cancellation
            // instead.
            if (*cancelled)
                return QString();
            if (auto failure = ModelFolderSwap::replace(folder, staging, names))
                return failure;
            // Only after the swap has succeeded: when it fails, the archive stays and the next
            // attempt need not fetch it all again.
            if (!download.isEmpty()) {
                QFile::remove(download);
                QFile::remove(ModelDownload::validatorPath(download));
            }
            return std::nullopt;
        },
        [this](Job& current, const std::optional<QString>& failure) {
            finish(current.id, failure);
        });
    // onWorker() relies on this stage to tell a finished swap from the earlier steps when a cancel
    // comes late.
    setStage(job, Stage::Installing);
}
