#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// The speech models the program can install, read from model-archives.txt: one model a line,
//   id archive url sha256 bytes [purpose disk-bytes files]
// "-" for sha256/bytes means not pinned, for disk-bytes unknown, for files the usual release
// layout. Lines with only the first five columns keep their older meaning (an id ending in
// "-offline" is the second pass).
class ModelCatalog {
public:
    enum class Purpose { Live, SecondPass };

    // One installed file and the archive members that may become it.
    struct FileRule {
        QString installedName;
        // In order of preference: a glob over a member's base name, optionally followed by
        // "!glob" that the name must not match ("decoder*.onnx!*.int8.onnx").
        QStringList patterns;
        // 0 for a member matching the first pattern, 1 for the second…, -1 for none.
        int rank(const QString& baseName) const;
    };

    struct Entry {
        QString id;
        QString archive; // the release archive's file name
        QUrl url;
        QByteArray sha256; // lowercase hex; empty when not pinned
        qint64 bytes = -1; // archive size; -1 when not pinned
        Purpose purpose = Purpose::Live;
        qint64 diskBytes = -1; // installed size, approximately; -1 when unknown
        QList<FileRule> files;

        bool isPinned() const { return !sha256.isEmpty() && bytes >= 0; }
        // The archive's name without its .tar.* suffix: the folder inside a release archive.
        QString folderName() const;
        // Every file of the installed model but the manifest (bpe.vocab is made from bpe.model).
        QStringList installedFiles() const;
    };

    // $WORDLARK_MODEL_CATALOG, else the installed share/wordlark/model-archives.txt beside the
    // program, else the source tree's data/model-archives.txt.
    static QString defaultPath();
    // Reads a catalog; a file that cannot be read or a malformed line leaves it empty with
    // error() naming the file and line.
    static ModelCatalog load(const QString& path = defaultPath());
    static ModelCatalog parse(const QByteArray& text, const QString& source);
    // The files of a model whose line says "-": the release layout, int8 encoder and joiner,
    // the plain decoder.
    static QList<FileRule> defaultFiles();

    bool isValid() const { return m_error.isEmpty(); }
    // The user's description of what is wrong (Korean), empty when valid.
    QString error() const { return m_error; }
    QString path() const { return m_path; }
    const QList<Entry>& entries() const { return m_entries; }
    QStringList ids() const;
    const Entry* find(const QString& id) const;
    const Entry* findByArchive(const QString& fileName) const;
    const Entry* findByFolder(const QString& folderName) const;

private:
    QString m_path;
    QString m_error;
    QList<Entry> m_entries;
};
