/*
 * Looks the entry up by id in the model's current settings on every read, so an edit made
 * elsewhere shows at once. Each field setter reads the whole entry, changes one field and writes
 * it back through setValue(), leaving the other fields at their latest values.
 */
#include "DictionaryEntryBinding.h"

#include "AppModel.h"

DictionaryEntryBinding::DictionaryEntryBinding(AppModel* model, const DictionaryEntry& entry,
                                               QObject* parent)
    : QObject(parent), m_model(model), m_fallback(entry)
{
    if (model)
        connect(model, &AppModel::settingsChanged, this, &DictionaryEntryBinding::changed);
}

DictionaryEntry DictionaryEntryBinding::value() const
{
    if (m_model) {
        for (const DictionaryEntry& e : m_model->settings().dictionary)
            if (e.id == m_fallback.id)
                return e;
    }
    return m_fallback;
}

void DictionaryEntryBinding::setValue(const DictionaryEntry& entry)
{
    if (!m_model)
        return;
    AppSettings settings = m_model->settings();
    for (DictionaryEntry& e : settings.dictionary) {
        if (e.id == m_fallback.id) {
            // The lookup keeps using m_fallback.id, so `entry` must carry that same id or this
            // binding no longer finds it.
            e = entry;
            m_model->setSettings(settings);
            return;
        }
    }
}

void DictionaryEntryBinding::setSpoken(const QString& spoken)
{
    DictionaryEntry e = value();
    e.spoken = spoken;
    setValue(e);
}

void DictionaryEntryBinding::setWritten(const QString& written)
{
    DictionaryEntry e = value();
    e.written = written;
    setValue(e);
}

void DictionaryEntryBinding::setCategory(const QString& category)
{
    DictionaryEntry e = value();
    e.category = category;
    setValue(e);
}
