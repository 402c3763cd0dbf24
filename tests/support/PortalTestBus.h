#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Tests of the desktop's portals: a session bus of their own and a stand-in portal on it. The
// bus has only a listen address and no service files, so nothing starts by itself (on the test
// session's bus the real portal would, once it is installed).
namespace PortalTestBus {

constexpr int answerTimeout = 5000;

class PrivateBus {
public:
    ~PrivateBus()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.kill();
            m_daemon.waitForFinished();
        }
    }

    bool start()
    {
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(
            QStringLiteral(
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                "<auth>EXTERNAL</auth><policy context=\"default\">"
                "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                .arg(m_dir.path())
                .toUtf8());
        file.close();
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted() || !m_daemon.waitForReadyRead(answerTimeout))
            return false;
        address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        return !address.isEmpty();
    }

    QString address;

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
};

// A stand-in portal script on the bus at `address`; each script documents its modes and the
// test interface it offers.
class FakePortal {
public:
    FakePortal(const QString& address, const QString& script) : m_address(address), m_script(script)
    {}
    ~FakePortal() { stop(); }

    bool start(const QString& mode)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Debian's own interpreter, which has the D-Bus and GLib modules.
        m_process.start(QStringLiteral("/usr/bin/python3"), {m_script, mode});
        return m_process.waitForStarted() && m_process.waitForReadyRead(answerTimeout) &&
               m_process.readLine().trimmed() == "ready";
    }

    // Ends it as a crash or a desktop restart would: its bus names go with it.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished();
    }

private:
    QString m_address;
    QString m_script;
    QProcess m_process;
};

} // namespace PortalTestBus
