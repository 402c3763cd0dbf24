// The real program on a GTK-based desktop takes the desktop's font size: Qt's GTK platform
// theme reads the font the user chose (here from GTK's own settings file, as on a desktop
// without a settings daemon) and the panel grows with it.
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using TestSupport::RunningProgram;

namespace {

// The size of the program's shown panel, "WxH"; empty while it is not shown.
QString panelSize()
{
    QString ids;
    TestSupport::run(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^Wordlark$"_s},
                     &ids);
    const QString id = ids.split(u'\n', Qt::SkipEmptyParts).value(0);
    if (id.isEmpty())
        return {};
    QString geometry;
    TestSupport::run(u"xdotool"_s, {u"getwindowgeometry"_s, id}, &geometry);
    static const QRegularExpression size(u"Geometry: (\\d+x\\d+)"_s);
    const QRegularExpressionMatch m = size.match(geometry);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

class TestDesktopFont : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void panelFollowsTheDesktopFont_data()
    {
        QTest::addColumn<QString>("font");
        QTest::addColumn<QString>("size");
        QTest::newRow("the usual 10 points") << u"Sans 10"_s << u"480x216"_s;
        QTest::newRow("smaller stays as drawn") << u"Sans 9"_s << u"480x216"_s;
        QTest::newRow("half as large again") << u"Sans 15"_s << u"720x324"_s;
    }
    void panelFollowsTheDesktopFont()
    {
        QFETCH(QString, font);
        QFETCH(QString, size);
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs the X server of scripts/test-session");
        QTemporaryDir home;
        QVERIFY(QDir().mkpath(home.filePath(u"config/gtk-3.0"_s)));
        QFile settings(home.filePath(u"config/gtk-3.0/settings.ini"_s));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write((u"[Settings]\ngtk-font-name = "_s + font + u"\n"_s).toUtf8());
        settings.close();

        QProcessEnvironment gnome;
        // A GNOME session: Qt picks its GTK platform theme by itself.
        gnome.insert(u"XDG_CURRENT_DESKTOP"_s, u"GNOME"_s);
        RunningProgram program(QStringLiteral(WORDLARK_EXECUTABLE), home.path(),
                               home.filePath(u"config"_s), home.filePath(u"data"_s),
                               {u"--show-panel"_s}, gnome);
        QVERIFY(program.started());
        QElapsedTimer timer;
        timer.start();
        QString shown;
        while (timer.elapsed() < 20000 && program.running()) {
            shown = panelSize();
            if (shown == size)
                break;
            QTest::qWait(100);
        }
        QVERIFY2(shown == size, qPrintable(u"panel "_s + shown + u"\n"_s + program.log()));
    }
};

QTEST_GUILESS_MAIN(TestDesktopFont)
#include "tst_desktopfont.moc"
