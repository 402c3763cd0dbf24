/*
 * Presents the catalog's models as a list with their download, installation and damage state, and
 * passes the user's commands to the installer. Each model has one row, changed from two sides: the
 * installer's signals set progress and failure, and inspect() sets what a worker found on disk. A
 * finished installation is therefore always followed by an inspection, which decides whether the
 * model counts as installed. Each change to a row ends in changed(), which also announces the
 * summaries computed from the rows. The rows are touched only on the library's side, never by the
 * worker.
 */
#include "ModelLibrary.h"
#include "DetachedWorkers.h"

#include "AppModel.h"
#include "ByteSize.h"
#include "KoreanModel.h"
#include "ModelFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <cmath>

namespace {

// Bytes on disk never read as more than the archive is expected to be.
qint64 shownReceived(const ModelInstaller::Progress& p)
{
    // A total of 0 means the size is unknown, so the count stands as it is; otherwise 105 of 100
    // bytes shows as 100.
    return p.total > 0 ? std::min(p.received, p.total) : p.received;
}

// Below a minute the seconds are rounded and at least 1, so 0.2 gives 1초; above it they are cut,
// so 125.4 gives 2분 5초.
QString duration(double seconds)
{
    if (seconds < 60)
        return QStringLiteral("%1초").arg(std::max(1, int(std::lround(seconds))));
    const int minutes = int(seconds / 60);
    return QStringLiteral("%1분 %2초").arg(minutes).arg(int(seconds) % 60);
}

} // namespace

ModelLibrary::SharedFolders ModelLibrary::systemFolders()
{
    return [](const QString& id) { return QStringList{KoreanModel::systemModelsRoot + u'/' + id}; };
}

ModelLibrary::ModelLibrary(std::unique_ptr<ModelInstaller> installer, SharedFolders shared,
                           QObject* parent)
    : QAbstractListModel(parent), m_installer(std::move(installer)), m_shared(std::move(shared))
{
    // No method here adds or removes rows later, so a row number stays valid between calls.
    for (const ModelCatalog::Entry& entry : m_installer->catalog().entries()) {
        Row row;
        row.id = entry.id;
        row.purpose = entry.purpose;
        m_rows << row;
    }
    connect(m_installer.get(), &ModelInstaller::progressChanged, this,
            [this](const QString& id, const ModelInstaller::Progress& progress) {
                const int row = rowOf(id);
                if (row < 0)
                    return;
                m_rows[row].progress = progress;
                // Progress means a new attempt is under way, so the former failure no longer
                // applies.
                m_rows[row].failure.reset();
                changed(row);
            });
    connect(m_installer.get(), &ModelInstaller::finished, this,
            [this](const QString& id, const std::optional<QString>& failure) {
                const int row = rowOf(id);
                if (row >= 0) {
                    Row& r = m_rows[row];
                    r.progress.reset();
                    // A cancel that came too late leaves no failure and so does not count as
                    // cancelled. The request must be read before the next line clears it.
                    r.cancelled = failure && r.cancelRequested;
                    r.cancelRequested = false;
                    r.failure = failure;
                    changed(row);
                    // The signal says only how the attempt ended; a failed one may have left an
                    // earlier model in place, so the disk is asked.
                    inspect(row, Look::Check);
                }
                // Sent for models without a row too, with an empty text for success. The
                // inspection started above may not have reported yet.
                Q_EMIT installFinished(id, failure.value_or(QString()));
            });
    refresh();
}

ModelLibrary::~ModelLibrary()
{
    *m_alive = false;
}

int ModelLibrary::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QHash<int, QByteArray> ModelLibrary::roleNames() const
{
    return {{IdRole, "modelId"},          {TitleRole, "title"},         {StateRole, "stateText"},
            {DetailRole, "detail"},       {ProgressRole, "progress"},   {BusyRole, "busy"},
            {InstalledRole, "installed"}, {DamagedRole, "damaged"},     {FailedRole, "failed"},
            {CancelledRole, "cancelled"}, {RemovableRole, "removable"}, {CheckingRole, "checking"}};
}

