/*
 * Runs one import at a time: start() sets the busy flag, runOnWorker() passes the path and
 * settings to the global thread pool, and done() gets the result on the application's thread.
 * There the merged dictionary is stored, or merged again if the dictionary changed meanwhile.
 */
#include "DictionaryImporter.h"

#include "DictionaryFileDialogs.h"
#include "FileChooser.h"

#include <QCoreApplication>
#include <QThreadPool>

DictionaryImporter::DictionaryImporter(QObject* parent) : QObject(parent)
{}

void DictionaryImporter::setModel(AppModel* model)
{
    if (m_model == model)
        return;
    m_model = model;
    Q_EMIT modelChanged();
}

void DictionaryImporter::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void DictionaryImporter::startWithDialog()
{
    if (m_busy)
        return;
    const QString path = FileChooser::choose(DictionaryFileDialogs::importRequest());
    if (!path.isEmpty())
        start(path);
}

void DictionaryImporter::start(const QString& path)
{
    if (m_busy || !m_model)
        return;
    m_path = path;
    setBusy(true);
    runOnWorker();
}

void DictionaryImporter::runOnWorker()
{
    // done() compares the current dictionary with this one to detect a change during the import.
    m_snapshot = m_model->settings(); // shares the data: no copy of the dictionary here
    const QPointer<DictionaryImporter> self(this);
    QThreadPool::globalInstance()->start([self, path = m_path, settings = m_snapshot,
                                          limit = m_model->maximumSettingsSize()] {
        DictionaryTransfer::Import result = DictionaryTransfer::importFile(path, settings, limit);
        // Queued to the application object because the importer may be destroyed while the worker
        // runs; self is tested only in the queued call.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, result = std::move(result)] {
                if (self)
                    self->done(result);
            },
            Qt::QueuedConnection);
    });
}

void DictionaryImporter::done(const DictionaryTransfer::Import& result)
{
    if (!m_model) {
        setBusy(false);
        Q_EMIT finished(false, {});
        return;
    }
    // Merged into a dictionary the user has changed since: merge into the current one.
    if (result.ok && m_model->settings().dictionary != m_snapshot.dictionary) {
        // Busy stays set and finished() waits; storing the old merge would lose the user's
        // changes.
        runOnWorker();
        return;
    }
    if (result.ok && result.added > 0) {
        // Read afresh, so that other settings changed during the import are kept.
        AppSettings settings = m_model->settings();
        settings.dictionary = result.dictionary;
        m_model->setSettings(settings);
    }
    m_snapshot = AppSettings{};
    setBusy(false);
    Q_EMIT finished(result.ok, result.text);
}
