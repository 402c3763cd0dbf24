#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>

// A real system-tray host (trayer, an XEmbed tray) for the length of a test.
class TrayHostProcess {
public:
    // True once the tray is available to this program.
    bool start()
    {
        const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
        if (trayer.isEmpty())
            return false;
        m_process.start(trayer, {QStringLiteral("--edge"), QStringLiteral("top"),
                                 QStringLiteral("--align"), QStringLiteral("right"),
                                 QStringLiteral("--widthtype"), QStringLiteral("request"),
                                 QStringLiteral("--height"), QStringLiteral("24")});
        if (!m_process.waitForStarted())
            return false;
        return QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000);
    }
    ~TrayHostProcess()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(1000);
        // Qt notices the tray going away through the X server; let it.
        // Best effort: a host that lingers changes nothing for the next test.
        (void)QTest::qWaitFor([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }, 3000);
    }

private:
    QProcess m_process;
};
