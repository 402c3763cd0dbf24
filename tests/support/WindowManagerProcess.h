#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// A real EWMH window manager for the length of a test, so that focus, stacking and taskbar
// rules are enforced rather than passing trivially on a bare X server. It binds no keys.
class WindowManagerProcess {
public:
    // On the test session's display, or on `display` (":N") when given.
    bool start(const QString& display = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display);
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (openbox.isEmpty() || !m_dir.isValid())
            return false;
        const QString config = m_dir.filePath(QStringLiteral("rc.xml"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("<?xml version=\"1.0\"?>\n"
                   "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                   "  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>\n"
                   "  <placement><policy>Smart</policy></placement>\n"
                   "  <desktops><number>2</number></desktops>\n"
                   "  <keyboard></keyboard><mouse></mouse>\n"
                   "</openbox_config>\n");
        file.close();
        m_process.setProcessEnvironment(env);
        m_process.setProgram(openbox);
        m_process.setArguments({QStringLiteral("--config-file"), config});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return false;
        // Running once it owns the window-manager selection; give it a moment to take it.
        for (int i = 0; i < 50; ++i) {
            if (m_process.state() != QProcess::Running)
                return false;
            QProcess check;
            check.setProcessEnvironment(env);
            check.start(QStringLiteral("xprop"),
                        {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            check.waitForFinished(2000);
            if (check.readAllStandardOutput().contains("window id"))
                return true;
            QTest::qWait(100);
        }
        return false;
    }
    ~WindowManagerProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000))
                m_process.kill();
            m_process.waitForFinished(1000);
        }
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};
