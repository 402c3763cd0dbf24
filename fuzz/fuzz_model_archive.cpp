#include "ModelArchive.h"
#include "ModelCatalog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {

// The model is expected to take about this much: whatever an archive holds, what is unpacked
// stays within a small multiple of it.
constexpr qint64 modelBytes = 100000;

const ModelCatalog::Entry& entry()
{
    static const ModelCatalog catalog =
        ModelCatalog::parse("ko-KR sherpa-onnx-streaming-zipformer-korean-2024-06-16.tar.bz2 "
                            "https://127.0.0.1/model.tar.bz2 - - live 100000 -\n",
                            QStringLiteral("fuzz catalog"));
    return *catalog.find(QStringLiteral("ko-KR"));
}

} // namespace

// Any archive (sparse maps, huge declared sizes, truncated streams, links, anything): the
// unpacker never crashes, writes nothing outside its folder, and never more than the model's
// size allows, holes included.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir work;
    if (!work.isValid())
        std::abort();
    const QString archive = work.filePath(QStringLiteral("input"));
    QFile file(archive);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();

    const QString staging = work.filePath(QStringLiteral("staging"));
    const std::atomic_bool cancelled = false;
    ModelArchive::unpack(archive, entry(), staging, cancelled);

    const QStringList top =
        QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& name : top) {
        if (name != QStringLiteral("input") && name != QStringLiteral("staging"))
            std::abort();
    }
    qint64 written = 0;
    QDirIterator files(staging, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo info(files.next());
        if (info.isSymLink() || info.isDir())
            std::abort(); // the unpacker makes plain files only
        written += info.size();
    }
    // Each preferred file within the model's size with its margin, a fallback within four
    // times that, for the five files and the vocabulary made from one of them.
    const qint64 bound = modelBytes + modelBytes / 4 + (1 << 20);
    if (written > 6 * 4 * bound)
        std::abort();
    return 0;
}
