// The catalog of installable models: the shipped file, older five-column lines, the choice of
// archive members, and a clear message for each malformed line.
#include "ModelCatalog.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

// Covers load(), which reads a catalog from a path, and parse(), which takes the bytes and a name
// to use in messages. Either way a failure is reported through isValid() and error() on the
// returned catalog, so the tests look at those before they touch an entry.
class ModelCatalogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsTheShippedCatalog()
    {
        const ModelCatalog catalog = ModelCatalog::load(QStringLiteral(SHIPPED_CATALOG));
        QVERIFY2(catalog.isValid(), qPrintable(catalog.error()));
        QCOMPARE(catalog.ids(), (QStringList{u"ko-KR"_s, u"ko-KR-offline"_s}));
        // The lookups return pointers to entries, or null for an unknown name. Both are checked
        // before the first use, since a failed check leaves the test at once.
        const auto* live = catalog.find(u"ko-KR"_s);
        const auto* second = catalog.find(u"ko-KR-offline"_s);
        QVERIFY(live && second);
        QCOMPARE(live->purpose, ModelCatalog::Purpose::Live);
        QCOMPARE(second->purpose, ModelCatalog::Purpose::SecondPass);
        for (const auto* entry : {live, second}) {
            QCOMPARE(entry->url.scheme(), u"https"_s);
            // The address must end in the archive name, so the two columns cannot drift apart when
            // one of them is edited.
            QVERIFY(entry->url.path().endsWith(entry->archive));
            QVERIFY(entry->diskBytes > 0);
            // Six files are installed although the entry has only five rules for archive members:
            // bpe.vocab has no rule of its own.
            QCOMPARE(entry->installedFiles(),
                     (QStringList{u"encoder.onnx"_s, u"decoder.onnx"_s, u"joiner.onnx"_s,
                                  u"tokens.txt"_s, u"bpe.model"_s, u"bpe.vocab"_s}));
        }
        // Both release archives are pinned to their published size and SHA-256, so that what is
        // downloaded is what was published.
        QCOMPARE(live->sha256,
                 QByteArray("e346a5882a409650472be17326237e24df7bf409db6b4a8a52e1a61422bf2500"));
        QCOMPARE(live->bytes, 418218652);
        QCOMPARE(second->sha256,
                 QByteArray("24bd409318f389cd2de0e295eb1acf91f4e8dfcc0d650490dd2a01f5b50d2c77"));
        QCOMPARE(second->bytes, 329740690);
        // Their installed size, from the published sizes of the files each keeps.
        QVERIFY(live->diskBytes >= 126968852 + 2844692 + 2581421 + 60246);
        QVERIFY(second->diskBytes >= 70784728 + 11309084 + 2581421 + 60246);
        // The sums above are 132455211 and 84735479 bytes. With these upper bounds the stated size
        // may exceed the kept files by a few megabytes but not by the size of the variants that
        // are left out.
        QVERIFY(live->diskBytes < 140000000 && second->diskBytes < 90000000);
        QCOMPARE(live->folderName(), u"sherpa-onnx-streaming-zipformer-korean-2024-06-16"_s);
        // Compares pointers: the lookup must lead to the very entry found by id, not just to an
        // equal one.
        QCOMPARE(catalog.findByFolder(u"sherpa-onnx-zipformer-korean-2024-06-24"_s), second);
        QCOMPARE(catalog.findByArchive(live->archive), live);
        QCOMPARE(catalog.findByFolder(u"something else"_s), nullptr);
    }

    // Which member each installed file comes from, given the members of a release archive:
    // int8 encoder and joiner, the plain decoder.
    void picksTheMembersOfARelease_data()
    {
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<QStringList>("chosen"); // per installed file, in catalog order

        // Has both variants of each network and a file no rule wants. The int8 decoder is listed
        // before the plain one, so taking the first match would give the wrong member.
        QTest::newRow("offline release")
            << QStringList{u"decoder-epoch-99-avg-1.int8.onnx"_s,
                           u"decoder-epoch-99-avg-1.onnx"_s,
                           u"encoder-epoch-99-avg-1.onnx"_s,
                           u"encoder-epoch-99-avg-1.int8.onnx"_s,
                           u"joiner-epoch-99-avg-1.onnx"_s,
                           u"joiner-epoch-99-avg-1.int8.onnx"_s,
                           u"tokens.txt"_s,
                           u"bpe.model"_s,
                           u"README.md"_s}
            << QStringList{u"encoder-epoch-99-avg-1.int8.onnx"_s, u"decoder-epoch-99-avg-1.onnx"_s,
                           u"joiner-epoch-99-avg-1.int8.onnx"_s, u"tokens.txt"_s, u"bpe.model"_s};
        QTest::newRow("only plain files")
            << QStringList{u"encoder.onnx"_s, u"decoder.onnx"_s, u"joiner.onnx"_s, u"tokens.txt"_s,
                           u"bpe.model"_s}
            << QStringList{u"encoder.onnx"_s, u"decoder.onnx"_s, u"joiner.onnx"_s, u"tokens.txt"_s,
                           u"bpe.model"_s};
        // The int8 decoder is accepted when there is no plain one. The archive has no bpe.model,
        // and the empty string at the end stands for that rule finding nothing.
        QTest::newRow("only an int8 decoder")
            << QStringList{u"encoder.int8.onnx"_s, u"decoder.int8.onnx"_s, u"joiner.int8.onnx"_s,
                           u"tokens.txt"_s}
            << QStringList{u"encoder.int8.onnx"_s, u"decoder.int8.onnx"_s, u"joiner.int8.onnx"_s,
                           u"tokens.txt"_s, QString()};
    }
    void picksTheMembersOfARelease()
    {
        QFETCH(QStringList, members);
        QFETCH(QStringList, chosen);
        const ModelCatalog catalog = ModelCatalog::load(QStringLiteral(SHIPPED_CATALOG));
        QVERIFY2(catalog.isValid(), qPrintable(catalog.error()));
        // Both shipped entries have to choose the same members, so each row is checked against
        // both.
        for (const auto& entry : catalog.entries()) {
            QStringList picked;
            for (const auto& rule : entry.files) {
                QString best;
                // Minus one means that nothing has matched yet, and rank() uses the same value for
                // a name that does not match. Among matches the lower rank is preferred, and on a
                // tie the member listed first stays.
                int bestRank = -1;
                for (const QString& member : members) {
                    const int rank = rule.rank(member);
                    if (rank >= 0 && (bestRank < 0 || rank < bestRank)) {
                        best = member;
                        bestRank = rank;
                    }
                }
                // Added even when empty, so that each position keeps belonging to the same rule in
                // the comparison.
                picked << best;
            }
            QCOMPARE(picked, chosen);
        }
    }

    // A line of the older catalog (five columns) keeps its meaning.
    void readsFiveColumnLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<ModelCatalog::Purpose>("purpose");
        QTest::addColumn<bool>("pinned");

        // The checksum is given in upper case and expected in lower case below, so it can be
        // compared with a computed one whatever the spelling in the catalog.
        QTest::newRow("streaming, pinned")
            << QByteArray("ko-KR tone.tar.bz2 https://127.0.0.1/tone.tar.bz2 " +
                          QByteArray(64, 'A') + " 1815")
            << ModelCatalog::Purpose::Live << true;
        // A dash in both places means no checksum and no size. Without a purpose column the
        // purpose has to come from elsewhere, and in this line only the id mentions offline.
        QTest::newRow("offline, unpinned")
            << QByteArray("ko-KR-offline a.tar.bz2 https://example.org/a.tar.bz2 - -")
            << ModelCatalog::Purpose::SecondPass << false;
    }
    void readsFiveColumnLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(ModelCatalog::Purpose, purpose);
        QFETCH(bool, pinned);
        // The comment and the blank line must be skipped, which the single entry below confirms.
        const ModelCatalog catalog = ModelCatalog::parse("# comment\n\n" + line + '\n', u"t"_s);
        QVERIFY2(catalog.isValid(), qPrintable(catalog.error()));
        QCOMPARE(catalog.entries().size(), 1);
        const auto& entry = catalog.entries().constFirst();
        QCOMPARE(entry.purpose, purpose);
        QCOMPARE(entry.isPinned(), pinned);
        if (pinned)
            QCOMPARE(entry.sha256, QByteArray(64, 'a'));
        // Five columns have no place for the installed size, and -1 stands for unknown.
        QCOMPARE(entry.diskBytes, -1);
        // A line without a file column falls back to the default rules.
        QCOMPARE(entry.files.size(), ModelCatalog::defaultFiles().size());
    }

    // Each malformed line is refused with the file and line named, and no model is listed.
    void refusesMalformedLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("complaint");

        // Both fragments end in a space, so a row can append further columns directly. Together
        // they form the five leading columns of a correct line, and each row then spoils one
        // thing.
        const QByteArray start = "ko-KR a.tar.bz2 https://example.org/a.tar.bz2 ";
        const QByteArray pin = QByteArray(64, 'b') + " 100 ";
        QTest::newRow("too few columns")
            << QByteArray("ko-KR a.tar.bz2 https://x.org/a") << u"칸이 3개"_s;
        QTest::newRow("too many columns") << start + pin + "live 1 - extra" << u"칸이 9개"_s;
        // Dropping the first six characters removes the original id and its space, and the
        // path-like id takes their place.
        QTest::newRow("id with a slash") << "../ko " + start.mid(6) + pin << u"id"_s;
        QTest::newRow("archive with a slash")
            << QByteArray("ko-KR x/a.tar.bz2 https://example.org/a.tar.bz2 - -")
            << u"압축 파일 이름"_s;
        QTest::newRow("ftp address")
            << QByteArray("ko-KR a.tar.bz2 ftp://example.org/a.tar.bz2 - -") << u"주소"_s;
        QTest::newRow("short checksum") << start + "abc 100" << u"SHA-256"_s;
        QTest::newRow("size not a number") << start + QByteArray(64, 'b') + " many" << u"크기"_s;
        // Checksum and size go together: a line gives both or neither.
        QTest::newRow("checksum without size") << start + QByteArray(64, 'b') + " -" << u"둘 다"_s;
        QTest::newRow("unknown purpose") << start + pin + "offline" << u"용도"_s;
        QTest::newRow("disk size not a number") << start + pin + "live big" << u"설치 크기"_s;
        // A file entry needs an equals sign with patterns after it; a bare name is refused.
        QTest::newRow("file without patterns")
            << start + pin + "live 1 tokens.txt" << u"파일 항목"_s;
        QTest::newRow("pattern with a path")
            << start + pin + "live 1 tokens.txt=a/tokens.txt" << u"경로"_s;
        QTest::newRow("file twice")
            << start + pin + "live 1 tokens.txt=tokens.txt,tokens.txt=t.txt" << u"두 번"_s;
    }
    void refusesMalformedLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, complaint);
        const QByteArray good = "ko-KR-offline b.tar.bz2 https://example.org/b.tar.bz2 - -\n";
        const ModelCatalog catalog =
            ModelCatalog::parse("# models\n" + good + line + '\n', u"/x/list.txt"_s);
        QVERIFY(!catalog.isValid());
        QVERIFY(catalog.entries().isEmpty());
        QVERIFY2(catalog.error().contains(u"/x/list.txt"_s), qPrintable(catalog.error()));
        QVERIFY2(catalog.error().contains(u"3번째 줄"_s), qPrintable(catalog.error()));
        QVERIFY2(catalog.error().contains(complaint), qPrintable(catalog.error()));
    }

    void refusesADuplicateIdAndAnEmptyCatalog()
    {
        const QByteArray line = "ko-KR a.tar.bz2 https://example.org/a.tar.bz2 - -\n";
        // The first line is fine by itself; the repeated id is reported at the second.
        ModelCatalog catalog = ModelCatalog::parse(line + line, u"c"_s);
        QVERIFY(catalog.error().contains(u"2번째 줄"_s));
        // Text with nothing but comments is an error as well, not a valid catalog without models.
        catalog = ModelCatalog::parse("# nothing\n", u"c"_s);
        QVERIFY(!catalog.isValid());
        QVERIFY(catalog.error().contains(u"하나도 없습니다"_s));
        catalog = ModelCatalog::load(u"/nonexistent/models.txt"_s);
        QVERIFY(!catalog.isValid());
        QVERIFY(catalog.error().contains(u"/nonexistent/models.txt"_s));
    }

    void explicitFilesAndGlobExclusions_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("rank");

        // Alternatives are separated by a bar and tried in order, and the rank is the position of
        // the first that matches. An exclamation mark excludes names: the int8 decoder fits the
        // first glob but is excluded there, so it falls through to the second with rank 1.
        QTest::newRow("plain wanted") << u"decoder*.onnx!*.int8.onnx|decoder*.onnx"_s
                                      << u"decoder-epoch-99-avg-1.onnx"_s << 0;
        QTest::newRow("int8 only second") << u"decoder*.onnx!*.int8.onnx|decoder*.onnx"_s
                                          << u"decoder-epoch-99-avg-1.int8.onnx"_s << 1;
        QTest::newRow("no match") << u"encoder*.onnx"_s << u"joiner.onnx"_s << -1;
        QTest::newRow("exact name") << u"tokens.txt"_s << u"tokens.txt"_s << 0;
        // A pattern has to cover the whole name, otherwise a file that merely ends the same way
        // could be installed in its place.
        QTest::newRow("no partial match") << u"tokens.txt"_s << u"my-tokens.txt"_s << -1;
    }
    void explicitFilesAndGlobExclusions()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, name);
        QFETCH(int, rank);
        // Eight columns: the purpose is explicit, the installed size is left open with a dash, and
        // the last one holds the file rule under test.
        const ModelCatalog catalog = ModelCatalog::parse(
            "m a.tar.gz https://example.org/a.tar.gz - - live - f.onnx=" + pattern.toUtf8(),
            u"c"_s);
        QVERIFY2(catalog.isValid(), qPrintable(catalog.error()));
        const auto& entry = catalog.entries().constFirst();
        // The folder name is the archive name without its ending.
        QCOMPARE(entry.folderName(), u"a"_s);
        // An explicit file column replaces the default set entirely, so nothing else is listed.
        QCOMPARE(entry.installedFiles(), QStringList{u"f.onnx"_s});
        QCOMPARE(entry.files.constFirst().rank(name), rank);
    }

    void defaultPathFollowsTheEnvironment()
    {
        // The variable wins, even though the path it names need not exist.
        qputenv("WORDLARK_MODEL_CATALOG", "/somewhere/list.txt");
        QCOMPARE(ModelCatalog::defaultPath(), u"/somewhere/list.txt"_s);
        // Removed again so that the fallback can be tested, and so that later code in this process
        // does not pick up the made-up path. The comparison below uses canonical paths, because
        // the same file may be reached by differently written ones.
        qunsetenv("WORDLARK_MODEL_CATALOG");
        // The test is not installed: the source tree's file.
        QCOMPARE(QFileInfo(ModelCatalog::defaultPath()).canonicalFilePath(),
                 QFileInfo(QStringLiteral(SHIPPED_CATALOG)).canonicalFilePath());
    }
};

QTEST_GUILESS_MAIN(ModelCatalogTest)
#include "tst_modelcatalog.moc"
