/*
 * Tries an unpacked model by running a program on it in a child process, then turns the exit
 * status and a JSON report into one verdict. start() builds a temporary folder, environment and
 * argument list for the child; a normal end, a failed launch and the timeout all lead to ended(),
 * which reads the report and emits finished(). m_process doubles as the running flag, so start()
 * belongs only where isRunning() is false: it replaces both m_process and the folder in m_work.
 */
#include "ProgramModelProbe.h"

#include "KoreanModel.h"
#include "KoreanParticle.h"
#include "ReportKeys.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

namespace {

const QString reportName = QStringLiteral("report.json");

} // namespace

ProgramModelProbe::ProgramModelProbe(QString program, QObject* parent, int timeoutMs)
    : ModelProbe(parent), m_program(std::move(program)), m_timeoutMs(timeoutMs)
{}

ProgramModelProbe::~ProgramModelProbe()
{
    // Disconnecting first keeps ended() from running on an object being destroyed, so no
    // finished() comes from here. The wait, two seconds at most, lets the child exit before its
    // folder goes.
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(2000);
    }
}

bool ProgramModelProbe::isRunning() const
{
    return m_process != nullptr;
}

void ProgramModelProbe::stop()
{
    if (m_process)
        m_process->kill(); // ended() reports it
}

std::optional<QString> ProgramModelProbe::start(const ModelCatalog::Entry& entry,
                                                const QString& folder)
{
    // The early returns below leave m_process null, so a failed start() does not count as running.
    m_work = std::make_unique<QTemporaryDir>();
    if (!m_work->isValid())
        return m_work->errorString();
    const QDir work(m_work->path());
    const QString report = work.filePath(reportName);
    const QString dataHome = work.filePath(QStringLiteral("data"));
    QStringList arguments;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    if (entry.purpose == ModelCatalog::Purpose::Live) {
        // The program finds its streaming model only in its data folder: one that holds just
        // the new model.
        const QString models = KoreanModel::modelsRoot(dataHome);
        const QString wav = work.filePath(QStringLiteral("silence.wav"));
        const QByteArray silence = silenceWav();
        QFile file(wav);
        // The model is linked, not copied, and the parent folder must exist before the link.
        // `folder` has to be absolute: a relative target would resolve from the link's own
        // directory, and the other branch's child runs in the temporary folder.
        if (!QDir().mkpath(models) ||
            !QFile::link(folder, models + u'/' + KoreanModel::streamingId) ||
            !file.open(QIODevice::WriteOnly) || file.write(silence) != silence.size())
            return QStringLiteral("임시 폴더 %1에 쓸 수 없습니다").arg(work.path());
        // Flushes the buffered bytes before the child opens the file.
        file.close();
        arguments = {QStringLiteral("--transcribe-file"), wav, QStringLiteral("--result"), report};
    } else {
        arguments = {QStringLiteral("--check-second-pass-model"), folder,
                     QStringLiteral("--result"), report};
    }
    auto* process = new QProcess(this);
    process->setProcessEnvironment(environment);
    // One stream for both outputs, so ended() can quote the last line whichever channel it came
    // on.
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setWorkingDirectory(work.path());
    m_process = process;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    m_timer = timer;
    connect(timer, &QTimer::timeout, this, [this] {
        if (m_process)
            ended(true);
    });
    connect(process, &QProcess::finished, this, [this, process] {
        if (m_process == process)
            ended(false);
    });
    // A process that fails to start emits no finished(), so this is its only way to ended(). Other
    // errors, such as a crash, are left to the handler above.
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart && m_process == process)
            ended(false);
    });
    process->start(m_program, arguments);
    timer->start(m_timeoutMs);
    return std::nullopt;
}

void ProgramModelProbe::ended(bool timedOut)
{
    QProcess* process = m_process;
    // Cleared and disconnected before the wait below, which could otherwise deliver the process's
    // finished() and enter ended() a second time.
    m_process = nullptr;
    process->disconnect(this);
    if (m_timer) {
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    if (timedOut) {
        process->kill();
        process->waitForFinished(1000);
    }
    // Deferred because this may be running inside a signal of the process itself; it also stays
    // readable for the rest of this function.
    process->deleteLater();
    std::optional<QString> problem;
    if (process->error() == QProcess::FailedToStart) {
        problem = QStringLiteral("확인할 프로그램 %1 실행할 수 없습니다: %2")
                      .arg(KoreanParticle::attach(m_program, KoreanParticle::Particle::Object),
                           process->errorString());
    } else if (timedOut) {
        // Whole seconds, rounded down: 90500 ms reads as 90.
        problem = QStringLiteral("확인이 %1초 안에 끝나지 않았습니다").arg(m_timeoutMs / 1000);
    } else {
        // A missing or unparsable report becomes an empty object, which fails the test below.
        QFile file(QDir(m_work->path()).filePath(reportName));
        const QJsonObject report = file.open(QIODevice::ReadOnly)
                                       ? QJsonDocument::fromJson(file.readAll()).object()
                                       : QJsonObject();
        // Only a finished recognition lets a model in: a report without what was heard came
        // from a run that never got that far.
        const bool passed = process->exitStatus() == QProcess::NormalExit &&
                            process->exitCode() == 0 && report.contains(ReportKeys::raw) &&
                            report.contains(ReportKeys::failure) &&
                            report.value(ReportKeys::failure).isNull();
        if (!passed) {
            // A null or absent value gives an empty string, so the reason falls through from the
            // failure to the error text, then to the exit status with the last output line. Exit
            // code 3 after "no model" gives "종료 상태 3: no model".
            QString reason = report.value(ReportKeys::failure).toString();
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
            problem = reason;
        }
    }
    // Dropped before the signal, so a slot that calls start() again keeps its new folder.
    m_work.reset();
    Q_EMIT finished(problem);
}

// Builds one second of 16-bit mono silence: 16000 samples of 2 bytes make 32000 data bytes, a RIFF
// size of 32036 and a file of 32044 bytes.
QByteArray ProgramModelProbe::silenceWav()
{
    constexpr quint32 rate = 16000;
    constexpr quint32 dataBytes = rate * 2;
    QByteArray wav;
    // Low byte first, as WAV requires, whatever the host's byte order.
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
