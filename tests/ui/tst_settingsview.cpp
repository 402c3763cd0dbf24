#include "FilePreferencesStore.h"
#include "UiTestSupport.h"

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(WordlarkPlugin)

// A model whose settings cannot be written between block() and unblock(): a folder stands where
// the file goes.
class BlockedStorage : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE AppModel* model()
    {
        m_model.reset();
        m_dir = std::make_unique<QTemporaryDir>();
        m_preferences = std::make_unique<FilePreferencesStore>(m_dir->path());
        m_model =
            std::make_unique<AppModel>(SettingsStore(*m_preferences), HistoryStore(*m_preferences),
                                       std::make_unique<UiTestSupport::NoHotkeys>(),
                                       std::make_unique<UiTestSupport::ScriptedTranscriber>(),
                                       std::make_unique<UiTestSupport::RecordingClipboard>());
        // Kept here: QML would otherwise take a returned object without a parent as its own.
        QQmlEngine::setObjectOwnership(m_model.get(), QQmlEngine::CppOwnership);
        return m_model.get();
    }
    Q_INVOKABLE QString path() const { return m_dir->filePath(SettingsStore::key); }
    Q_INVOKABLE void block() { QDir().mkdir(path()); }
    Q_INVOKABLE void unblock() { QDir().rmdir(path()); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FilePreferencesStore> m_preferences;
    std::unique_ptr<AppModel> m_model;
};

// The settings view's logic on a real application model.
class Setup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->rootContext()->setContextProperty(QStringLiteral("driver"), &m_driver);
        engine->rootContext()->setContextProperty(QStringLiteral("blockedStorage"), &m_storage);
    }

private:
    UiTestSupport::ModelDriver m_driver;
    BlockedStorage m_storage;
};

QUICK_TEST_MAIN_WITH_SETUP(settingsview, Setup)

#include "tst_settingsview.moc"
