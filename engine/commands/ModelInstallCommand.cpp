/*
 * Installs speech models from the command line and tells the user about it on stderr. The
 * arguments are checked as a whole against the model catalog first, so a usage mistake ends the
 * command before any installation begins. A Run object then works as a chain: next() starts one
 * installation, the installer's finished signal leads to ended(), and that calls next() again
 * until nothing is left. The exit status is 0 when everything was installed, 1 after a failure and
 * 2 for wrong usage.
 */
#include "ModelInstallCommand.h"

#include "KoreanParticle.h"

#include "ModelInstaller.h"

#include "ByteSize.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>
#include <memory>
#include <unistd.h>
#include <utility>

namespace ModelInstallCommand {

namespace {

const QString flag = QStringLiteral("--install-models");

void say(const QString& line)
{
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

// Queued, because QCoreApplication::exit does nothing while no event loop is running, and many
// outcomes here are known before it starts. The posted call waits and takes effect once the loop
// runs.
void exitLater(int status)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [status] { QCoreApplication::exit(status); },
        Qt::QueuedConnection);
}

// Idle yields an empty string. Leaving out a default case lets a compiler that checks enum
// switches point to a stage added later.
QString stageText(ModelInstaller::Stage stage)
{
    switch (stage) {
    case ModelInstaller::Stage::Downloading:
        return QStringLiteral("내려받는 중");
    case ModelInstaller::Stage::Verifying:
        return QStringLiteral("SHA-256 검사 중");
    case ModelInstaller::Stage::Unpacking:
        return QStringLiteral("압축 푸는 중");
    case ModelInstaller::Stage::Checking:
        return QStringLiteral("모델 확인 중");
    case ModelInstaller::Stage::Installing:
        return QStringLiteral("설치하는 중");
    case ModelInstaller::Stage::Idle:
        break;
    }
    return {};
}

// One model after another, as the user listed them; a failure does not stop the others.
class Run : public QObject {
public:
    Run(ModelInstaller::Services services, QStringList ids, QString from)
        : m_installer(std::move(services)), m_ids(std::move(ids)), m_from(std::move(from)),
          m_terminal(isatty(STDERR_FILENO) == 1)
    {
        connect(&m_installer, &ModelInstaller::progressChanged, this,
                [this](const QString& id, const ModelInstaller::Progress& progress) {
                    show(id, progress);
                });
        connect(&m_installer, &ModelInstaller::finished, this,
                [this](const QString& id, const std::optional<QString>& failure) {
                    ended(id, failure);
                });
    }

    // Starts the next installation, or ends the command when none is left. It is called once from
    // runIfRequested and then after each installation.
    void next()
    {
        if (!m_from.isEmpty()) {
            // Taking the path out of m_from and clearing the ids makes the next call fall through
            // to the exit, so the archive is installed once. The id may be empty here, when the
            // user named no model and gave no --dest.
            const QString archive = std::exchange(m_from, QString());
            const QString id = m_ids.value(0);
            m_ids.clear();
            warnIfUnpinned(id);
            m_installer.installFromFile(archive, id);
            return;
        }
        if (m_ids.isEmpty()) {
            // One failed model is enough for status 1, even if later ones succeeded.
            exitLater(m_failed ? 1 : 0);
            return;
        }
        const QString id = m_ids.takeFirst();
        warnIfUnpinned(id);
        m_installer.install(id);
    }

private:
    // Only prints a notice; the caller goes on with the installation either way.
    void warnIfUnpinned(const QString& id)
    {
        if (const auto* entry = m_installer.catalog().find(id); entry && !entry->isPinned())
            say(QStringLiteral("wordlark: 경고: %1 모델 압축 파일의 SHA-256이 모델 목록에 "
                               "정해져 있지 않아 확인 없이 설치합니다.")
                    .arg(id));
    }