QVariant ModelLibrary::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case IdRole:
        return row.id;
    case TitleRole:
        return row.purpose == ModelCatalog::Purpose::Live
                   ? QStringLiteral("실시간 인식 모델")
                   : QStringLiteral("문장 부호·맞춤법 모델 (두 번째 인식)");
    case StateRole:
        return stateText(row);
    case DetailRole:
        return detailText(row);
    case ProgressRole:
        // Only a download of known size has a fraction; everything else gives -1, which a view can
        // tell from a real 0.
        if (row.progress && row.progress->stage == ModelInstaller::Stage::Downloading &&
            row.progress->total > 0)
            return std::clamp(double(row.progress->received) / double(row.progress->total), 0.0,
                              1.0);
        return -1.0;
    case BusyRole:
        return row.progress.has_value();
    case InstalledRole:
        return row.installed;
    case DamagedRole:
        return row.damage.has_value();
    case FailedRole:
        // A cancelled attempt carries a failure text as well, and must not show as failed.
        return row.failure.has_value() && !row.cancelled;
    case CancelledRole:
        return row.cancelled;
    case CheckingRole:
        return row.verifying;
    case RemovableRole:
        // A model found in a shared folder is not this user's to remove.
        return row.installed && !row.shared;
    default:
        return {};
    }
}

// The first matching state wins: a running job hides all else, then a failure comes before a
// running check, and that before damage.
QString ModelLibrary::stateText(const Row& row) const
{
    if (row.progress) {
        const ModelInstaller::Progress& p = *row.progress;
        switch (p.stage) {
        case ModelInstaller::Stage::Downloading: {
            QString text = QStringLiteral("내려받는 중 %1").arg(ByteSize::text(shownReceived(p)));
            if (p.total > 0)
                text += QStringLiteral(" / %1").arg(ByteSize::text(p.total));
            if (p.bytesPerSecond > 0)
                text += QStringLiteral(" · %1/s").arg(ByteSize::text(qint64(p.bytesPerSecond)));
            // A negative time means there is no estimate, so the part is left out; the same goes
            // for a total or speed of 0.
            if (p.secondsLeft >= 0)
                text += QStringLiteral(" · %1 남음").arg(duration(p.secondsLeft));
            return text;
        }
        case ModelInstaller::Stage::Unpacking:
            return QStringLiteral("압축을 푸는 중");
        case ModelInstaller::Stage::Installing:
            return QStringLiteral("설치하는 중");
        case ModelInstaller::Stage::Idle:
        case ModelInstaller::Stage::Verifying:
        case ModelInstaller::Stage::Checking:
            return QStringLiteral("확인 중");
        }
    }
    // A shared model gets its own wording only when nothing needs attention; otherwise it falls
    // through to the states below.
    if (row.shared && row.installed && !row.damage && !row.failure && !row.verifying)
        return QStringLiteral("설치됨 (모든 사용자)");
    // The text of a cancelled attempt stands alone, without the prefix for failures.
    if (row.failure && row.cancelled)
        return *row.failure;
    if (row.failure)
        return QStringLiteral("실패: ") + *row.failure;
    if (row.verifying)
        return QStringLiteral("파일 검사 중");
    if (row.damage)
        return QStringLiteral("손상됨");
    return row.installed ? QStringLiteral("설치됨") : QStringLiteral("설치되지 않음");
}

QString ModelLibrary::detailText(const Row& row) const
{
    if (row.damage && !row.progress)
        return *row.damage;
    const ModelCatalog::Entry* entry = m_installer->catalog().find(row.id);
    // A catalog of the user's own may name an archive without its checksum: whoever serves it
    // decides what is installed, which the user should know before choosing it.
    const QString unverified =
        entry && !entry->isPinned()
            ? QStringLiteral("모델 목록에 이 압축 파일의 SHA-256이 없어, 받은 파일을 확인하지 "
                             "않고 설치합니다.")
            : QString();
    // An installed model at rest shows only its disk use, so the note about the missing checksum
    // appears before or during an installation.
    if (row.installed && !row.progress)
        return QStringLiteral("디스크 사용량 %1").arg(ByteSize::text(row.diskBytes));
    QStringList parts;
    if (!row.installed && entry && entry->diskBytes > 0)
        parts << QStringLiteral("설치하면 약 %1").arg(ByteSize::text(entry->diskBytes));
    if (!unverified.isEmpty())
        parts << unverified;
    return parts.join(QStringLiteral(" · "));
}

int ModelLibrary::rowOf(const QString& id) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == id)
            return int(i);
    return -1;
}

// The summaries have no storage of their own. Without the second signal, views and the AppModel
// served by keepInformed() would keep old values.
void ModelLibrary::changed(int row)
{
    Q_EMIT dataChanged(index(row), index(row));
    Q_EMIT summaryChanged();
}

bool ModelLibrary::busy() const
{
    return std::any_of(m_rows.begin(), m_rows.end(),
                       [](const Row& row) { return row.progress.has_value(); });
}

