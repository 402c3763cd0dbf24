/*
 * Runs the QML tests of the dictation view against C++ objects that they reach by name. For each
 * QML test file the test runner hands its new engine to the setup object, which adds the import
 * path and publishes its members as context properties. Those members live as long as the setup
 * object, so state left in them by one QML file is still there for the next.
 */
#include "UiTestSupport.h"

#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(WordlarkPlugin)

// A folder with a stand-in for the desktop's sound settings: started, it leaves a mark.
class SoundBin : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString path READ path CONSTANT)
public:
    SoundBin()
    {
        QFile program(m_dir.filePath(QStringLiteral("pavucontrol")));
        if (program.open(QIODevice::WriteOnly)) {
            // The script finds its own folder through $0, so the mark lands beside it whatever the
            // working directory is. opened() looks for that file.
            program.write("#!/bin/sh\ntouch \"$(dirname \"$0\")/opened\"\n");
            program.close();
            // Without the execute permission the file could not be started as a program.
            program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
    QString path() const { return m_dir.path(); }
    Q_INVOKABLE bool opened() const
    {
        return QFile::exists(m_dir.filePath(QStringLiteral("opened")));
    }

private:
    QTemporaryDir m_dir;
};

// Gives the QML tests a real application model and a driver for its phases.
class Setup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The engine does not take ownership of context objects; they stay members here.
        engine->rootContext()->setContextProperty(QStringLiteral("driver"), &m_driver);
        engine->rootContext()->setContextProperty(QStringLiteral("blockedStorage"), &m_storage);
        engine->rootContext()->setContextProperty(QStringLiteral("fonts"), &m_fonts);
        engine->rootContext()->setContextProperty(QStringLiteral("soundBin"), &m_soundBin);
    }

private:
    UiTestSupport::ModelDriver m_driver;
    UiTestSupport::BlockedStorage m_storage;
    UiTestSupport::FontDriver m_fonts;
    SoundBin m_soundBin;
};

QUICK_TEST_MAIN_WITH_SETUP(dictationview, Setup)

#include "tst_dictationview.moc"
