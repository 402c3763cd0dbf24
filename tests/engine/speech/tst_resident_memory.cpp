#include "ResidentMemory.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// Resident kilobytes of the mappings of `path` in this process, from /proc/self/smaps.
qint64 residentKilobytes(const QString& path)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    qint64 total = 0;
    bool inside = false;
    const QByteArray wanted = QFile::encodeName(path);
    static const QRegularExpression range(QStringLiteral("^[0-9a-f]+-[0-9a-f]+$"));
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QByteArray first = line.left(line.indexOf(' '));
        // A mapping starts with its address range ("7f…-7f… r--p … /path"), then its fields.
        if (range.match(QString::fromLatin1(first)).hasMatch())
            inside = line.endsWith(wanted);
        else if (inside && line.startsWith("Rss:"))
            total += line.mid(4).trimmed().split(' ').value(0).toLongLong();
    }
    return total;
}

} // namespace

class TestResidentMemory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readOnlyPagesOfANamedFileAreDropped_data()
    {
        QTest::addColumn<int>("megabytes");
        QTest::newRow("1 MB") << 1;
        QTest::newRow("8 MB") << 8;
        QTest::newRow("40 MB") << 40;
    }

    void readOnlyPagesOfANamedFileAreDropped()
    {
        QFETCH(int, megabytes);
        // Beside the test, on the disk the build is on: pages of a file in memory (tmpfs) have
        // nowhere to go.
        QTemporaryDir dir(QCoreApplication::applicationDirPath() +
                          QStringLiteral("/resident-XXXXXX"));
        QVERIFY(dir.isValid());
        struct statfs where {};
        QCOMPARE(statfs(QFile::encodeName(dir.path()).constData(), &where), 0);
        if (where.f_type == TMPFS_MAGIC)
            QSKIP("the build folder is in memory (tmpfs)");
        const QString path = dir.filePath(QStringLiteral("libstandin.so"));
        const qint64 size = qint64(megabytes) << 20;
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray block(1 << 20, 'x');
            for (int i = 0; i < megabytes; ++i)
                QCOMPARE(file.write(block), block.size());
            // On disk, as an installed library is: the system cannot drop pages not yet written.
            QVERIFY(file.flush());
            QCOMPARE(::fsync(file.handle()), 0);
        }
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        QVERIFY(fd >= 0);
        void* mapped = mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        QVERIFY(mapped != MAP_FAILED);
        const auto unmap = qScopeGuard([&] { munmap(mapped, size_t(size)); });
        // Every page touched, as code that ran once is.
        volatile char sum = 0;
        for (qint64 at = 0; at < size; at += 4096)
            sum = char(sum + static_cast<const char*>(mapped)[at]);
        Q_UNUSED(sum);
        const QString canonical = QFileInfo(path).canonicalFilePath();
        const qint64 before = residentKilobytes(canonical);
        QVERIFY2(before >= size / 1024 - 4, qPrintable(QString::number(before)));

        // Another library's name leaves it alone.
        QCOMPARE(ResidentMemory::dropLibraryPages({QStringLiteral("libother.so")}), 0);
        QVERIFY(residentKilobytes(canonical) >= before - 4);

        const qint64 advised = ResidentMemory::dropLibraryPages({QStringLiteral("libstandin.so")});
        if (advised == 0)
            QSKIP("this kernel does not take MADV_PAGEOUT");
        QCOMPARE(advised, size);
        const qint64 after = residentKilobytes(canonical);
        QVERIFY2(after < before / 4,
                 qPrintable(QStringLiteral("%1 kB of %2").arg(after).arg(before)));
        // The contents come back when read again.
        QCOMPARE(static_cast<const char*>(mapped)[size - 1], 'x');
    }

    void writableMappingsAreLeftAlone()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("libwritten.so"));
        const qint64 size = 4 << 20;
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(size));
        }
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        QVERIFY(fd >= 0);
        // A library's data: private and written, so only this process has it.
        auto* mapped = static_cast<char*>(
            mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0));
        ::close(fd);
        QVERIFY(mapped != MAP_FAILED);
        const auto unmap = qScopeGuard([&] { munmap(mapped, size_t(size)); });
        for (qint64 at = 0; at < size; at += 4096)
            mapped[at] = 'w';
        QCOMPARE(ResidentMemory::dropLibraryPages({QStringLiteral("libwritten.so")}), 0);
        QCOMPARE(mapped[0], 'w');
    }
};

QTEST_GUILESS_MAIN(TestResidentMemory)
#include "tst_resident_memory.moc"
