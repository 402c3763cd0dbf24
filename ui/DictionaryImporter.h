#pragma once

#include "AppModel.h"
#include "DictionaryTransfer.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// Imports a CSV or TSV file into the model's dictionary on a worker thread: reading, parsing,
// merging and checking that the result can still be saved take seconds for large files. The
// dictionary changes only when the whole import is accepted; if the user changed it meanwhile,
// the import is merged again into the changed one.
class DictionaryImporter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppModel* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    explicit DictionaryImporter(QObject* parent = nullptr);

    AppModel* model() const { return m_model; }
    void setModel(AppModel* model);
    bool busy() const { return m_busy; }

    // Ignored while an import runs; finished() tells the outcome.
    Q_INVOKABLE void start(const QString& path);
    // The same through the desktop's file dialog; nothing happens when it is cancelled.
    Q_INVOKABLE void startWithDialog();

Q_SIGNALS:
    void modelChanged();
    void busyChanged();
    // `text` is the report of what was added and skipped, or why nothing was imported.
    void finished(bool ok, const QString& text);

private:
    void runOnWorker();
    void done(const DictionaryTransfer::Import& result);
    void setBusy(bool busy);

    QPointer<AppModel> m_model;
    QString m_path;
    AppSettings m_snapshot;
    bool m_busy = false;
};
