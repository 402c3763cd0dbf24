#pragma once

#include "DictionaryEntry.h"

#include <QObject>
#include <QPointer>

class AppModel;

// Reads and writes one dictionary entry of the model by its id. Reading falls back to the
// entry it was made from once that id is gone (or the model is); writing replaces the entry
// as a whole and saves at once, and does nothing once the id is gone.
class DictionaryEntryBinding : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString spoken READ spoken WRITE setSpoken NOTIFY changed)
    Q_PROPERTY(QString written READ written WRITE setWritten NOTIFY changed)
    Q_PROPERTY(QString category READ category WRITE setCategory NOTIFY changed)
public:
    DictionaryEntryBinding(AppModel* model, const DictionaryEntry& entry,
                           QObject* parent = nullptr);

    DictionaryEntry value() const;
    void setValue(const DictionaryEntry& entry);

    QString spoken() const { return value().spoken; }
    void setSpoken(const QString& spoken);
    QString written() const { return value().written; }
    void setWritten(const QString& written);
    QString category() const { return value().category; }
    void setCategory(const QString& category);

Q_SIGNALS:
    void changed();

private:
    QPointer<AppModel> m_model;
    DictionaryEntry m_fallback;
};
