#pragma once

#include "InstallSpace.h"
#include "ModelCatalog.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class ModelProbe;
class QNetworkAccessManager;

// Installs the catalog's models, stage after stage: download (ModelDownload), size and SHA-256
// check (ArchiveDigest) and unpacking (ModelArchive) off the main thread, a try of the model
// (ModelProbe), the swap into its folder (ModelFolderSwap). One job per model at a time; every
// signal on the main thread; nothing slow on it.
class ModelInstaller : public QObject {
    Q_OBJECT
public:
    enum class Stage { Idle, Downloading, Verifying, Unpacking, Checking, Installing };
    Q_ENUM(Stage)

    struct Progress {
        Stage stage = Stage::Idle;
        qint64 received = 0; // archive bytes on disk (with what a resumed download had)
        qint64 total = -1;   // archive size, -1 when unknown
        double bytesPerSecond = 0;
        double secondsLeft = -1; // -1 when unknown
    };

    struct Services {
        ModelCatalog catalog;
        // Where models live ($XDG_DATA_HOME/wordlark/models); a model goes to <root>/<id>.
        QString modelsRoot;
        // Where downloads are kept until complete (<folder>/<archive>.partial).
        QString downloadFolder;
        // The program that checks a model in a process of its own (this executable).
        QString checkProgram;
        // Makes the check of one unpacked model, owned by `parent`; when absent, checkProgram
        // runs it (ProgramModelProbe).
        std::function<ModelProbe*(QObject* parent)> probe;
        // Free bytes on the file system holding `path`; QStorageInfo when absent.
        std::function<qint64(const QString& path)> freeBytes;
        // A model installed somewhere else than <modelsRoot>/<id> (the command's --dest).
        QHash<QString, QString> folders;
    };
    // The catalog at its default path, $XDG_DATA_HOME/wordlark/{models,downloads}, this
    // program as the check.
    static Services defaultServices();
    // The model an archive holds, from its one top folder (the release archive's name without
    // .tar.bz2), else from its file name; empty when none. Reads the archive's first member:
    // not for the main thread.
    static QString modelOfArchive(const ModelCatalog& catalog, const QString& archive);

    explicit ModelInstaller(Services services, QObject* parent = nullptr);
    ~ModelInstaller() override;

    const ModelCatalog& catalog() const;
    QString folder(const QString& id) const;

    // Downloads (resuming a partial file) and installs `id`. Does nothing while it runs.
    void install(const QString& id);
    // Installs from an archive the user has: the model its folder names, or `id` when given;
    // checked against the catalog's size and SHA-256 when pinned. When the archive turns out
    // to be none of the catalog's models, finished() comes with an empty id.
    void installFromFile(const QString& archive, const QString& id = {});
    // Stops a job; the installed model stays as it was, a partial download is kept.
    void cancel(const QString& id);
    bool isRunning(const QString& id) const;
    // Removes an installed model (not while its job runs). The failure's text, or nothing.
    std::optional<QString> remove(const QString& id);

Q_SIGNALS:
    // At most ten times a second per model, and at every change of stage.
    void progressChanged(const QString& id, const ModelInstaller::Progress& progress);
    // Once per job: nothing on success, else the user's message (Korean, with what to do).
    void finished(const QString& id, const std::optional<QString>& failure);

private:
    struct Job;
    Job* findJob(const QString& id) const;
    Job* start(const QString& id, const QString& archive, bool fromFile);
    // Refuses a destination that is not a model folder, and takes the job's locks. False when
    // the job was ended for it.
    bool claim(Job& job, bool download);
    void download(Job& job);
    void verify(Job& job);
    void unpack(Job& job);
    void check(Job& job);
    void replace(Job& job);
    void setStage(Job& job, Stage stage);
    void report(Job& job, bool force);
    void finish(const QString& id, const std::optional<QString>& failure);
    void finishLater(const QString& id, const QString& failure);
    // Runs `work` on the installer's own threads and `done` on the main thread afterwards,
    // unless the job has ended meanwhile.
    void onWorker(Job& job, std::function<std::optional<QString>()> work,
                  std::function<void(Job&, const std::optional<QString>&)> done);
    // From a worker: how far a stage is, posted to the main thread.
    std::function<void(qint64, qint64)> workerProgress(Job& job);
    Services m_services;
    InstallSpace m_space;
    QNetworkAccessManager* m_network = nullptr;
    std::map<QString, std::unique_ptr<Job>> m_jobs;
    quint64 m_generation = 0;
    QThreadPool m_workers;
};
