#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

// Windows of other programs (and one of the test's own) that a dictation is inserted into, each
// able to say what it holds; and the X tools the tests drive them with.
namespace InsertTargets {

// Runs a command while this test's own windows keep answering (the program may be asking
// this very process for its selection).
inline int runResponsive(const QString& program, const QStringList& arguments,
                         QString* output = nullptr, int timeoutMs = 10000)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted())
        return -1;
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        process.waitForFinished(10);
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

inline QString selection(const QString& name)
{
    QString text;
    runResponsive(QStringLiteral("xclip"),
                  {QStringLiteral("-o"), QStringLiteral("-selection"), name}, &text);
    return text;
}

inline bool xdotool(const QStringList& arguments)
{
    return runResponsive(QStringLiteral("xdotool"), arguments) == 0;
}

// The first window titled exactly `title`, once it is there. xdotool's search gives up when a
// window it looks at goes away meanwhile (programs that are starting make and drop windows), so
// it is asked again until the window is found.
inline QString windowNamed(const QString& title)
{
    QElapsedTimer clock;
    clock.start();
    do {
        QString id;
        runResponsive(QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"),
                       QLatin1Char('^') + title + QLatin1Char('$')},
                      &id);
        const QString first = id.split(u'\n', Qt::SkipEmptyParts).value(0);
        if (!first.isEmpty())
            return first;
        QTest::qWait(100);
    } while (clock.elapsed() < 10000);
    return {};
}

// A window that receives the dictation and tells what it holds.
class Target {
public:
    virtual ~Target() = default;
    virtual bool open() = 0;
    virtual QString windowId() = 0;
    // What the window holds now (for the terminal: the line entered).
    virtual QString text() = 0;
    bool focus()
    {
        const QString id = windowId();
        if (id.isEmpty())
            return false;
        // A window manager started a moment ago may not manage the window yet, and a busy
        // machine is slow to: ask again, each time for a while.
        QElapsedTimer clock;
        clock.start();
        do {
            if (runResponsive(QStringLiteral("xdotool"),
                              {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id},
                              nullptr, 3000) == 0)
                return true;
            QTest::qWait(200);
        } while (clock.elapsed() < 20000);
        return false;
    }
};

class QtTarget final : public Target {
public:
    bool open() override
    {
        m_edit.setWindowTitle(QStringLiteral("qt-target"));
        m_edit.resize(400, 40);
        m_edit.show();
        return QTest::qWaitForWindowExposed(&m_edit);
    }
    QString windowId() override { return QString::number(m_edit.winId()); }
    QString text() override { return m_edit.text(); }

private:
    QLineEdit m_edit;
};

class GtkTarget final : public Target {
public:
    // `inputMethod`: the GTK input method module to type through ("ibus"), or the default;
    // `keyDelayMs`: how long the program takes over each key, as a slow one does.
    explicit GtkTarget(const QString& inputMethod = QString(), int keyDelayMs = 0)
        : m_keyDelayMs(keyDelayMs)
    {
        if (!inputMethod.isEmpty()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("GTK_IM_MODULE"), inputMethod);
            m_process.setProcessEnvironment(env);
        }
    }
    bool open() override
    {
        // GTK's complaints about synthetic key events are noise here.
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral("-c"), QStringLiteral(R"(
import sys, time
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
delay = int(sys.argv[1]) / 1000.0
w = Gtk.Window(title="gtk-target")
e = Gtk.Entry()
w.add(e)
e.connect("changed", lambda e: print("TEXT:" + e.get_text().replace("\n", "\\n"), flush=True))
if delay:
    e.connect("key-press-event", lambda *a: time.sleep(delay) or False)
w.connect("destroy", Gtk.main_quit)
w.show_all()
print("ready", flush=True)
Gtk.main()
)"),
                         QString::number(m_keyDelayMs)});
        return m_process.waitForStarted() && m_process.waitForReadyRead(10000) &&
               m_process.readLine().trimmed() == "ready";
    }
    ~GtkTarget() override
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    QString windowId() override { return windowNamed(QStringLiteral("gtk-target")); }
    QString text() override
    {
        for (const QByteArray& line : m_process.readAllStandardOutput().split('\n')) {
            if (line.startsWith("TEXT:"))
                m_text = QString::fromUtf8(line.mid(5));
        }
        return m_text;
    }

private:
    QProcess m_process;
    QString m_text;
    int m_keyDelayMs = 0;
};

// The terminal holds a shell reading one line; the test presses Return, so what was inserted
// reaches the file exactly as the shell got it.
class XtermTarget final : public Target {
public:
    explicit XtermTarget(const QString& out) : m_out(out) {}
    bool open() override
    {
        m_process.start(QStringLiteral("xterm"),
                        {QStringLiteral("-u8"), QStringLiteral("-title"),
                         QStringLiteral("xterm-target"), QStringLiteral("-e"),
                         QStringLiteral("bash"), QStringLiteral("-c"),
                         QStringLiteral("IFS= read -r line; printf '%s' \"$line\" > '%1'; sleep 30")
                             .arg(m_out)});
        return m_process.waitForStarted();
    }
    ~XtermTarget() override
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    QString windowId() override { return windowNamed(QStringLiteral("xterm-target")); }
    QString text() override
    {
        if (!m_entered) {
            // Only once something arrived: Return on an empty line would end the read.
            m_entered = true;
            QTest::qWait(300);
            xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        }
        QFile file(m_out);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QString m_out;
    QProcess m_process;
    bool m_entered = false;
};

} // namespace InsertTargets
