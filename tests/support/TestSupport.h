#pragma once

#include "CoreTestSupport.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

// The generated models installed as the user would, a microphone on the test session's sound
// server, and the program as the user runs it.
namespace TestSupport {

// Installs a model archive into `folder` with scripts/install-korean-model, which has the built
// program install and check it, with the tests' catalog of the generated models
// (TEST_MODEL_CATALOG). Empty on success, otherwise what the installer said.
QString installModel(const QString& archive, const QString& folder, int* exitCode = nullptr);

// A microphone on the test session's sound server: a null sink whose monitor is remapped into
// a source, so that what paplay plays into sink() is what source() hears. Removed again on
// destruction.
class VirtualMicrophone {
public:
    explicit VirtualMicrophone(const QString& name);
    ~VirtualMicrophone();
    VirtualMicrophone(const VirtualMicrophone&) = delete;
    VirtualMicrophone& operator=(const VirtualMicrophone&) = delete;

    // Loads the two modules; false when the sound server refused them.
    bool load();
    // After the sound server restarted: the old modules went with it.
    bool reload();
    // Removes the modules now (the destructor does too), so that a test can end with the
    // device gone.
    void unload();
    QString sink() const { return m_sink; }
    QString source() const { return m_source; }
    // The source's name, once the sound server lists it.
    std::optional<QString> device(int timeoutMs = 10000) const;
    // Plays an audio file into the microphone to its end, handling the calling thread's events
    // meanwhile (the program under test may be asking this process for its selection); true
    // when paplay played all of it.
    bool play(const QString& file) const;

private:
    QString m_sink;
    QString m_source;
    QStringList m_modules;
};

// The program as the user runs it, on its own configuration folder, with its model traces read
// as they come.
class RunningProgram {
public:
    RunningProgram(const QString& program, const QString& home, const QString& config,
                   const QString& data, const QStringList& arguments = {},
                   const QProcessEnvironment& extra = {});
    // With `environment` as its whole environment, not started until start(). Its trace is read
    // from standard error alone, so that standard output stays the test's to read.
    explicit RunningProgram(const QProcessEnvironment& environment);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    void start(const QString& program, const QStringList& arguments = {});
    bool started() { return m_process.waitForStarted(); }
    QProcess& process() { return m_process; }
    // Asks the program to quit as the desktop does (SIGTERM), handling the calling thread's
    // events meanwhile; its exit code, or -1 when it did not end by itself.
    int quit(int timeoutMs = 10000);
    bool running() const { return m_process.state() == QProcess::Running; }
    QString log();
    // Waits for a trace line after the one waited for last; events of the calling thread are
    // handled meanwhile, so that windows of the test itself stay responsive.
    bool waitFor(const QString& line, int timeout = 15000);
    // The rest of the last trace line that holds `prefix`, after it; empty when there is none.
    QString lastLineAfter(const QString& prefix);
    // The default shortcut, typed as a user would (through XTEST, so the grab sees it).
    static bool pressShortcut();

private:
    QProcess m_process;
    QString m_log;
    qsizetype m_seen = 0;
};

} // namespace TestSupport
