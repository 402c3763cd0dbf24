#pragma once

#include "AppSettings.h"

#include <QByteArray>
#include <QList>

class PreferencesStore;

// The settings as one JSON document under "settings.v1". Reading falls back member by member.
class SettingsStore {
public:
    static inline const QString key = QStringLiteral("settings.v1");

    explicit SettingsStore(PreferencesStore& defaults) : m_defaults(&defaults) {}

    AppSettings load();
    // False when the document could not be written; the stored one is then left as it was.
    // A stored document that could not be read, or not fully, is set aside before it is
    // replaced; if it cannot be, it is not replaced at all.
    bool save(const AppSettings& settings);
    // What went wrong in the last load() or save(), for the user (naming the file); empty
    // when it went well.
    QString problem() const { return m_problem; }
    // The largest document save() can write.
    qint64 maximumDocumentSize() const;

    struct Decoded {
        AppSettings settings;
        bool clean = true; // false when anything had to be dropped or replaced
    };
    static std::optional<Decoded> decode(const QByteArray& bytes);
    static QByteArray encode(const AppSettings& settings);

private:
    // encode(), reusing the text of every entry that is unchanged since the last call.
    QByteArray encodeReusing(const AppSettings& settings);

    PreferencesStore* m_defaults;
    // Once this store has written the document, it is known to read cleanly: the stored
    // copy need not be read back and checked before every later save.
    bool m_storedIsOurs = false;
    QString m_problem;
    // The dictionary as last encoded: an edit saves at every keystroke, and encoding thousands
    // of entries each time would cost far more than the edit. The text depends on nothing but
    // the entries' values, so it cannot go stale.
    struct EncodedEntries {
        DictionaryEntries entries;
        QByteArray json;       // their objects joined by ','
        QList<qsizetype> ends; // where each entry's object ends in json
    };
    EncodedEntries m_encoded;
};

// Shared by the settings and history documents.
namespace JsonCoding {
QString uuidText(const QUuid& id);
std::optional<QUuid> uuidFromText(const QString& text);
} // namespace JsonCoding

// Loading and replacing one stored document without losing what could not be read of it.
namespace StoredDocument {
// `what` names the document for the user ("설정"). Empty when the stored document is absent
// or readable.
QString loadProblem(const PreferencesStore& store, const QString& key, const QString& what);
// Writes `bytes` under `key`. Unless `storedIsOurs`, the stored document is first checked with
// `readsCleanly` and, if it does not, set aside; a document that can be neither read nor set
// aside is left as it is and nothing is written. Empty when written, else the problem.
QString save(PreferencesStore& store, const QString& key, const QByteArray& bytes,
             bool& storedIsOurs, bool (*readsCleanly)(const QByteArray&), const QString& what);
} // namespace StoredDocument
