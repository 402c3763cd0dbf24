// What a screen reader finds in the real program's panel and settings window: the program runs
// on the test session's X server with Qt's accessibility bridge on, and its tree is read over
// AT-SPI (the accessibility bus the session bus starts) by atspi_tree.py, as Orca would see it.
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// One object of the tree: role, name and states as AT-SPI spells them, and its window.
struct Node {
    QString window;
    QString role;
    QString name;
    QStringList states;
};

struct Expected {
    const char* window;
    const char* role;
    const char* name;
    // The name only starts with this (followed by ". " and a notice that depends on the
    // installed models).
    bool prefix = false;
};

const QString panel = QStringLiteral("Wordlark");
const QString settings = QStringLiteral("Wordlark 설정");

// What must be there, by window; the panel is idle, without a model and without history.
const Expected expected[] = {
    {"Wordlark", "status bar", "받아쓰기", true},
    {"Wordlark", "push button", "보관한 받아쓰기"},
    {"Wordlark", "push button", "설정"},
    {"Wordlark", "push button", "작게 보기"},
    {"Wordlark", "push button", "숨기기"},
    {"Wordlark", "push button", "크게 보기"},
    {"Wordlark", "text", "받아쓴 글"},
    {"Wordlark", "list", "보관한 받아쓰기"},
    {"Wordlark", "push button", "말하기"},
    {"Wordlark", "push button", "복사"},
    {"Wordlark 설정", "heading", "받아쓰기"},
    {"Wordlark 설정", "push button", "단축키: F5"},
    {"Wordlark 설정", "check box", "끝나면 바로 클립보드에 복사"},
    {"Wordlark 설정", "check box", "받아쓴 글을 입력 중인 곳에 바로 넣기"},
    {"Wordlark 설정", "check box", "단축키를 누르고 있는 동안만 듣기"},
    {"Wordlark 설정", "check box", "로그인할 때 자동으로 시작"},
    {"Wordlark 설정", "heading", "음성 인식 모델"},
    {"Wordlark 설정", "push button", "파일에서 설치…"},
    {"Wordlark 설정", "heading", "단어 사전"},
    {"Wordlark 설정", "text", "단어 검색"},
    {"Wordlark 설정", "text", "말하는 표현"},
    {"Wordlark 설정", "text", "바꿔 쓸 글자"},
    {"Wordlark 설정", "text", "분류"},
    {"Wordlark 설정", "push button", "추가"},
    {"Wordlark 설정", "list", "등록한 단어"},
    {"Wordlark 설정", "push button", "가져오기…"},
    {"Wordlark 설정", "push button", "내보내기…"},
};

bool matches(const Node& node, const Expected& e)
{
    const QString name = QString::fromUtf8(e.name);
    return node.window == QString::fromUtf8(e.window) && node.role == QLatin1String(e.role) &&
           (node.name == name || (e.prefix && node.name.startsWith(name + u". "_s)));
}

