#pragma once

#include "ModelInstaller.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

// The catalog's speech models as the user sees them: installed or not, damaged, downloading
// with its progress, failed and why; and what the user can do with each. Installed files are
// checked on a worker (hashing a model takes seconds); everything here runs on the main thread.
class AppModel;

class ModelLibrary : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The model library is created by the program.")
    // A download or install runs.
    Q_PROPERTY(bool busy READ busy NOTIFY summaryChanged)
    // One line about the running download ("음성 인식 모델 내려받는 중 42%"), or empty.
    Q_PROPERTY(QString progressSummary READ progressSummary NOTIFY summaryChanged)
    // The live recognition model is not installed (or damaged): dictation cannot work yet.
    Q_PROPERTY(bool liveModelMissing READ liveModelMissing NOTIFY summaryChanged)
    // The live model's download, 0…1, or -1 when none runs.
    Q_PROPERTY(double liveProgress READ liveProgress NOTIFY summaryChanged)
    // The live model's download, as a press of the shortcut reports it ("42% (2.5 MB / 6.0 MB)"),
    // or empty when none runs.
    Q_PROPERTY(QString liveProgressText READ liveProgressText NOTIFY summaryChanged)
    // The live model's last download or installation failed (not cancelled by the user): it
    // stays so until the next attempt begins.
    Q_PROPERTY(bool liveFailed READ liveFailed NOTIFY summaryChanged)
    // That failure in one short line for the panel and the tray, and in full.
    Q_PROPERTY(QString liveFailureSummary READ liveFailureSummary NOTIFY summaryChanged)
    Q_PROPERTY(QString liveFailure READ liveFailure NOTIFY summaryChanged)
    // The line the tray's tooltip shows: the running download, or why the last one failed.
    Q_PROPERTY(QString trayLine READ trayLine NOTIFY summaryChanged)
    // Why the catalog could not be read, or empty.
    Q_PROPERTY(QString catalogError READ catalogError CONSTANT)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,     // what it is for
        StateRole,     // 설치됨, 내려받는 중 …, 실패: …
        DetailRole,    // size on disk, or what to do
        ProgressRole,  // 0…1 while downloading, -1 otherwise
        BusyRole,      // a job runs
        InstalledRole, // files present (intact or not)
        DamagedRole,
        FailedRole,
        CancelledRole,
        RemovableRole, // installed in this user's folder
        CheckingRole,  // its files are being checked (after an installation, or asked to)
    };
    Q_ENUM(Role)

    // Where else a model may be installed, read-only for this user (for all users, by the
    // package or an administrator); looked at when the installer's own folder has none.
    using SharedFolders = std::function<QStringList(const QString& id)>;
    static SharedFolders systemFolders();

    explicit ModelLibrary(std::unique_ptr<ModelInstaller> installer,
                          SharedFolders shared = systemFolders(), QObject* parent = nullptr);
    ~ModelLibrary() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool busy() const;
    QString progressSummary() const;
    bool liveModelMissing() const;
    double liveProgress() const;
    QString liveProgressText() const;
    bool liveFailed() const;
    QString liveFailureSummary() const;
    QString liveFailure() const;
    QString trayLine() const { return busy() ? progressSummary() : liveFailureSummary(); }
    // Keeps the application model told whether dictation can have its model, and how far its
    // download is, from now on.
    void keepInformed(AppModel& model);
    QString catalogError() const;
    ModelInstaller& installer() { return *m_installer; }

    Q_INVOKABLE void download(const QString& id);
    // The live model, and the second-pass model when it is missing too.
    Q_INVOKABLE void downloadMissing();
    Q_INVOKABLE void cancel(const QString& id);
    Q_INVOKABLE void cancelAll();
    // Checks the installed files again (their SHA-256 against the manifest).
    Q_INVOKABLE void checkAgain(const QString& id);
    Q_INVOKABLE void remove(const QString& id);
    // A local file path or file:// URL.
    Q_INVOKABLE void installFromFile(const QString& archive);
    // Looks at every installed model again (on a worker).
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void summaryChanged();
    // A job ended: nothing on success, otherwise the message.
    void installFinished(const QString& id, const QString& failure);

private:
    struct Row {
        QString id;
        ModelCatalog::Purpose purpose = ModelCatalog::Purpose::Live;
        bool installed = false;
        // Installed for all users: used, but not this user's to remove.
        bool shared = false;
        std::optional<QString> damage;
        bool verifying = false;
        qint64 diskBytes = 0;
        std::optional<ModelInstaller::Progress> progress;
        std::optional<QString> failure;
        // The user stopped the last job: its message is no failure.
        bool cancelled = false;
        bool cancelRequested = false;
    };

    int rowOf(const QString& id) const;
    void changed(int row);
    enum class Look {
        Presence, // which files are there
        Check,    // and whether they are intact (a check already passed stands)
        Recheck,  // hashed again, as the user asked
    };
    void inspect(int row, Look look);
    QString stateText(const Row& row) const;
    QString detailText(const Row& row) const;
    const Row* liveRow() const;

    std::unique_ptr<ModelInstaller> m_installer;
    SharedFolders m_shared;
    QList<Row> m_rows;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
