/*
 * Passes each switch in the settings views through to the application model's settings. Getters
 * read the model on every call and keep no copy. Setters take the whole settings value, change one
 * member and hand it back, without emitting settingsChanged themselves: views hear of a write
 * through the model's own signal, which setModel forwards. While no model is set, writes are
 * dropped and reads fall back to a fixed value.
 */
#include "SettingsAdapter.h"

#include "AppModel.h"
#include "ShortcutText.h"

SettingsAdapter::SettingsAdapter(QObject* parent) : QObject(parent)
{}

void SettingsAdapter::setModel(AppModel* model)
{
    if (m_model == model)
        return;
    // Without this, a replaced model that lives on would keep telling the views to read again.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (model)
        connect(model, &AppModel::settingsChanged, this, &SettingsAdapter::settingsChanged);
    Q_EMIT modelChanged();
    // The new model may hold other values, so bindings to the settings must read again too, not
    // just those to the model.
    Q_EMIT settingsChanged();
}

bool SettingsAdapter::autoCopy() const
{
    return m_model && m_model->settings().autoCopy;
}

void SettingsAdapter::setAutoCopy(bool on)
{
    if (!m_model)
        return;
    // Copied afresh for each write, so the other members keep their current values; an older copy
    // would undo changes made since.
    AppSettings s = m_model->settings();
    s.autoCopy = on;
    m_model->setSettings(s);
}

bool SettingsAdapter::compactPanel() const
{
    return m_model && m_model->settings().compactPanel;
}

void SettingsAdapter::setCompactPanel(bool on)
{
    if (!m_model)
        return;
    AppSettings s = m_model->settings();
    s.compactPanel = on;
    m_model->setSettings(s);
}

bool SettingsAdapter::insertAtCursor() const
{
    return m_model && m_model->settings().insertAtCursor;
}

void SettingsAdapter::setInsertAtCursor(bool on)
{
    if (!m_model)
        return;
    AppSettings s = m_model->settings();
    s.insertAtCursor = on;
    m_model->setSettings(s);
}

bool SettingsAdapter::holdToTalk() const
{
    return m_model && m_model->settings().holdToTalk;
}

void SettingsAdapter::setHoldToTalk(bool on)
{
    if (!m_model)
        return;
    AppSettings s = m_model->settings();
    s.holdToTalk = on;
    m_model->setSettings(s);
}

bool SettingsAdapter::releaseModelsWhenIdle() const
{
    // With no model this gives the default of AppSettings, where the other switches give false.
    return m_model ? m_model->settings().releaseModelsWhenIdle
                   : AppSettings().releaseModelsWhenIdle;
}

void SettingsAdapter::setReleaseModelsWhenIdle(bool on)
{
    if (!m_model)
        return;
    AppSettings s = m_model->settings();
    s.releaseModelsWhenIdle = on;
    m_model->setSettings(s);
}

bool SettingsAdapter::spokenPunctuation() const
{
    return m_model && m_model->settings().spokenPunctuation;
}

void SettingsAdapter::setSpokenPunctuation(bool on)
{
    if (!m_model)
        return;
    AppSettings s = m_model->settings();
    s.spokenPunctuation = on;
    m_model->setSettings(s);
}

bool SettingsAdapter::numbersAsDigits() const
{
    return m_model && m_model->settings().numbersAsDigits;
}

void SettingsAdapter::setNumbersAsDigits(bool on)
{
    if (!m_model)
        return;
    AppSettings s = m_model->settings();
    s.numbersAsDigits = on;
    m_model->setSettings(s);
}

QString SettingsAdapter::shortcutText() const
{
    return m_model ? ShortcutText::displayString(m_model->settings().hotkey) : QString();
}
