/*
 * Drives the outside programs that tests depend on: the model installer, a virtual microphone made
 * of sound server modules, and a program under test whose output is collected. Waiting is done in
 * short slices that alternate between Qt's event loop and the child process, so this process's own
 * timers and signals keep working meanwhile. The microphone has to be loaded before play() and
 * device() can succeed, and a running program's log only grows, which lets waitFor() search onward
 * from its last match.
 */
#include "TestSupport.h"

#include "KoreanModel.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

namespace TestSupport {

QString installModel(const QString& archive, const QString& folder, int* exitCode)
{
    QString output;
    QProcessEnvironment catalog;
    catalog.insert(QStringLiteral("WORDLARK_MODEL_CATALOG"), QStringLiteral(TEST_MODEL_CATALOG));
    const int code = run(QStringLiteral(WORDLARK_SOURCE_DIR "/scripts/install-korean-model"),
                         {archive, QStringLiteral("--dest"), folder, QStringLiteral("--program"),
                          QStringLiteral(WORDLARK_EXECUTABLE)},
                         &output, catalog);
    if (exitCode)
        *exitCode = code;
    // Empty means installed, but a failure that printed nothing looks the same; only exitCode
    // tells them apart.
    return code == 0 ? QString() : output;
}

// The process id keeps test programs running side by side from sharing a device: "mic" in process
// 1234 gives the sink mic_1234 and the source mic_1234_in. m_source is built from m_sink, so
// m_sink must be declared first in the class.
VirtualMicrophone::VirtualMicrophone(const QString& name)
    : m_sink(name + QStringLiteral("_%1").arg(QCoreApplication::applicationPid())),
      m_source(m_sink + QStringLiteral("_in"))
{}

VirtualMicrophone::~VirtualMicrophone()
{
    unload();
}

void VirtualMicrophone::unload()
{
    for (const QString& id : std::as_const(m_modules))
        run(QStringLiteral("pactl"), {QStringLiteral("unload-module"), id});
    m_modules.clear();
}

bool VirtualMicrophone::load()
{
    // The order matters: the second module takes the first one's monitor as its master, so the
    // sink has to exist by then.
    const QList<QStringList> modules{
        {QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + m_sink,
         QStringLiteral("rate=16000"), QStringLiteral("channels=1")},
        {QStringLiteral("module-remap-source"),
         QStringLiteral("master=") + m_sink + QStringLiteral(".monitor"),
         QStringLiteral("source_name=") + m_source}};
    for (const QStringList& module : modules) {
        QString output;
        if (run(QStringLiteral("pactl"), QStringList{QStringLiteral("load-module")} + module,
                &output) != 0)
            return false;
        // pactl prints the new module's id. Putting it in front makes unload() remove the source
        // before the sink it reads from. If the second load fails, the first id is still here for
        // the destructor.
        m_modules.prepend(output.trimmed());
    }
    return true;
}

bool VirtualMicrophone::reload()
{
    // The old ids are forgotten, not unloaded, so this suits a sound server that has already lost
    // the modules, such as a restarted one.
    m_modules.clear();
    return load();
}

bool VirtualMicrophone::play(const QString& file) const
{
    QProcess player;
    player.start(QStringLiteral("paplay"), {QStringLiteral("--device=") + m_sink, file});
    if (!player.waitForStarted())
        return false;
    QElapsedTimer clock;
    clock.start();
    // Events are handled during playback, so whatever this process does with the sound can go on.
    // A player still running after 15 seconds is killed and counts as a failure.
    while (player.state() != QProcess::NotRunning && clock.elapsed() < 15000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        player.waitForFinished(10);
    }
    if (player.state() != QProcess::NotRunning) {
        player.kill();
        player.waitForFinished();
        return false;
    }
    return player.exitStatus() == QProcess::NormalExit && player.exitCode() == 0;
}

std::optional<QString> VirtualMicrophone::device(int timeoutMs) const
{
    QElapsedTimer clock;
    clock.start();
    // The source may take a while to be listed, so the list is fetched again until the exact name
    // turns up or time runs out.
    while (clock.elapsed() < timeoutMs) {
        QString sources;
        if (run(QStringLiteral("pactl"),
                {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")},
                &sources) == 0) {
            // One source a line: index, name, driver, format, state.
            for (const QString& line : sources.split(QLatin1Char('\n'))) {
                const QStringList fields = line.split(QLatin1Char('\t'));
                if (fields.size() > 1 && fields[1] == m_source)
                    return m_source;
            }
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        QThread::msleep(50);
    }
    return std::nullopt;
}

RunningProgram::RunningProgram(const QString& program, const QString& home, const QString& config,
                               const QString& data, const QStringList& arguments,
                               const QProcessEnvironment& extra)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Later inserts win: `extra` overrides the inherited environment, but the folders and logging
    // rules below override `extra`.
    env.insert(extra);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("wordlark.model.debug=true"));
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    start(program, arguments);
}

RunningProgram::RunningProgram(const QProcessEnvironment& environment)
{
    m_process.setProcessEnvironment(environment);
    // With separate channels log() takes in stderr alone, and stdout stays unread there.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
}

void RunningProgram::start(const QString& program, const QStringList& arguments)
{
    m_process.start(program, arguments);
}

RunningProgram::~RunningProgram()
{
    // Asks politely first, giving the program 5 seconds to shut down before it is killed.
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
}

int RunningProgram::quit(int timeoutMs)
{
    m_process.terminate();
    QElapsedTimer clock;
    clock.start();
    while (m_process.state() != QProcess::NotRunning && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        m_process.waitForFinished(20);
    }
    // On a timeout the program is left running, and the destructor deals with it. A crash also
    // gives -1.
    if (m_process.state() != QProcess::NotRunning)
        return -1;
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

QString RunningProgram::log()
{
    // Reading drains the process's buffer, so the text is added to m_log and earlier lines remain
    // searchable.
    m_log += QString::fromUtf8(m_process.processChannelMode() == QProcess::MergedChannels
                                   ? m_process.readAll()
                                   : m_process.readAllStandardError());
    return m_log;
}

QString RunningProgram::lastLineAfter(const QString& prefix)
{
    const QString text = log();
    const qsizetype at = text.lastIndexOf(prefix);
    if (at < 0)
        return QString();
    const qsizetype start = at + prefix.size();
    // Without a newline the length is negative and mid() runs to the end. With "port 80\nport 81"
    // and the prefix "port ", `at` is 8, `start` is 13 and the result is "81".
    return text.mid(start, text.indexOf(u'\n', start) - start).trimmed();
}

bool RunningProgram::waitFor(const QString& line, int timeout)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Looked for once more after the program ended: its last lines may hold the one.
        const qsizetype at = log().indexOf(line, m_seen);
        if (at >= 0) {
            // Each match is used up, so waiting twice for the same line needs it twice: in
            // "ready\nready\n" the first call leaves m_seen at 5 and the second matches at 6.
            m_seen = at + line.size();
            return true;
        }
        if (clock.elapsed() >= timeout || m_process.state() == QProcess::NotRunning)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        m_process.waitForReadyRead(20);
    }
}

bool RunningProgram::pressShortcut()
{
    // Sends the key to the X server, not to this program's process; true only says that xdotool
    // succeeded, so the effect has to be awaited separately.
    return run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("F5")}) == 0;
}

} // namespace TestSupport
