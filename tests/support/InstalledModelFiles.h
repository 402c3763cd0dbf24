#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The files of an installed model, as the installer tests look at them.
namespace TestSupport {

// A file's bytes; empty when it cannot be read.
QByteArray readAll(const QString& path);
// A file's SHA-256 in hex; empty when it cannot be read.
QByteArray sha256(const QString& path);
// Every file of the folder with its SHA-256, to see that nothing changed.
QStringList snapshot(const QString& path);
// An installed model: exactly the files Wordlark uses and a manifest that matches them; empty
// when it is, otherwise what is wrong.
QString problemWithModel(const QString& path);
// Which model a folder holds: the offline model's tokens include punctuation.
bool hasPunctuation(const QString& path);

} // namespace TestSupport
