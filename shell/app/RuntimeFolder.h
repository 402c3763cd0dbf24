#pragma once

#include <QString>
#include <QStringView>

// Where the running copy of this user keeps its lock and its socket: a folder nobody else can
// open, change or make first.
namespace RuntimeFolder {

// Names the socket, the lock beside it and the fallback folder.
inline constexpr QStringView applicationId = u"org.wordlark.Wordlark";

// A real folder (not a link) of this user, closed to everyone else.
bool isPrivate(const QString& path);

// $XDG_RUNTIME_DIR, or else fallbackDirectory() under /tmp with its name recorded in
// $XDG_CACHE_HOME/wordlark; empty when neither is safe to use.
QString defaultDirectory();
// A private folder under `base` whose random name is recorded in `recordFolder`, made by the
// first copy that needs it; every copy of the user finds the same one. Nobody else can make it
// first, as a fixed name could be. Empty when `recordFolder` is not private.
QString fallbackDirectory(const QString& recordFolder, const QString& base);

// The socket of the user's running copy; empty when there is no safe folder for it.
QString socketPath();

} // namespace RuntimeFolder
