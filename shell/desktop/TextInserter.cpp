#include "TextInserter.h"

#include "DesktopSession.h"
#include "portal/RemoteDesktopPortal.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QThreadPool>

namespace {

constexpr quint32 shiftKeysym = 0xffe1;  // Shift_L
constexpr quint32 insertKeysym = 0xff63; // Insert

QMimeData* mimeFrom(const DesktopInsertion::SelectionContents& contents)
{
    auto* mime = new QMimeData;
    for (const auto& [name, data] : contents.formats) {
        if (name == "UTF8_STRING")
            mime->setText(QString::fromUtf8(data));
        else if (name == "STRING" && !mime->hasText())
            mime->setText(QString::fromLatin1(data));
        else if (name.contains('/'))
            mime->setData(QString::fromLatin1(name), data);
    }
    return mime;
}

} // namespace

QString TextInserter::forPasting(const QString& text)
{
    QString pasted;
    pasted.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t code = c.unicode();
        const bool lineBreak = code == u'\n' || code == u'\r' || code == u'\v' || code == u'\f' ||
                               code == 0x85 || code == 0x2028 || code == 0x2029;
        if (lineBreak || code == u'\t') {
            // "\r\n" is one break.
            if (code == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            pasted += QLatin1Char(' ');
            continue;
        }
        // Escape sequences and the like: a terminal would act on them.
        if (c.category() == QChar::Other_Control)
            continue;
        pasted += c;
    }
    return pasted;
}

QString TextInserter::noTargetMessage()
{
    return QStringLiteral(
        "입력 중인 창을 찾지 못해 받아쓴 글을 넣지 못했습니다. 기록에서 복사할 수 "
        "있습니다.");
}

QString TextInserter::noKeyEventsMessage()
{
    return QStringLiteral("이 화면 서버는 키 입력을 받지 않아(XTEST 없음) 받아쓴 글을 넣지 "
                          "못했습니다. 기록에서 복사할 수 있습니다.");
}

QString TextInserter::noClipboardMessage()
{
    return QStringLiteral("클립보드를 쓸 수 없어 받아쓴 글을 넣지 못했습니다. 기록에서 복사할 수 "
                          "있습니다.");
}

QString TextInserter::desktopRefusesMessage()
{
    return QStringLiteral("이 데스크톱은 다른 프로그램에 글을 바로 넣는 것을 허용하지 않습니다. "
                          "클립보드에 넣었으니 Ctrl+V로 붙여 넣으세요.");
}

QString TextInserter::targetChangedMessage()
{
    return QStringLiteral("입력하던 창이 바뀌어서 받아쓴 글을 넣지 않았습니다. 기록에서 복사할 수 "
                          "있습니다.");
}

QString TextInserter::clipboardNotKeptMessage()
{
    return QStringLiteral(
        "클립보드에 든 내용을 잠시 보관해 둘 수 없어서(너무 크거나 그 프로그램이 "
        "답하지 않습니다) 덮어쓰지 않으려고 받아쓴 글을 넣지 않았습니다. 기록에서 "
        "복사할 수 있습니다.");
}

QString TextInserter::desktopAskedMessage()
{
    return QStringLiteral("데스크톱이 허락을 묻는 사이 입력하던 창이 바뀌었을 수 있어 받아쓴 글을 "
                          "넣지 않았습니다. 클립보드에 넣었으니 Ctrl+V로 붙여 넣으세요. 다음부터는 "
                          "바로 넣습니다.");
}

QString TextInserter::desktopFailedMessage(const QString& detail)
{
    QString message = QStringLiteral("데스크톱에 키 입력을 보내지 못했습니다");
    if (!detail.isEmpty())
        message += QStringLiteral(" (%1)").arg(detail);
    return message + QStringLiteral(". 클립보드에 넣었으니 Ctrl+V로 붙여 넣으세요.");
}

TextInserter::TextInserter()
{
    if (DesktopSession::current().isWayland())
        m_portal = std::make_unique<RemoteDesktopPortal>(QDBusConnection::sessionBus());
    m_restoreTimer.setSingleShot(true);
    QObject::connect(&m_restoreTimer, &QTimer::timeout, &m_context, [this] { restore(); });
    m_requests.onRequest = [this](const QByteArray&, quint32 requestor) {
        // The target is fetching our text: it is safe to give the old contents back soon. A
        // clipboard history fetches every new clipboard at once, long before a slow target
        // does: only the target's own requests count.
        if (m_awaitingRequests && m_requestsFrom &&
            DesktopInsertion::sameClient(requestor, *m_requestsFrom)) {
            m_awaitingRequests = false;
            m_restoreTimer.start(restoreGraceMs);
        }
    };
}