// The program's tree: every object under a "frame" belongs to that window.
QList<Node> parseTree(const QString& dump)
{
    QList<Node> nodes;
    QString window;
    for (const QString& line : dump.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() < 3)
            continue;
        if (fields.at(0) == u"frame"_s)
            window = fields.at(1);
        nodes.append(
            {window, fields.at(0), fields.at(1), fields.at(2).split(u',', Qt::SkipEmptyParts)});
    }
    return nodes;
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_home;
    QProcessEnvironment m_env;
    QProcess m_program;
    QList<Node> m_nodes;
    QString m_lastError;

    // The tree as the accessibility bus gives it now (or, with `more`, what atspi_tree.py was
    // asked to do); empty when it could not be read.
    QString dumpTree(const QStringList& more = {})
    {
        QProcess reader;
        reader.start(u"/usr/bin/python3"_s, QStringList{QStringLiteral(ATSPI_TREE_SCRIPT),
                                                        u"wordlark"_s, u"--wait"_s, u"10"_s} +
                                                more);
        if (!reader.waitForFinished(60000)) {
            reader.kill();
            reader.waitForFinished();
            m_lastError = u"atspi_tree.py did not finish"_s;
            return {};
        }
        m_lastError = QString::fromUtf8(reader.readAllStandardError());
        if (reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0)
            return {};
        return QString::fromUtf8(reader.readAllStandardOutput());
    }

    // Reads the tree until every expected object of `window` is in it (windows fill in after
    // they are mapped), or the time is up; keeps the last reading.
    bool waitForWindow(const QString& window)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000 && m_program.state() == QProcess::Running) {
            m_nodes = parseTree(dumpTree());
            bool complete = true;
            for (const Expected& e : expected) {
                if (QString::fromUtf8(e.window) != window)
                    continue;
                if (std::none_of(m_nodes.cbegin(), m_nodes.cend(),
                                 [&](const Node& n) { return matches(n, e); }))
                    complete = false;
            }
            if (complete)
                return true;
            QTest::qWait(300);
        }
        return false;
    }

    // Activates an object as a screen reader user would; false when it is not there.
    bool press(const QString& role, const QString& name)
    {
        dumpTree({u"--press"_s, role, name});
        return m_lastError.isEmpty();
    }

    // The first object of `window` with this role and name, read again until `ready` holds
    // for it or the time is up.
    std::optional<Node> waitForNode(const QString& window, const QString& role, const QString& name,
                                    const std::function<bool(const Node&)>& ready)
    {
        QElapsedTimer clock;
        clock.start();
        std::optional<Node> found;
        do {
            m_nodes = parseTree(dumpTree());
            found.reset();
            for (const Node& n : std::as_const(m_nodes))
                if (n.window == window && n.role == role && n.name == name) {
                    found = n;
                    break;
                }
            if (found && ready(*found))
                return found;
            QTest::qWait(100);
        } while (clock.elapsed() < 10000);
        return found;
    }

    // The object that has the keyboard as a screen reader follows it: "role|name", empty when
    // none has.
    QString focusedObject()
    {
        const QStringList fields = dumpTree({u"--focused"_s}).trimmed().split(u'\t');
        return fields.size() < 2 ? QString() : fields.at(0) + u'|' + fields.at(1);
    }

    // A key typed into the window that has the keyboard, and what has it then.
    QString pressKey(const QString& key)
    {
        QProcess::execute(u"xdotool"_s, {u"key"_s, key});
        QElapsedTimer clock;
        clock.start();
        QString now;
        // The bridge tells of the new focus a moment after the key.
        do {
            QTest::qWait(100);
            now = focusedObject();
        } while (now.isEmpty() && clock.elapsed() < 3000);
        return now;
    }

    // A switch's setting as the program saved it; nothing while no file holds it.
    std::optional<bool> storedSetting(const QString& key) const
    {
        const QRegularExpression stored(u"\""_s + key + u"\"\\s*:\\s*(true|false)"_s);
        QDirIterator files(m_home.filePath(u"config"_s), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QRegularExpressionMatch m = stored.match(QString::fromUtf8(file.readAll()));
            if (m.hasMatch())
                return m.captured(1) == u"true"_s;
        }
        return std::nullopt;
    }

    // The last tree read, written to the log (a failure message would cut it short); only on a
    // failure, as QVERIFY2 would build its message every time.
    QString treeText() const
    {
        for (const Node& n : m_nodes)
            qInfo().noquote() << n.window << "|" << n.role << "|" << n.name << "|"
                              << n.states.join(u',');
        return u"the tree read last is logged above. "_s + m_lastError;
    }