// Describes the first row with a running job, in catalog order, even if several are running.
QString ModelLibrary::progressSummary() const
{
    for (const Row& row : m_rows) {
        if (!row.progress)
            continue;
        const ModelInstaller::Progress& p = *row.progress;
        if (p.stage == ModelInstaller::Stage::Downloading && p.total > 0)
            return QStringLiteral("음성 인식 모델 내려받는 중 %1% (%2 / %3)")
                .arg(int(100 * shownReceived(p) / p.total))
                .arg(ByteSize::text(shownReceived(p)), ByteSize::text(p.total));
        if (p.stage == ModelInstaller::Stage::Downloading)
            return QStringLiteral("음성 인식 모델 내려받는 중 %1").arg(ByteSize::text(p.received));
        return QStringLiteral("음성 인식 모델 설치 중: %1").arg(stateText(row));
    }
    return {};
}

bool ModelLibrary::liveModelMissing() const
{
    return std::any_of(m_rows.begin(), m_rows.end(), [](const Row& row) {
        // A damaged model counts as missing. A catalog without a live model gives false.
        return row.purpose == ModelCatalog::Purpose::Live && (!row.installed || row.damage);
    });
}

// Points into m_rows, so the result is for use at once, not for keeping; null when the catalog has
// no live model.
const ModelLibrary::Row* ModelLibrary::liveRow() const
{
    for (const Row& row : m_rows)
        if (row.purpose == ModelCatalog::Purpose::Live)
            return &row;
    return nullptr;
}

QString ModelLibrary::liveProgressText() const
{
    const Row* row = liveRow();
    if (!row || !row->progress)
        return {};
    const ModelInstaller::Progress& p = *row->progress;
    if (p.stage != ModelInstaller::Stage::Downloading)
        return stateText(*row);
    if (p.total > 0)
        return QStringLiteral("%1% (%2 / %3)")
            .arg(int(100 * shownReceived(p) / p.total))
            .arg(ByteSize::text(shownReceived(p)), ByteSize::text(p.total));
    return ByteSize::text(p.received);
}

bool ModelLibrary::liveFailed() const
{
    const Row* row = liveRow();
    return row && !row->progress && row->failure && !row->cancelled;
}

QString ModelLibrary::liveFailure() const
{
    // liveFailed() has already established that the row and its failure exist, which the
    // dereferences rely on.
    return liveFailed() ? *liveRow()->failure : QString();
}

QString ModelLibrary::liveFailureSummary() const
{
    if (!liveFailed())
        return {};
    // The reason's first sentence; what to try and the technical detail stay in the settings.
    const QString failure = *liveRow()->failure;
    // The cut keeps the full stop: "A. B" has its match at 1 and gives "A.". A text without a full
    // stop and space is used whole.
    const qsizetype end = failure.indexOf(QStringLiteral(". "));
    const QString reason = end < 0 ? failure : failure.left(end + 1);
    return QStringLiteral("모델을 내려받지 못했습니다: ") + reason;
}

void ModelLibrary::keepInformed(AppModel& model)
{
    const QPointer<AppModel> target(&model);
    const auto tell = [this, target] {
        if (target)
            target->setSpeechModelState(liveModelMissing(), liveProgressText());
    };
    // With the model as context, the connection ends when either object is destroyed.
    connect(this, &ModelLibrary::summaryChanged, &model, tell);
    // Passes on the present state, since the signal reports only later changes.
    tell();
}

double ModelLibrary::liveProgress() const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].purpose == ModelCatalog::Purpose::Live && m_rows[i].progress)
            return data(index(int(i)), ProgressRole).toDouble();
    return -1;
}

QString ModelLibrary::catalogError() const
{
    return m_installer->catalog().error();
}

void ModelLibrary::download(const QString& id)
{
    // Ignores unknown models and ones already being installed, so repeated calls do not start a
    // second job.
    if (rowOf(id) < 0 || m_installer->isRunning(id))
        return;
    m_installer->install(id);
}

void ModelLibrary::downloadMissing()
{
    for (const Row& row : std::as_const(m_rows))
        if (!row.installed || row.damage)
            download(row.id);
}

void ModelLibrary::cancel(const QString& id)
{
    const int row = rowOf(id);
    if (row < 0 || !m_installer->isRunning(id))
        return;
    // Set before the call, so that the mark is there even if the installer reports the end from
    // within cancel().
    m_rows[row].cancelRequested = true;
    m_installer->cancel(id);
}

