/*
 * Gives memory back by two independent routes: the allocator's own trim, and page-out advice for
 * library mappings found in /proc/self/maps.
 */
#include "ResidentMemory.h"

#include <QFile>
#include <QFileInfo>

#include <sys/mman.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Linux 5.4 and later; older headers lack the name, older kernels refuse it with EINVAL.
#ifndef MADV_PAGEOUT
#define MADV_PAGEOUT 21
#endif

namespace ResidentMemory {

void trimHeap()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

qint64 dropLibraryPages(const QStringList& fileNames)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return 0;
    qint64 advised = 0;
    // "start-end perms offset dev inode path", one mapping per line.
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Fewer than six fields means a mapping without a path; writable ones hold the library's
        // changed data and are left alone.
        if (fields.size() < 6 || fields.at(1).contains('w'))
            continue;
        const QString name = QFileInfo(QString::fromUtf8(fields.at(5))).fileName();
        if (!fileNames.contains(name))
            continue;
        // Both ends are hexadecimal and the end is exclusive: 7f0000001000-7f0000003000 is 0x2000,
        // or 8192 bytes.
        const QList<QByteArray> range = fields.at(0).split('-');
        bool startOk = false, endOk = false;
        const quintptr start = range.value(0).toULongLong(&startOk, 16);
        const quintptr end = range.value(1).toULongLong(&endOk, 16);
        if (!startOk || !endOk || end <= start)
            continue;
        // A refused mapping adds nothing, so the total counts accepted advice, not pages actually
        // dropped.
        if (madvise(reinterpret_cast<void*>(start), end - start, MADV_PAGEOUT) == 0)
            advised += qint64(end - start);
    }
    return advised;
}

} // namespace ResidentMemory