TextInserter::TextInserter(const QDBusConnection& portalBus) : TextInserter()
{
    m_portal = std::make_unique<RemoteDesktopPortal>(portalBus);
}

TextInserter::~TextInserter()
{
    m_requests.onRequest = nullptr;
    // The user's clipboard must not stay replaced by ours when the program quits first.
    if (m_saved)
        restore();
}

void TextInserter::finish(Done& done, const std::optional<QString>& failure)
{
    if (const Done call = std::exchange(done, nullptr))
        call(failure);
}

void TextInserter::insert(const QString& text, bool keepOnClipboard, Done done)
{
    Pending pending{text, forPasting(text), keepOnClipboard, std::move(done), std::nullopt};
    ++m_generation;
    // One of our own windows has the keyboard (the user clicked into the panel): the result is
    // already in front of them.
    if (QGuiApplication::focusWindow()) {
        if (keepOnClipboard)
            putOnClipboardOnly(text);
        finish(pending.done, std::nullopt);
        return;
    }
    if (!m_portal) {
        const std::optional<DesktopInsertion::Target> target = DesktopInsertion::focusedWindow();
        if (!target || target->ours) {
            if (keepOnClipboard)
                putOnClipboardOnly(text);
            finish(pending.done, target ? std::nullopt : std::optional(noTargetMessage()));
            return;
        }
        pending.target = target->window;
    }
    snapshotThenPaste(std::move(pending));
}

void TextInserter::snapshotThenPaste(Pending pending)
{
    // An earlier insert still waits to give the user's contents back: those are still what to
    // restore, not our earlier text.
    if (m_saved) {
        m_restoreTimer.stop();
        m_awaitingRequests = false;
        Saved saved = *m_saved;
        paste(std::move(pending), std::move(saved));
        return;
    }
    const quint64 generation = m_generation;
    const QPointer<QObject> context(&m_context);
    auto shared = std::make_shared<Pending>(std::move(pending));
    QThreadPool::globalInstance()->start([this, context, generation, shared] {
        Saved saved;
        const QList<DesktopInsertion::SelectionContents> both =
            DesktopInsertion::readSelections({"CLIPBOARD", "PRIMARY"}, snapshotBudget);
        saved.clipboard = both.at(0);
        saved.primary = both.at(1);

        QMetaObject::invokeMethod(
            context.get(),
            [this, context, generation, shared, saved = std::move(saved)]() mutable {
                if (!context)
                    return;
                if (generation != m_generation) {
                    // A newer result replaced this one before it went in.
                    finish(shared->done, std::nullopt);
                    return;
                }
                // What could not be copied would be lost for good once replaced. The clipboard
                // matters only when it is to come back; the primary selection always does.
                if ((!shared->keepOnClipboard && !saved.clipboard.complete) ||
                    !saved.primary.complete) {
                    if (shared->keepOnClipboard)
                        putOnClipboardOnly(shared->text);
                    finish(shared->done, clipboardNotKeptMessage());
                    return;
                }
                paste(std::move(*shared), std::move(saved));
            },
            Qt::QueuedConnection);
    });
}

void TextInserter::paste(Pending pending, Saved saved)
{
    m_saved = std::move(saved);
    m_restoreClipboard = !pending.keepOnClipboard;
    m_keepText = pending.keepOnClipboard ? std::optional(pending.text) : std::nullopt;
    m_requestsFrom = pending.target;
    putOnSelections(pending.pasted);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || !clipboard->ownsClipboard()) {
        m_saved.reset();
        finish(pending.done, noClipboardMessage());
        return;
    }
    if (m_portal)
        sendThroughPortal(std::move(pending));
    else
        waitForModifiersThenSend(std::move(pending), 0);
}

void TextInserter::waitForModifiersThenSend(Pending pending, int waited)
{
    // Ctrl+Alt still held from the shortcut would turn Shift+Insert into another key; the
    // user lets go in a moment, and whatever is still down after that is released for them.
    constexpr int pollMs = 10;
    if (waited < modifierWaitMs && DesktopInsertion::modifiersHeld()) {
        auto shared = std::make_shared<Pending>(std::move(pending));
        const quint64 generation = m_generation;
        QTimer::singleShot(pollMs, &m_context, [this, shared, waited, generation] {
            if (generation != m_generation) {
                finish(shared->done, std::nullopt);
                return;
            }
            waitForModifiersThenSend(std::move(*shared), waited + pollMs);
        });
        return;
    }
    // The snapshot and the modifiers took their time: the keys go nowhere but where the user
    // was typing when the result arrived.
    const std::optional<DesktopInsertion::Target> now = DesktopInsertion::focusedWindow();
    if (pending.target && (!now || now->window != *pending.target)) {
        restore();
        finish(pending.done, targetChangedMessage());
        return;
    }
    if (!DesktopInsertion::sendPasteKey()) {
        // Nothing will fetch the text: the user's contents come back at once.
        restore();
        finish(pending.done, noKeyEventsMessage());
        return;
    }
    expectRequests(pending);
    finish(pending.done, std::nullopt);
}

