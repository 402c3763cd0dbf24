/*
 * Steers a real AppModel through its phases from a test, and measures whether texts fit their
 * items. ModelDriver builds the model on fakes and keeps plain pointers to them; a test's call
 * goes either to a fake's callback or to the model itself. FontDriver changes the application-wide
 * font and walks the item tree for texts that no longer fit. BlockedStorage puts a model on a
 * temporary folder instead, and its model() has to run before path(), block() or unblock().
 */
#include "UiTestSupport.h"

#include "FilePreferencesStore.h"
#include "HistoryStore.h"
#include "SettingsStore.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJSEngine>
#include <QQmlEngine>
#include <QQuickItem>
#include <QThread>

namespace UiTestSupport {

ModelDriver::ModelDriver(QObject* parent) : QObject(parent)
{
    reset();
}

// Members are destroyed in reverse order of declaration, so the model goes before the preferences
// its stores were built on.
ModelDriver::~ModelDriver() = default;

AppModel* ModelDriver::reset()
{
    // The old model may still be shown by a view that is being torn down.
    if (m_model)
        m_model.release()->deleteLater();
    m_preferences = std::make_unique<MemoryPreferences>();
    auto transcriber = std::make_unique<FakeTranscriber>();
    // Taken before the move below, which leaves the local unique_ptr empty. The model owns the
    // fake from then on.
    m_transcriber = transcriber.get();
    auto clipboard = std::make_unique<FakeClipboard>();
    m_clipboard = clipboard.get();
    auto hotkeys = std::make_unique<FakeHotkeys>();
    m_hotkeys = hotkeys.get();
    m_model = std::make_unique<AppModel>(SettingsStore(*m_preferences),
                                         HistoryStore(*m_preferences), std::move(hotkeys),
                                         std::move(transcriber), std::move(clipboard));
    // Handed to QML, which must not collect it.
    QJSEngine::setObjectOwnership(m_model.get(), QJSEngine::CppOwnership);
    Q_EMIT modelChanged();
    return m_model.get();
}

void ModelDriver::beginStarting()
{
    // toggle() also ends a listening session, as stop() uses it, so phases other than Idle are
    // left alone.
    if (m_model->phase() == AppModel::Phase::Idle)
        m_model->toggle();
}

void ModelDriver::grant()
{
    // The stored callback is emptied before it is called, so a second grant() without a new
    // question does nothing.
    if (auto pending = std::exchange(m_transcriber->pendingPermission, nullptr))
        pending(std::nullopt);
}

void ModelDriver::setStartFailure(int failure)
{
    m_transcriber->startFailure =
        failure < 0 ? std::nullopt : std::optional(TranscriberFailure(failure));
}

void ModelDriver::start()
{
    beginStarting();
    grant();
}

void ModelDriver::partial(const QString& text)
{
    // Sentences left from an earlier partialWithSettled() would otherwise still stand as settled
    // beside the new text.
    m_transcriber->settled.clear();
    if (m_transcriber->onPartial)
        m_transcriber->onPartial(text);
}

void ModelDriver::partialWithSettled(const QString& settled, const QString& live)
{
    m_transcriber->partial(settled, live);
}

void ModelDriver::level(double value)
{
    if (m_transcriber->onLevel)
        m_transcriber->onLevel(value);
}

void ModelDriver::stop()
{
    if (m_model->phase() == AppModel::Phase::Listening)
        m_model->toggle();
}

void ModelDriver::finish(const QString& text)
{
    if (m_transcriber->onFinish)
        m_transcriber->onFinish(text, std::nullopt);
}

void ModelDriver::setSecondPassNotice(const QString& text)
{
    m_transcriber->notice = text.isEmpty() ? std::nullopt : std::optional(text);
    if (m_transcriber->onSecondPassNotice)
        m_transcriber->onSecondPassNotice(m_transcriber->notice);
}

void ModelDriver::dictate(const QString& text)
{
    start();
    partial(text);
    stop();
    finish(text);
}

void ModelDriver::setShortcut(int keyCode, int modifiers)
{
    AppSettings s = m_model->settings();
    s.hotkey = Hotkey{quint16(keyCode), HotkeyModifiers(modifiers)};
    m_model->setSettings(s);
}

void ModelDriver::setMicrophone(const QString& source, const QString& description)
{
    AppSettings s = m_model->settings();
    s.microphone = {source, description};
    m_model->setSettings(s);
}

QString ModelDriver::microphoneSource() const
{
    return m_model->settings().microphone.source;
}

void ModelDriver::inputFallback(const QString& message)
{
    if (m_transcriber->onInputFallback)
        m_transcriber->onInputFallback(message);
}

void ModelDriver::setHotkeyRoute(int route, const QString& trigger, bool registered)
{
    // Route and trigger are set before the callbacks run, so a listener that looks them up finds
    // the new values.
    m_hotkeys->routeNow = HotkeyRegistering::Route(route);
    m_hotkeys->trigger = trigger;
    if (m_hotkeys->onRouteChanged)
        m_hotkeys->onRouteChanged();
    if (m_hotkeys->onRegisteredChanged)
        m_hotkeys->onRegisteredChanged(registered);
}

QString ModelDriver::systemClipboardText() const
{
    return QGuiApplication::clipboard()->text();
}

// Starts at 1 to pass over the program's name. For {"shots", "out", "--font-points", "15"} the
// folder is "out", ++i steps over "15" and the suffix is "-15pt". A size that is not a number
// reads as 0 and changes nothing.
ScreenshotArguments screenshotArguments(const QStringList& arguments)
{
    ScreenshotArguments result{QStringLiteral("screenshots"), QString()};
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--font-points") && i + 1 < arguments.size()) {
            const double points = arguments[++i].toDouble();
            if (points > 0) {
                QFont font = QGuiApplication::font();
                font.setPointSizeF(points);
                QGuiApplication::setFont(font);
                result.fontSuffix = QStringLiteral("-%1pt").arg(points);
            }
        } else {
            result.folder = arguments[i];
        }
    }
    return result;
}