private Q_SLOTS:
    // The program as a user starts it to see the panel, then asks it for the settings window
    // (the running copy opens it), so the tree holds both windows.
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") ||
            qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs the X server and session bus of scripts/test-session");
        QVERIFY(m_home.isValid());
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(u"HOME"_s, m_home.path());
        m_env.insert(u"XDG_CONFIG_HOME"_s, m_home.filePath(u"config"_s));
        m_env.insert(u"XDG_DATA_HOME"_s, m_home.filePath(u"data"_s));
        QVERIFY(QDir().mkpath(m_home.filePath(u"runtime"_s)));
        QFile::setPermissions(m_home.filePath(u"runtime"_s), QFileDevice::ReadOwner |
                                                                 QFileDevice::WriteOwner |
                                                                 QFileDevice::ExeOwner);
        m_env.insert(u"XDG_RUNTIME_DIR"_s, m_home.filePath(u"runtime"_s));
        // Qt 6.4 puts its tree on the bus only when a screen reader is said to be running, or
        // when told to.
        m_env.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
        // A Korean desktop: the kinds of controls are named in Korean too.
        m_env.insert(u"LANG"_s, u"ko_KR.UTF-8"_s);

        m_program.setProcessEnvironment(m_env);
        m_program.setProcessChannelMode(QProcess::MergedChannels);
        m_program.start(QStringLiteral(WORDLARK_EXECUTABLE), {u"--show-panel"_s});
        QVERIFY(m_program.waitForStarted());
        if (!waitForWindow(panel))
            QFAIL(qPrintable(treeText()));

        QProcess second;
        second.setProcessEnvironment(m_env);
        second.start(QStringLiteral(WORDLARK_EXECUTABLE), {u"--show-settings"_s});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);
        if (!waitForWindow(settings))
            QFAIL(qPrintable(treeText()));
    }

    void cleanupTestCase()
    {
        if (m_program.state() == QProcess::NotRunning)
            return;
        m_program.terminate();
        if (!m_program.waitForFinished(10000))
            m_program.kill();
    }

    void namedControls_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(std::size(expected)); ++i)
            QTest::addRow("%s: %s %s", expected[i].window, expected[i].role, expected[i].name) << i;
    }

    // Every control a user works with is there under its Korean name, in its window.
    void namedControls()
    {
        QFETCH(int, row);
        const Expected& e = expected[row];
        if (std::none_of(m_nodes.cbegin(), m_nodes.cend(),
                         [&](const Node& n) { return matches(n, e); }))
            QFAIL(qPrintable(treeText()));
    }

    void nothingUnnamed_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("panel") << panel;
        QTest::newRow("settings") << settings;
    }

    // No button, switch, field or picture that a screen reader could only call "button".
    void nothingUnnamed()
    {
        QFETCH(QString, window);
        const QStringList namedRoles{u"push button"_s,  u"toggle button"_s, u"check box"_s,
                                     u"radio button"_s, u"image"_s,         u"text"_s};
        int seen = 0;
        QStringList unnamed;
        for (const Node& n : std::as_const(m_nodes)) {
            if (n.window != window || !namedRoles.contains(n.role))
                continue;
            ++seen;
            if (n.name.trimmed().isEmpty())
                unnamed << n.role;
        }
        if (seen < 5 || !unnamed.isEmpty())
            QFAIL(qPrintable(u"unnamed: "_s + unnamed.join(u", "_s) + u"; "_s + treeText()));
    }

    void switchState_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("key");
        QTest::newRow("insert at cursor")
            << u"받아쓴 글을 입력 중인 곳에 바로 넣기"_s << u"insertAtCursor"_s;
        QTest::newRow("hold to talk") << u"단축키를 누르고 있는 동안만 듣기"_s << u"holdToTalk"_s;
        QTest::newRow("spoken punctuation") << u"말로 문장 부호 넣기"_s << u"spokenPunctuation"_s;
        QTest::newRow("numbers as digits") << u"숫자는 아라비아 숫자로"_s << u"numbersAsDigits"_s;
        QTest::newRow("release the models when idle")
            << u"쓰지 않을 때 음성 인식 모델을 메모리에서 내리기"_s << u"releaseModelsWhenIdle"_s;
    }

    // A switch says whether it is on, and toggling it by its name turns the setting itself on
    // and off again, as a click does (not only the switch on screen).
    void switchState()
    {
        QFETCH(QString, title);
        QFETCH(QString, key);
        const std::function<bool(const Node&)> checked = [](const Node& n) {
            return n.states.contains(u"checked"_s);
        };
        const std::function<bool(const Node&)> unchecked = [&](const Node& n) {
            return !checked(n);
        };
        const std::optional<Node> before =
            waitForNode(settings, u"check box"_s, title, [](const Node&) { return true; });
        if (!before)
            QFAIL(qPrintable(treeText()));
        QVERIFY2(before->states.contains(u"showing"_s), qPrintable(before->states.join(u',')));
        const bool wasOn = checked(*before);

        QVERIFY2(press(u"check box"_s, title), qPrintable(m_lastError));
        std::optional<Node> after =
            waitForNode(settings, u"check box"_s, title, wasOn ? unchecked : checked);
        QVERIFY(after);
        QCOMPARE(checked(*after), !wasOn);
        QTRY_VERIFY_WITH_TIMEOUT(storedSetting(key) == !wasOn, 5000);

        QVERIFY2(press(u"check box"_s, title), qPrintable(m_lastError));
        after = waitForNode(settings, u"check box"_s, title, wasOn ? checked : unchecked);
        QVERIFY(after);
        QCOMPARE(checked(*after), wasOn);
        QTRY_VERIFY_WITH_TIMEOUT(storedSetting(key) == wasOn, 5000);
    }

    // The shortcut recorder says it waits for a key while it records (its hint showing next to
    // it), and the shortcut it holds once it is given back.
    void recorderSaysWhatItWaitsFor()
    {
        const QString holding = u"단축키: F5"_s;
        const QString waiting = u"단축키: 새 키를 누르세요"_s;
        const QString hint = u"Esc를 누르면 취소됩니다"_s;
        const auto showing = [](const Node& n) { return n.states.contains(u"showing"_s); };

        QVERIFY2(press(u"push button"_s, holding), qPrintable(m_lastError));
        std::optional<Node> recorder = waitForNode(settings, u"push button"_s, waiting, showing);
        if (!recorder || !showing(*recorder))
            QFAIL(qPrintable(treeText()));
        const std::optional<Node> shownHint = waitForNode(settings, u"label"_s, hint, showing);
        if (!shownHint || !showing(*shownHint))
            QFAIL(qPrintable(treeText()));

        // Pressed again it stops and keeps the shortcut it had.
        QVERIFY2(press(u"push button"_s, waiting), qPrintable(m_lastError));
        recorder = waitForNode(settings, u"push button"_s, holding, showing);
        if (!recorder || !showing(*recorder))
            QFAIL(qPrintable(treeText()));
    }

    void spokenRoles_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("button") << u"push button"_s << u"복사"_s << u"누름 단추"_s;
        QTest::newRow("switch") << u"check box"_s << u"끝나면 바로 클립보드에 복사"_s
                                << u"체크 상자"_s;
        QTest::newRow("status") << u"status bar"_s << u"받아쓰기"_s << u"상태 표시줄"_s;
    }

    // What a screen reader calls each kind of control comes from the program, in the desktop's
    // language: Korean words, not "push button" in the middle of Korean speech.
    void spokenRoles()
    {
        QFETCH(QString, role);
        QFETCH(QString, name);
        QFETCH(QString, spoken);
        m_nodes = parseTree(dumpTree());
        // The status element's name carries the notice of the moment.
        for (const Node& n : std::as_const(m_nodes))
            if (n.role == role && n.name.startsWith(name)) {
                name = n.name;
                break;
            }
        const QString said = dumpTree({u"--spoken-role"_s, role, name}).trimmed();
        QVERIFY2(!said.isEmpty(), qPrintable(m_lastError));
        QCOMPARE(said, spoken);
    }

    // The panel's status is a single element, whatever its layout shows, and its buttons work
    // by name: "작게 보기" brings the compact layout, "크게 보기" the full one back.
    void oneStatusElementInEitherLayout()
    {
        const auto showing = [](const Node& n) { return n.states.contains(u"showing"_s); };
        const auto statuses = [this] {
            return std::count_if(m_nodes.cbegin(), m_nodes.cend(), [](const Node& n) {
                return n.window == panel && n.role == u"status bar"_s;
            });
        };
        m_nodes = parseTree(dumpTree());
        QCOMPARE(statuses(), 1);

        QVERIFY2(press(u"push button"_s, u"작게 보기"_s), qPrintable(m_lastError));
        const std::optional<Node> full =
            waitForNode(panel, u"push button"_s, u"크게 보기"_s, showing);
        if (!full || !showing(*full))
            QFAIL(qPrintable(treeText()));
        QCOMPARE(statuses(), 1);

        QVERIFY2(press(u"push button"_s, u"크게 보기"_s), qPrintable(m_lastError));
        const std::optional<Node> compact =
            waitForNode(panel, u"push button"_s, u"작게 보기"_s, showing);
        if (!compact || !showing(*compact))
            QFAIL(qPrintable(treeText()));
        QCOMPARE(statuses(), 1);
    }

    // With the keyboard alone: Tab takes the screen reader through the settings window's
    // controls in reading order and comes round again, Shift+Tab goes back, Space toggles the
    // switch it is on.
    void keyboardOrderAsTheScreenReaderFollowsIt()
    {
        const QStringList order = {
            u"push button|단축키: F5"_s,
            u"push button|마이크: 시스템 기본값"_s,
            u"check box|끝나면 바로 클립보드에 복사"_s,
            u"check box|받아쓴 글을 입력 중인 곳에 바로 넣기"_s,
            u"check box|단축키를 누르고 있는 동안만 듣기"_s,
            u"check box|로그인할 때 자동으로 시작"_s,
            // No model is installed: each offers its download (the model is the description).
            u"push button|내려받기"_s,
            u"push button|내려받기"_s,
            u"push button|파일에서 설치…"_s,
            u"text|단어 검색"_s,
            u"text|말하는 표현"_s,
            u"text|바꿔 쓸 글자"_s,
            u"text|분류"_s,
            // Exporting an empty dictionary is not offered.
            u"push button|가져오기…"_s,
        };
        QStringList visited;
        QString now = focusedObject();
        while (now != order.first() && visited.size() < 40) {
            now = pressKey(u"Tab"_s);
            visited << now;
        }
        QVERIFY2(now == order.first(), qPrintable(visited.join(u", "_s)));

        QStringList round{now};
        while (round.size() < 40) {
            now = pressKey(u"Tab"_s);
            if (now == order.first())
                break;
            round << now;
        }
        // Controls that are not in the table may sit between them; the table's own come in
        // its order.
        QStringList inOrder;
        for (const QString& control : std::as_const(round))
            if (order.contains(control))
                inOrder << control;
        QVERIFY2(inOrder == order, qPrintable(round.join(u", "_s)));
        QCOMPARE(pressKey(u"shift+Tab"_s), round.constLast());
        QCOMPARE(pressKey(u"Tab"_s), order.first());

        // Space on the first switch, heard as checked or unchecked.
        const QString autoCopy = u"끝나면 바로 클립보드에 복사"_s;
        QCOMPARE(pressKey(u"Tab"_s), u"push button|마이크: 시스템 기본값"_s);
        QCOMPARE(pressKey(u"Tab"_s), u"check box|"_s + autoCopy);
        const auto checked = [](const Node& n) { return n.states.contains(u"checked"_s); };
        const std::optional<Node> before =
            waitForNode(settings, u"check box"_s, autoCopy, [](const Node&) { return true; });
        QVERIFY(before);
        pressKey(u"space"_s);
        const std::optional<Node> after =
            waitForNode(settings, u"check box"_s, autoCopy,
                        [&](const Node& n) { return checked(n) != checked(*before); });
        QVERIFY(after);
        QCOMPARE(checked(*after), !checked(*before));
        QTRY_VERIFY_WITH_TIMEOUT(storedSetting(u"autoCopy"_s) == checked(*after), 5000);
    }
};

QTEST_GUILESS_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