void TextInserter::sendThroughPortal(Pending pending)
{
    auto shared = std::make_shared<Pending>(std::move(pending));
    // The user pastes by hand: the result stays on the clipboard, as it is, and the primary
    // selection gets its contents back.
    const auto byHand = [this, shared](const std::optional<QString>& failure) {
        m_restoreClipboard = false;
        m_keepText = shared->text;
        restore();
        finish(shared->done, failure);
    };
    const auto failed = [this, byHand](RemoteDesktopPortal::Outcome outcome,
                                       const QString& detail) {
        std::optional<QString> failure;
        if (outcome == RemoteDesktopPortal::Outcome::Failed) {
            failure = desktopFailedMessage(detail);
        } else if (!m_toldDesktopRefuses) {
            m_toldDesktopRefuses = true;
            failure = desktopRefusesMessage();
        }
        byHand(failure);
    };
    // The session first: where the desktop asks the user, the answer takes the keyboard, and
    // which window has it afterwards cannot be known on Wayland.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    const quint64 generation = m_generation;
    m_portal->sendKeys({}, [this, shared, clock, generation, failed,
                            byHand](RemoteDesktopPortal::Outcome outcome, const QString& detail) {
        if (outcome != RemoteDesktopPortal::Outcome::Sent) {
            failed(outcome, detail);
            return;
        }
        if (clock->elapsed() > desktopAskedMs) {
            byHand(desktopAskedMessage());
            return;
        }
        if (generation != m_generation) {
            finish(shared->done, std::nullopt);
            return;
        }
        m_portal->sendKeys(
            {shiftKeysym, insertKeysym},
            [this, shared, failed](RemoteDesktopPortal::Outcome sent, const QString& why) {
                if (sent == RemoteDesktopPortal::Outcome::Sent) {
                    expectRequests(*shared);
                    finish(shared->done, std::nullopt);
                    return;
                }
                failed(sent, why);
            });
    });
}

void TextInserter::putOnSelections(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    auto* forClipboard = new QMimeData;
    forClipboard->setText(text);
    clipboard->setMimeData(forClipboard, QClipboard::Clipboard);
    m_ourClipboard = forClipboard;
    m_ourPrimary = nullptr;
    if (clipboard->supportsSelection()) {
        auto* forPrimary = new QMimeData;
        forPrimary->setText(text);
        clipboard->setMimeData(forPrimary, QClipboard::Selection);
        m_ourPrimary = forPrimary;
    }
}

void TextInserter::putOnClipboardOnly(const QString& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text, QClipboard::Clipboard);
}

void TextInserter::expectRequests(const Pending& pending)
{
    m_requestsFrom = pending.target;
    m_awaitingRequests = true;
    m_restoreTimer.start(restoreTimeoutMs);
}

void TextInserter::restore()
{
    m_restoreTimer.stop();
    m_awaitingRequests = false;
    if (!m_saved)
        return;
    const Saved saved = std::exchange(m_saved, std::nullopt).value();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    // Only a selection that still holds our text: the user may have copied something since.
    const auto giveBack = [clipboard](QClipboard::Mode mode, const QMimeData* ours, bool owned,
                                      const DesktopInsertion::SelectionContents& before) {
        if (!ours || !owned || clipboard->mimeData(mode) != ours)
            return;
        if (before.owned && !before.formats.isEmpty())
            clipboard->setMimeData(mimeFrom(before), mode);
        else
            clipboard->clear(mode);
    };
    if (m_restoreClipboard) {
        giveBack(QClipboard::Clipboard, m_ourClipboard, clipboard->ownsClipboard(),
                 saved.clipboard);
    } else if (const std::optional<QString> keep = std::exchange(m_keepText, std::nullopt);
               keep && m_ourClipboard && clipboard->ownsClipboard() &&
               clipboard->mimeData(QClipboard::Clipboard) == m_ourClipboard &&
               *keep != clipboard->text(QClipboard::Clipboard)) {
        // The result itself, line breaks and all, rather than the text that was pasted.
        clipboard->setText(*keep, QClipboard::Clipboard);
    }
    giveBack(QClipboard::Selection, m_ourPrimary, clipboard->ownsSelection(), saved.primary);
    m_ourClipboard = nullptr;
    m_ourPrimary = nullptr;
    m_keepText.reset();
}