    void show(const QString& id, const ModelInstaller::Progress& progress)
    {
        if (progress.stage == ModelInstaller::Stage::Idle)
            return;
        const bool newStage = progress.stage != m_lastStage;
        // At most two lines a second while bytes arrive; every stage change.
        if (!newStage && m_shown.isValid() && m_shown.elapsed() < 500)
            return;
        m_lastStage = progress.stage;
        // Restarted with every line shown, so the half second counts from the last output and not
        // from the last progress signal.
        m_shown.start();
        QString line = QStringLiteral("%1: %2").arg(id, stageText(progress.stage));
        if (progress.stage == ModelInstaller::Stage::Downloading) {
            // The test keeps an unknown size out of the division. Integer division rounds down:
            // 199 of 200 bytes shows 99%, and 100% appears only when all have arrived.
            if (progress.total > 0)
                line += QStringLiteral(" %1% (%2 / %3)")
                            .arg(progress.received * 100 / progress.total)
                            .arg(ByteSize::text(progress.received), ByteSize::text(progress.total));
            else
                line += QStringLiteral(" %1").arg(ByteSize::text(progress.received));
            if (progress.bytesPerSecond > 0)
                line +=
                    QStringLiteral(", %1/s").arg(ByteSize::text(qint64(progress.bytesPerSecond)));
            // A negative value means that there is no estimate to show. Adding 0.5 before the cut
            // to an integer rounds to the nearest second: 12.6 becomes 13 and 12.4 becomes 12.
            if (progress.secondsLeft >= 0)
                line += QStringLiteral(", %1초 남음").arg(qint64(progress.secondsLeft + 0.5));
        } else if (progress.total > 0 && progress.received > 0) {
            // Stages other than downloading show a percentage only once some progress has been
            // counted; until then the stage name stands alone.
            line += QStringLiteral(" %1%").arg(progress.received * 100 / progress.total);
        }
        if (m_terminal) {
            // One line rewritten in place.
            std::fprintf(stderr, "\r\033[K%s", line.toLocal8Bit().constData());
            std::fflush(stderr);
            // The line was left without a newline, so ended() has to erase it before it prints a
            // message.
            m_open = true;
        } else {
            say(line);
        }
    }

    void ended(const QString& id, const std::optional<QString>& failure)
    {
        if (m_open) {
            std::fputs("\r\033[K", stderr);
            m_open = false;
        }
        // Forgetting the stage and the timer lets the next model show its first line at once. If
        // one model fails while downloading and the next starts with the same stage, that line
        // could otherwise be held back by the half-second limit.
        m_lastStage = ModelInstaller::Stage::Idle;
        m_shown.invalidate();
        if (failure) {
            m_failed = true;
            // Without an id there is no model to name, so the reason is printed alone.
            say(id.isEmpty() ? QStringLiteral("wordlark: %1").arg(*failure)
                             : QStringLiteral("wordlark: %1 모델을 설치하지 못했습니다: %2")
                                   .arg(id, *failure));
        } else {
            say(QStringLiteral("%1 모델을 설치했습니다: %2")
                    .arg(id, QDir::toNativeSeparators(m_installer.folder(id))));
        }
        next();
    }

    ModelInstaller m_installer;
    // Models still to be installed; with an archive, at most the one model it is said to hold.
    QStringList m_ids;
    QString m_from;
    bool m_terminal;
    bool m_open = false;
    bool m_failed = false;
    ModelInstaller::Stage m_lastStage = ModelInstaller::Stage::Idle;
    QElapsedTimer m_shown;
};

// Only prints and queues the exit with status 2, so the caller must return right afterwards or the
// installation would go on.
void usageError(const QString& problem)
{
    say(QStringLiteral("wordlark: %1\n사용법: wordlark --install-models [모델…] [--from 압축파일] "
                       "[--dest 폴더]")
            .arg(problem));
    exitLater(2);
}

} // namespace

bool isRequested(const QStringList& arguments)
{
    return arguments.mid(1).contains(flag);
}

