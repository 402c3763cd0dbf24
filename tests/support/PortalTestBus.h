#pragma once

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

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

// A fresh private bus for each test function, this process's connection to it and a stand-in
// portal (not yet started) on it: setUp() in init(), tearDown() in cleanup().
class PortalFixture {
public:
    // `script` is the stand-in; `name` names this process's connections to the bus.
    PortalFixture(const QString& script, const QString& name) : m_script(script), m_name(name) {}
    ~PortalFixture() { tearDown(); }

    bool setUp()
    {
        m_bus = std::make_unique<PrivateBus>();
        if (!m_bus->start())
            return false;
        m_connectionName = m_name + QStringLiteral("-%1").arg(++m_connections);
        if (!QDBusConnection::connectToBus(m_bus->address, m_connectionName).isConnected())
            return false;
        m_portal = std::make_unique<FakePortal>(m_bus->address, m_script);
        return true;
    }
    void tearDown()
    {
        m_portal.reset();
        if (!m_connectionName.isEmpty())
            QDBusConnection::disconnectFromBus(m_connectionName);
        m_connectionName.clear();
        m_bus.reset();
    }

    QDBusConnection bus() const { return QDBusConnection(m_connectionName); }
    FakePortal& portal() { return *m_portal; }
    // Another stand-in in place of the one before, as when the desktop's service restarted.
    FakePortal& replacePortal()
    {
        m_portal = std::make_unique<FakePortal>(m_bus->address, m_script);
        return *m_portal;
    }

    // The stand-in's test interface (org.wordlark.PortalTest on /test).
    std::unique_ptr<QDBusInterface> control() const
    {
        return std::make_unique<QDBusInterface>(QStringLiteral("org.wordlark.PortalTest"),
                                                QStringLiteral("/test"),
                                                QStringLiteral("org.wordlark.PortalTest"), bus());
    }
    // What a test-interface method answers as a list of strings, or the error's message.
    QStringList strings(const QString& method) const
    {
        const QDBusReply<QStringList> reply = control()->call(method);
        return reply.isValid() ? reply.value() : QStringList{reply.error().message()};
    }

private:
    QString m_script;
    QString m_name;
    std::unique_ptr<PrivateBus> m_bus;
    std::unique_ptr<FakePortal> m_portal;
    QString m_connectionName;
    int m_connections = 0;
};

} // namespace PortalTestBus