FontDriver::~FontDriver()
{
    restore();
}

void FontDriver::setPointSize(double points)
{
    // Only the first call saves the font: from 10 points, setPointSize(15), setPointSize(20) and
    // then restore() end at 10 again.
    if (!m_original)
        m_original = QGuiApplication::font();
    QFont font = QGuiApplication::font();
    font.setPointSizeF(points);
    QGuiApplication::setFont(font);
}

void FontDriver::restore()
{
    if (m_original)
        QGuiApplication::setFont(*m_original);
    // Emptied so that a second restore() does nothing and the next setPointSize() saves the font
    // afresh.
    m_original.reset();
}

namespace {

// Positions and widths are fractional.
constexpr qreal slack = 0.5;

QString describe(const QQuickItem* text, const char* problem)
{
    const QString name =
        text->objectName().isEmpty() ? text->property("text").toString() : text->objectName();
    return QStringLiteral("\"%1\": %2").arg(name, QLatin1String(problem));
}

// Adds at most one line per text, as the checks are chained and the holder loop stops at its first
// hit. An invisible or fully transparent item ends the descent, because opacity() gives only an
// item's own value and its children would still look opaque.
void checkTexts(QQuickItem* item, QQuickItem* root, QStringList& found)
{
    if (!item->isVisible() || item->opacity() == 0)
        return;
    if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty()) {
        if (item->property("truncated").toBool())
            found << describe(item, "cut short");
        else if (item->property("contentWidth").toReal() > item->width() + slack)
            found << describe(item, "wider than its box");
        else {
            // The walk goes from the text's parent up to and including root. When root is the text
            // itself, the loop makes no pass.
            bool vertical = true;
            for (const QQuickItem* holder = item->parentItem();
                 holder && holder != root->parentItem(); holder = holder->parentItem()) {
                // A scrolling area's content runs on past it, downwards; its content item is as
                // large as the content, whatever is in view.
                if (holder->parentItem() && holder->parentItem()->inherits("QQuickFlickable"))
                    continue;
                const bool scrolls = holder->inherits("QQuickFlickable");
                // An item with neither width nor height merely positions its children and is no
                // box to reach out of.
                if (holder->width() <= 0 && holder->height() <= 0)
                    continue;
                // The text's box in the holder's coordinates. A text 120 wide at 10 in a holder
                // 100 wide has its right edge at 130, past 100.5, and is reported.
                const QRectF box =
                    item->mapRectToItem(holder, QRectF(0, 0, item->width(), item->height()));
                if (box.left() < -slack || box.right() > holder->width() + slack) {
                    found << describe(item, "reaches out of the side of what holds it") +
                                 QStringLiteral(" (%1 wide at %2 in a %3 %4 wide)")
                                     .arg(box.width())
                                     .arg(box.left())
                                     .arg(QString::fromLatin1(holder->metaObject()->className()))
                                     .arg(holder->width());
                    break;
                }
                if (vertical && !scrolls &&
                    (box.top() < -slack || box.bottom() > holder->height() + slack)) {
                    found << describe(item, "reaches out of the top or bottom of what holds it");
                    break;
                }
                // Above a scrolling area only the sides count: a text at y 900 in an area 300 high
                // is just scrolled out of view, so the page around it must not report it either.
                vertical = vertical && !scrolls;
            }
        }
    }
    // A field's text scrolls sideways, but its line must fit its height.
    if (item->inherits("QQuickTextInput") &&
        item->property("contentHeight").toReal() > item->height() + slack)
        found << describe(item, "taller than its field");
    for (QQuickItem* child : item->childItems())
        checkTexts(child, root, found);
}

} // namespace