void ModelLibrary::cancelAll()
{
    for (const Row& row : std::as_const(m_rows))
        if (row.progress)
            cancel(row.id);
}

void ModelLibrary::checkAgain(const QString& id)
{
    const int row = rowOf(id);
    if (row >= 0 && !m_rows[row].progress) {
        // The old failure would otherwise hide the check's state and result, as stateText() puts
        // failures first.
        m_rows[row].failure.reset();
        inspect(row, Look::Recheck);
    }
}

void ModelLibrary::remove(const QString& id)
{
    const int row = rowOf(id);
    if (row < 0 || m_installer->isRunning(id))
        return;
    // Success returns nothing, which also clears an older failure.
    m_rows[row].failure = m_installer->remove(id);
    changed(row);
    // Only presence is looked at, without hashing. It also finds a shared copy that takes over
    // once the user's own is gone.
    inspect(row, Look::Presence);
}

void ModelLibrary::installFromFile(const QString& archive)
{
    const QUrl url(archive);
    // Accepts a file URL as well as a plain path; a path such as /home/a.tar has no scheme and is
    // passed on unchanged.
    m_installer->installFromFile(url.isLocalFile() ? url.toLocalFile() : archive);
}

void ModelLibrary::refresh()
{
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        inspect(int(i), Look::Check);
}

// Works in two halves: a worker reads the disk with copies of all it needs, then a queued call
// writes the result into the row. Until then the row keeps its former values, marked as verifying
// if a full check was asked for.
void ModelLibrary::inspect(int row, Look look)
{
    const bool fullCheck = look != Look::Presence;
    const bool recheck = look == Look::Recheck;
    Row& r = m_rows[row];
    r.verifying = fullCheck;
    changed(row);
    const QString own = m_installer->folder(r.id);
    const QStringList shared = m_shared ? m_shared(r.id) : QStringList();
    const QString id = r.id;
    QPointer<ModelLibrary> self(this);
    // Hashing an installed model takes seconds. A counted worker, so that the program's exit
    // waits for it rather than posting into a gone application.
    DetachedWorkers::run([self, own, shared, id, fullCheck, recheck] {
        // Comes before the first look, so that the files are judged as this step leaves them.
        ModelFolders::recoverInterruptedReplace(own);
        const QStringList names = KoreanModel::requiredFiles() << KoreanModel::manifestName;
        // A single file is enough to count as present, so an incomplete folder still reaches
        // verify(). The sizes of the files found add up in bytes.
        const auto look = [&names](const QString& folder, qint64* bytes) {
            bool any = false;
            for (const QString& name : names) {
                const QFileInfo info(KoreanModel(folder).path(name));
                any |= info.isFile();
                *bytes += info.isFile() ? info.size() : 0;
            }
            return any;
        };
        // This user's own model first, as the recognizer looks for it.
        QString folder = own;
        qint64 bytes = 0;
        bool installed = look(own, &bytes);
        bool elsewhere = false;
        // Shared folders are tried only when the user's own has none of the files, and the first
        // with one wins. The size starts again from 0 for each folder.
        for (qsizetype i = 0; !installed && i < shared.size(); ++i) {
            bytes = 0;
            if (look(shared[i], &bytes)) {
                folder = shared[i];
                installed = elsewhere = true;
            }
        }
        KoreanModel model(folder);
        std::optional<QString> damage;
        // IfChanged serves the ordinary check, Always the one the user asked for; a look at
        // presence alone skips verify().
        if (installed && fullCheck)
            damage =
                model.verify(recheck ? KoreanModel::Check::Always : KoreanModel::Check::IfChanged);
        // Queued to the application's thread, so the rows are not written from the worker. The
        // library may be gone by then, hence the test of the pointer inside.
        QMetaObject::invokeMethod(
            qApp,
            [self, id, installed, elsewhere, bytes, damage, fullCheck] {
                if (!self)
                    return;
                // Looked up by id again instead of carrying a row number or reference through the
                // wait.
                const int at = self->rowOf(id);
                if (at < 0)
                    return;
                Row& row = self->m_rows[at];
                row.installed = installed;
                row.shared = elsewhere;
                row.diskBytes = bytes;
                // A look at presence has no verdict on damage, so an earlier one stands; with
                // nothing installed there is nothing to be damaged.
                if (fullCheck || !installed)
                    row.damage = installed ? damage : std::nullopt;
                row.verifying = false;
                self->changed(at);
            },
            Qt::QueuedConnection);
    });
}
