#pragma once

#include "ModelCatalog.h"

#include <QObject>
#include <QString>

#include <optional>

// Tries an unpacked model before it is installed: whether Wordlark can recognise speech with
// it. The installer makes one per check; the program's own check is ProgramModelProbe, tests
// give their own.
class ModelProbe : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts trying the model `entry` unpacked at `folder`. Why it cannot be tried at all (then
    // finished() does not come), or nothing when it runs.
    virtual std::optional<QString> start(const ModelCatalog::Entry& entry,
                                         const QString& folder) = 0;
    // Stops a running check at once; finished() still comes, with some reason.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

Q_SIGNALS:
    // Once per start(): nothing when the model recognised speech, else why not (a detail the
    // installer puts in its message).
    void finished(const std::optional<QString>& problem);
};