QStringList FontDriver::clippedTexts(QQuickItem* root) const
{
    QStringList found;
    if (root)
        checkTexts(root, root, found);
    return found;
}

namespace {

// Where every visible item under `item` is and how large, as one text.
void describeGeometry(const QQuickItem* item, QString& out)
{
    // Opacity is not looked at, so a fade alone does not count as movement in
    // settledClippedTexts().
    if (!item->isVisible())
        return;
    out += QStringLiteral("%1,%2,%3,%4;")
               .arg(item->x())
               .arg(item->y())
               .arg(item->width())
               .arg(item->height());
    for (const QQuickItem* child : item->childItems())
        describeGeometry(child, out);
}

} // namespace

QStringList FontDriver::settledClippedTexts(QQuickItem* root) const
{
    if (!root)
        return {};
    // Settled: nothing moved over two looks a few frames apart (or, at worst, after a while).
    QString last;
    // A visible root takes at least two looks, since the first is compared with an empty text. 100
    // looks of 30 ms give up after roughly 3 seconds, and the texts are then checked as they
    // stand.
    for (int look = 0; look < 100; ++look) {
        // A few frames' worth of events, polishes and timers.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30) {
            // Layout and polish need this thread's events, so sleeping alone would show the same
            // geometry twice and look settled.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(2);
        }
        QString now;
        describeGeometry(root, now);
        if (now == last)
            break;
        last = now;
    }
    return clippedTexts(root);
}

QPalette darkPalette()
{
    QPalette p;
    const QColor window(0x2a, 0x2a, 0x2c), base(0x1e, 0x1e, 0x20), text(0xf2, 0xf2, 0xf2);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3c));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x4c));
    p.setColor(QPalette::Midlight, QColor(0x3a, 0x3a, 0x3c));
    p.setColor(QPalette::Mid, QColor(0x55, 0x55, 0x58));
    p.setColor(QPalette::Dark, QColor(0x20, 0x20, 0x22));
    p.setColor(QPalette::PlaceholderText, QColor(0x80, 0x80, 0x84));
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Highlight, QColor(0x5c, 0x5e, 0xed));
    p.setColor(QPalette::HighlightedText, Qt::white);
    // These have to follow the calls above, because setColor() without a group writes the Disabled
    // group too.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    return p;
}

BlockedStorage::BlockedStorage() = default;
BlockedStorage::~BlockedStorage() = default;

AppModel* BlockedStorage::model()
{
    // Deleted at once, before the preferences and the folder under it are replaced. A pointer
    // returned by an earlier call is invalid from here on.
    m_model.reset();
    m_dir = std::make_unique<QTemporaryDir>();
    m_preferences = std::make_unique<FilePreferencesStore>(m_dir->path());
    m_model = std::make_unique<AppModel>(
        SettingsStore(*m_preferences), HistoryStore(*m_preferences),
        std::make_unique<FakeHotkeys>(), std::make_unique<FakeTranscriber>(),
        std::make_unique<FakeClipboard>());
    // Kept here: QML would otherwise take a returned object without a parent as its own.
    QQmlEngine::setObjectOwnership(m_model.get(), QQmlEngine::CppOwnership);
    return m_model.get();
}

QString BlockedStorage::path() const
{
    return m_dir->filePath(SettingsStore::key);
}

void BlockedStorage::block()
{
    // mkdir() makes nothing when a file already stands at path(), so this has to come before the
    // settings are first written.
    QDir().mkdir(path());
}

void BlockedStorage::unblock()
{
    QDir().rmdir(path());
}

} // namespace UiTestSupport
