#pragma once

#include "ModelProbe.h"

#include <QPointer>

#include <memory>

class QProcess;
class QTemporaryDir;
class QTimer;

// Tries a model with the program's own headless check, in a process of its own (a model the
// recognizer library cannot use may abort the process that loads it): the live model
// transcribes a second of silence, the second-pass model runs its check; both write a JSON
// report the check reads. No display reaches the process, and its data folder holds only the
// new model.
class ProgramModelProbe : public ModelProbe {
    Q_OBJECT
public:
    static constexpr int defaultTimeoutMs = 120000;

    explicit ProgramModelProbe(QString program, QObject* parent = nullptr,
                               int timeoutMs = defaultTimeoutMs);
    ~ProgramModelProbe() override;

    std::optional<QString> start(const ModelCatalog::Entry& entry, const QString& folder) override;
    void stop() override;
    bool isRunning() const override;

    // One second of 16 kHz mono 16-bit silence, as a WAV file: what the live model decodes.
    static QByteArray silenceWav();

private:
    void ended(bool timedOut);

    QString m_program;
    int m_timeoutMs;
    QPointer<QProcess> m_process;
    QPointer<QTimer> m_timer;
    std::unique_ptr<QTemporaryDir> m_work;
};
