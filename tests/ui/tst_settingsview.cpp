/*
 * Hosts the Qt Quick tests named settingsview: once the engine exists, it gets three C++ test
 * drivers as context properties, through which the QML cases reach the application side.
 */
#include "UiTestSupport.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(WordlarkPlugin)

// The settings view's logic on a real application model.
class Setup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    // Quick Test calls this slot by its name. The context takes no ownership, so the drivers stay
    // members.
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->rootContext()->setContextProperty(QStringLiteral("driver"), &m_driver);
        engine->rootContext()->setContextProperty(QStringLiteral("blockedStorage"), &m_storage);
        engine->rootContext()->setContextProperty(QStringLiteral("fonts"), &m_fonts);
    }

private:
    UiTestSupport::ModelDriver m_driver;
    UiTestSupport::BlockedStorage m_storage;
    UiTestSupport::FontDriver m_fonts;
};

QUICK_TEST_MAIN_WITH_SETUP(settingsview, Setup)

#include "tst_settingsview.moc"
