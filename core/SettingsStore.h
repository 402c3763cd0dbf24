#pragma once

#include "AppSettings.h"

#include <QByteArray>

class PreferencesStore;

// The settings as one JSON document under "settings.v1". Reading falls back member by member.
class SettingsStore {
public:
    static inline const QString key = QStringLiteral("settings.v1");

    explicit SettingsStore(PreferencesStore& defaults) : m_defaults(defaults) {}

    AppSettings load() const;
    // False when the document could not be written; the stored one is then left as it was.
    bool save(const AppSettings& settings);

    struct Decoded {
        AppSettings settings;
        bool clean = true; // false when anything had to be dropped or replaced
    };
    static std::optional<Decoded> decode(const QByteArray& bytes);
    static QByteArray encode(const AppSettings& settings);

private:
    PreferencesStore& m_defaults;
    // Once this store has written the document, it is known to read cleanly: the stored
    // copy need not be read back and checked before every later save.
    bool m_storedIsOurs = false;
};

// Shared by the settings and history documents.
namespace JsonCoding {
QString uuidText(const QUuid& id);
std::optional<QUuid> uuidFromText(const QString& text);
} // namespace JsonCoding