// Answers false only when the flag is absent. Wrong usage and a bad catalog answer true as well,
// and their exit status takes effect through the event loop, which the caller therefore has to
// run.
bool runIfRequested(const QStringList& arguments)
{
    if (!isRequested(arguments))
        return false;
    QStringList ids;
    QString from;
    QString dest;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == flag)
            continue;
        // The value is consumed together with its option, so it is not taken for a model name or
        // an unknown option. If an option is repeated, the last value counts.
        if (argument == QStringLiteral("--from") || argument == QStringLiteral("--dest")) {
            if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty()) {
                usageError(argument == QStringLiteral("--from")
                               ? QStringLiteral("--from 다음에 압축 파일을 주어야 합니다.")
                               : QStringLiteral("--dest 다음에 폴더를 주어야 합니다."));
                return true;
            }
            (argument == QStringLiteral("--from") ? from : dest) = arguments.at(++i);
            continue;
        }
        if (argument.startsWith(QLatin1Char('-'))) {
            usageError(QStringLiteral("알 수 없는 옵션입니다: %1").arg(argument));
            return true;
        }
        // Repeated names are dropped and the first position is kept: "a b a" installs a, then b.
        if (!ids.contains(argument))
            ids << argument;
    }

    ModelInstaller::Services services = ModelInstaller::defaultServices();
    if (!services.catalog.isValid()) {
        say(QStringLiteral("wordlark: %1").arg(services.catalog.error()));
        exitLater(1);
        return true;
    }
    // All names are checked before anything is installed, so a typing error in the last one does
    // not leave the earlier models installed.
    for (const QString& id : std::as_const(ids)) {
        if (!services.catalog.find(id)) {
            usageError(QStringLiteral("모델 %1 모델 목록에 없습니다. 설치할 수 있는 "
                                      "모델: %2.")
                           .arg(KoreanParticle::attach(u'"' + id + u'"',
                                                       KoreanParticle::Particle::Subject),
                                services.catalog.ids().join(QStringLiteral(", "))));
            return true;
        }
    }
    if (!from.isEmpty() && ids.size() > 1) {
        usageError(QStringLiteral("--from의 압축 파일은 모델 하나입니다: 모델을 하나만 주세요."));
        return true;
    }
    // Naming neither a model nor an archive means the whole catalog. This has to come before the
    // --dest check, which then refuses a single folder for several models.
    if (from.isEmpty() && ids.isEmpty())
        ids = services.catalog.ids();
    if (!dest.isEmpty()) {
        if (from.isEmpty() && ids.size() > 1) {
            usageError(QStringLiteral("--dest는 모델 하나의 폴더입니다: 모델을 하나만 주세요 "
                                      "(%1).")
                           .arg(services.catalog.ids().join(QStringLiteral(", "))));
            return true;
        }
        // Which model an archive holds is known only from the archive itself.
        QString id = ids.value(0);
        if (id.isEmpty() && !QFileInfo(from).isFile()) {
            say(QStringLiteral("wordlark: 파일 %1 없습니다. 파일 이름을 확인해 주세요.")
                    .arg(KoreanParticle::attach(QDir::toNativeSeparators(from),
                                                KoreanParticle::Particle::Subject)));
            exitLater(1);
            return true;
        }
        // The folder override below is stored under a model id, so the archive has to be
        // identified first. If that fails the command stops, as there is no model to attach the
        // folder to.
        if (id.isEmpty()) {
            id = ModelInstaller::modelOfArchive(services.catalog, from);
            if (id.isEmpty()) {
                say(QStringLiteral("wordlark: %1 설치할 수 있는 모델의 압축 파일이 "
                                   "아닙니다. 아무것도 설치하지 않았습니다; 어느 모델인지 "
                                   "알면 모델 이름을 함께 주세요 (%2).")
                        .arg(KoreanParticle::attach(QDir::toNativeSeparators(from),
                                                    KoreanParticle::Particle::Topic),
                             services.catalog.ids().join(QStringLiteral(", "))));
                exitLater(1);
                return true;
            }
            // Hands the identified model on to Run, so that the installation uses the id under
            // which the folder is stored.
            ids = {id};
        }
        services.folders.insert(id, QDir::current().absoluteFilePath(dest));
    }
    // Run outlives this function because the installation continues from the event loop; its
    // parent, the application object, owns it from here on.
    auto* run = new Run(std::move(services), ids, from);
    run->setParent(QCoreApplication::instance());
    run->next();
    return true;
}

} // namespace ModelInstallCommand
