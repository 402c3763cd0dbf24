/*
 * Reads a model folder from disk and judges it by content: file bytes, SHA-256 sums, and a
 * manifest naming the files. The hash helper serves both the snapshot and the manifest check.
 * Failures come back as values, either empty bytes or a text saying what differs, so a test can
 * compare or print them.
 */
#include "InstalledModelFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace TestSupport {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray sha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

QStringList snapshot(const QString& path)
{
    QStringList files;
    const QDir dir(path);
    // A subfolder cannot be opened as a file, so it appears as its name with an empty hash.
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        files << name + u' ' + QString::fromLatin1(sha256(dir.filePath(name)));
    return files;
}

QString problemWithModel(const QString& path)
{
    const QStringList expected{u"bpe.model"_s,    u"bpe.vocab"_s,   u"decoder.onnx"_s,
                               u"encoder.onnx"_s, u"joiner.onnx"_s, u"manifest.txt"_s,
                               u"tokens.txt"_s};
    QStringList entries = QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // The lists are compared position by position, and `expected` is in alphabetical order.
    entries.sort();
    if (entries != expected)
        return path + u" holds "_s + entries.join(u", "_s);
    QStringList listed;
    for (const QString& line : QString::fromUtf8(readAll(path + u"/manifest.txt"_s)).split(u'\n')) {
        if (line.isEmpty())
            continue;
        const QStringList fields = line.split(u' ');
        if (fields.size() != 3)
            return u"manifest line \""_s + line + u'"';
        const QString file = path + u'/' + fields[2];
        // The digest is compared as text with lowercase hex, so an uppercase one counts as
        // different.
        if (fields[0].toLatin1() != sha256(file) ||
            fields[1].toLongLong() != QFileInfo(file).size())
            return u"manifest differs for "_s + fields[2];
        listed << fields[2];
    }
    listed.sort();
    // The manifest does not list itself; a name listed twice also makes the lists differ.
    QStringList files = expected;
    files.removeOne(u"manifest.txt"_s);
    return listed == files ? QString() : u"the manifest lists "_s + listed.join(u", "_s);
}

bool hasPunctuation(const QString& path)
{
    return readAll(path + u"/tokens.txt"_s).contains("\n. ");
}

} // namespace TestSupport
