// The digest of a downloaded or chosen archive: only the pinned bytes pass; a file of another
// size is told apart without being read; a cancel stops it between blocks.
#include "ArchiveDigest.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

// Runs ArchiveDigest::compare over real files in a temporary folder, and ArchiveDigest::failure
// over made-up results. initTestCase builds one set of bytes and its SHA-256, which stand as the
// pinned archive for the tests after it. The comparison tests write a fresh file, pass that size
// and hash, and judge the outcome by the verdict, the error text and the progress calls. The
// metatype declared here lets a verdict be a column of the data tables.
Q_DECLARE_METATYPE(ArchiveDigest::Verdict)

namespace {

// Bytes that differ from block to block, over several of the digest's 1 MiB blocks.
QByteArray archiveBytes()
{
    QByteArray bytes;
    // Stops at the first number that reaches 3 * 1048576 + 12345 = 3158073 bytes, so the digest
    // meets three full blocks and a short fourth one. The growing multiples of 7919 make a
    // skipped, doubled or swapped block change the hash.
    for (int i = 0; bytes.size() < 3 * (1 << 20) + 12345; ++i)
        bytes += QByteArray::number(qint64(i) * 7919) + ' ';
    return bytes;
}

} // namespace

class ArchiveDigestTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QByteArray m_bytes;
    QByteArray m_sha256;
    // Numbers the files written, so that no row meets a path left by an earlier one.
    int m_round = 0;

    // An empty path means that the file could not be opened or was not written in full. QVERIFY
    // cannot be used here, since it returns without a value.
    QString write(const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(u"archive-%1.tar.bz2"_s.arg(++m_round));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_bytes = archiveBytes();
        m_sha256 = QCryptographicHash::hash(m_bytes, QCryptographicHash::Sha256).toHex();
    }

    void comparesWithThePinnedArchive_data()
    {
        QTest::addColumn<QByteArray>("onDisk");
        QTest::addColumn<ArchiveDigest::Verdict>("verdict");
        QTest::addColumn<bool>("read"); // hashed, not refused by its size alone

        // Equal to m_bytes, since archiveBytes gives the same bytes at each call; the matching row
        // depends on that.
        const QByteArray pinned = archiveBytes();
        QByteArray changed = pinned;
        // Flips the lowest bit of one byte and keeps the length, so only the hash can tell. The
        // byte lies near 1.5 MiB, inside the second block.
        changed[changed.size() / 2] = changed[changed.size() / 2] ^ 1;
        QByteArray lastByte = pinned;
        // This change falls in the short fourth block, so the tail after the last full MiB has to
        // count too.
        lastByte[lastByte.size() - 1] = lastByte[lastByte.size() - 1] ^ 0x40;
        QTest::newRow("the pinned archive") << pinned << ArchiveDigest::Verdict::Matches << true;
        QTest::newRow("one bit changed in the middle")
            << changed << ArchiveDigest::Verdict::Differs << true;
        QTest::newRow("the last byte changed")
            << lastByte << ArchiveDigest::Verdict::Differs << true;
        QTest::newRow("cut short by a byte")
            << pinned.left(pinned.size() - 1) << ArchiveDigest::Verdict::Differs << false;
        QTest::newRow("half of it")
            << pinned.left(pinned.size() / 2) << ArchiveDigest::Verdict::Differs << false;
        // The pinned bytes are all there, in order; only the length gives this file away.
        QTest::newRow("a byte too many")
            << pinned + 'x' << ArchiveDigest::Verdict::Differs << false;
        QTest::newRow("empty") << QByteArray() << ArchiveDigest::Verdict::Differs << false;
    }
    void comparesWithThePinnedArchive()
    {
        QFETCH(QByteArray, onDisk);
        QFETCH(ArchiveDigest::Verdict, verdict);
        QFETCH(bool, read);
        const QString path = write(onDisk);
        QVERIFY(!path.isEmpty());
        // Stays false, so the digest ends by itself.
        const std::atomic_bool cancelled = false;
        QList<std::pair<qint64, qint64>> progress;
        const auto result = ArchiveDigest::compare(
            path, m_bytes.size(), m_sha256, cancelled,
            [&](qint64 done, qint64 all) { progress << std::pair(done, all); });
        QCOMPARE(result.verdict, verdict);
        QVERIFY(result.error.isEmpty());
        // No progress call at all is the sign of a refusal by size; a changed file of the right
        // size still reports its blocks.
        QCOMPARE(!progress.isEmpty(), read);
        if (read) {
            // Each block once, in order, up to the whole archive.
            QCOMPARE(progress.size(), int((m_bytes.size() + (1 << 20) - 1) / (1 << 20)));
            for (int i = 1; i < progress.size(); ++i)
                QVERIFY(progress[i].first > progress[i - 1].first);
            QCOMPARE(progress.constLast().first, qint64(m_bytes.size()));
            QCOMPARE(progress.constLast().second, qint64(m_bytes.size()));
        }
        // The file is only read.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), onDisk);
    }

    void aFileThatCannotBeReadSaysWhy()
    {
        // The literal false becomes a temporary atomic flag that lives until the call returns.
        const auto missing = ArchiveDigest::compare(m_dir.filePath(u"absent.tar.bz2"_s),
                                                    m_bytes.size(), m_sha256, false);
        QCOMPARE(missing.verdict, ArchiveDigest::Verdict::Unreadable);
        QVERIFY(!missing.error.isEmpty());

        const QString locked = write(m_bytes);
        // Leaves only the owner's write permission. The file has the pinned size, so a wrong
        // length cannot explain the verdict.
        QVERIFY(QFile::setPermissions(locked, QFileDevice::WriteOwner));
        // Permissions do not stop a user such as root, for whom the rest would prove nothing.
        if (QFile(locked).open(QIODevice::ReadOnly))
            QSKIP("running as a user who reads any file");
        const auto unreadable = ArchiveDigest::compare(locked, m_bytes.size(), m_sha256, false);
        QCOMPARE(unreadable.verdict, ArchiveDigest::Verdict::Unreadable);
        QVERIFY(!unreadable.error.isEmpty());
    }

    // A cancel between blocks ends the digest without a verdict on the file.
    void stopsWhenCancelled_data()
    {
        QTest::addColumn<int>("afterBlocks");
        QTest::newRow("before the first block") << 0;
        QTest::newRow("after the first block") << 1;
        QTest::newRow("before the last block") << 3;
    }
    void stopsWhenCancelled()
    {
        QFETCH(int, afterBlocks);
        const QString path = write(m_bytes);
        // For 0 the flag is set before the call; the callback could not set it, since its count
        // starts at 1.
        std::atomic_bool cancelled = afterBlocks == 0;
        int blocks = 0;
        const auto result =
            ArchiveDigest::compare(path, m_bytes.size(), m_sha256, cancelled, [&](qint64, qint64) {
                // Sets the flag from inside the progress call, so compare has to look at it again
                // before the next block. With 3, three of the four blocks are hashed and the
                // verdict must still be Cancelled.
                if (++blocks == afterBlocks)
                    cancelled = true;
            });
        QCOMPARE(result.verdict, ArchiveDigest::Verdict::Cancelled);
        // A block hashed after the cancel would push the count past afterBlocks.
        QCOMPARE(blocks, afterBlocks);
    }

    // How each verdict is said: a file the user chose is named and nothing was installed; a
    // download is said to be deleted; a cancel has no words of its own.
    void saysWhatDiffers_data()
    {
        QTest::addColumn<ArchiveDigest::Verdict>("verdict");
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<QStringList>("said"); // empty: no failure; "": an empty text

        // The message shows the first 12 of the 64 hex digits of the entry's checksum.
        const QStringList pinned{u"model.tar.bz2 (1234 바이트, SHA-256 0123456789ab)와"_s};
        QTest::newRow("matches") << ArchiveDigest::Verdict::Matches << true << QStringList();
        QTest::newRow("cancelled")
            << ArchiveDigest::Verdict::Cancelled << false << QStringList{QString()};
        QTest::newRow("a chosen file differs")
            << ArchiveDigest::Verdict::Differs << true
            << pinned +
                   QStringList{u"/tmp/a.tar.bz2는 예상한"_s, u"아무것도 설치하지 않았습니다"_s};
        QTest::newRow("a download differs")
            << ArchiveDigest::Verdict::Differs << false
            << pinned + QStringList{u"내려받은 파일이 예상한"_s, u"받은 파일을 지웠고"_s};
        QTest::newRow("unreadable")
            << ArchiveDigest::Verdict::Unreadable << true
            << QStringList{u"파일 /tmp/a.tar.bz2를 읽을 수 없습니다 (denied)."_s};
    }
    void saysWhatDiffers()
    {
        QFETCH(ArchiveDigest::Verdict, verdict);
        QFETCH(bool, chosen);
        QFETCH(QStringList, said);
        ModelCatalog::Entry entry;
        entry.archive = u"model.tar.bz2"_s;
        entry.bytes = 1234;
        entry.sha256 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
        // The error text goes in with each verdict, though only the unreadable row looks for it in
        // the message.
        const auto failure =
            ArchiveDigest::failure({verdict, u"denied"_s}, u"/tmp/a.tar.bz2"_s, entry, chosen);
        // Comes before the lines that dereference failure, because QCOMPARE leaves the test on a
        // mismatch. For a match, said is empty and the loop below does nothing.
        QCOMPARE(failure.has_value(), !said.isEmpty());
        // Handled apart because any string contains the empty one: the loop would accept whatever
        // a cancel said.
        if (said == QStringList{QString()})
            QCOMPARE(*failure, QString());
        else
            for (const QString& part : said)
                QVERIFY2(failure->contains(part), qPrintable(*failure + u" / "_s + part));
    }
};

QTEST_GUILESS_MAIN(ArchiveDigestTest)
#include "tst_archive_digest.moc"
