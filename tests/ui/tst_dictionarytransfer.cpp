// Import and export of the word dictionary: what a file adds and what the user is told.
#include "DictionaryImporter.h"
#include "DictionaryTransfer.h"
#include "SettingsStore.h"
#include "UiTestSupport.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

using namespace DictionaryTransfer;

// The text functions are tested first, on bytes in memory: parse() gives rows or an error, merge()
// adds the rows to a dictionary and report() words the outcome. The later tests go through real
// files, pipes and the worker, where size limits, waiting and timing come in.
class TestDictionaryTransfer : public QObject {
    Q_OBJECT

    static DictionaryEntries existing()
    {
        // The one entry that import() merges into. Rows with the same spoken text count as
        // duplicates, and imported entries start at index 1.
        return {{QUuid::createUuid(), u"깃랩"_s, u"GitLab"_s, u"개발"_s}};
    }

    // Returns an empty path if the file could not be opened or was written only in part. The file
    // is closed on return, so its content is flushed before the caller reads it.
    static QString writeFile(const QTemporaryDir& dir, const QByteArray& bytes)
    {
        const QString path = dir.filePath(u"words.csv"_s);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return path;
    }

    static QByteArray rows(int count, const QString& prefix = u"말"_s)
    {
        QByteArray bytes;
        for (int i = 0; i < count; ++i)
            bytes += u"%1%2,word %2,\n"_s.arg(prefix).arg(i).toUtf8();
        return bytes;
    }

private Q_SLOTS:
    void import_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("added"); // "spoken|written|category"
        QTest::addColumn<QString>("report");    // or the error when refused
        QTest::addColumn<bool>("refused");
        QTest::newRow("plain with header")
            << QByteArray("spoken,written,category\n도커,Docker,개발\n김 부장,김부장,\n")
            << QStringList{u"도커|Docker|개발"_s, u"김 부장|김부장|"_s} << u"2개를 추가했습니다."_s
            << false;
        QTest::newRow("no header, CRLF")
            << QByteArray("도커,Docker,개발\r\n") << QStringList{u"도커|Docker|개발"_s}
            << u"1개를 추가했습니다."_s << false;
        // A doubled quote inside quotes stands for one quote, and a line break inside quotes
        // belongs to the cell, so the second record spans two lines of the file.
        QTest::newRow("quoted comma, quote and line break")
            << QByteArray("spoken,written,category\n\"쉼표\",\"a, b\",\"\"\"인용\"\"\"\n"
                          "줄,\"첫째\n둘째\",\n")
            << QStringList{u"쉼표|a, b|\"인용\""_s, u"줄|첫째\n둘째|"_s} << u"2개를 추가했습니다."_s
            << false;
        // The mark has to come off before the header is compared; left on, it would be part of the
        // first cell and the header would look like an entry.
        QTest::newRow("byte-order mark")
            << QByteArray("\xEF\xBB\xBFspoken,written,category\n도커,Docker,\n")
            << QStringList{u"도커|Docker|"_s} << u"1개를 추가했습니다."_s << false;
        // With tabs as separators a comma is ordinary text and needs no quotes.
        QTest::newRow("TSV") << QByteArray("spoken\twritten\tcategory\n도커\tDocker, Inc\t회사\n")
                             << QStringList{u"도커|Docker, Inc|회사"_s} << u"1개를 추가했습니다."_s
                             << false;
        QTest::newRow("duplicates and empty spoken")
            << QByteArray("spoken,written,category\n깃 랩,GitLab,\n도커,Docker,\n ,빈칸,\n"
                          "도 커,Docker,\n")
            << QStringList{u"도커|Docker|"_s}
            << u"1개를 추가했습니다. 3개는 건너뛰었습니다: 2행: 이미 있는 표현, 4행: 말하는 표현이 "
               u"비어 있음, 5행: 이미 있는 표현"_s
            << false;
        QTest::newRow("trimmed like the add row")
            << QByteArray(" 도커 , Docker ,  개발 \n") << QStringList{u"도커|Docker|개발"_s}
            << u"1개를 추가했습니다."_s << false;
        // A wrong number of cells refuses the whole file, unlike a duplicate or a blank spoken
        // text, which only skips its line.
        QTest::newRow("wrong column count")
            << QByteArray("spoken,written,category\n도커,Docker\n") << QStringList{}
            << u"2행의 칸이 2개입니다. 말하는 표현, 바꿔 쓸 글자, 분류의 세 칸이 있어야 합니다."_s
            << true;
        QTest::newRow("not UTF-8") << QByteArray("\xB1\xEA\xB7\xA6,GitLab,\n") << QStringList{}
                                   << u"UTF-8 텍스트 파일이 아닙니다."_s << true;
        // The error names the line where the quote was opened, since the end of the file would not
        // help the user find it.
        QTest::newRow("open quote") << QByteArray("도커,\"Docker,\n") << QStringList{}
                                    << u"1행에서 시작한 따옴표가 닫히지 않았습니다."_s << true;
        // An empty file is not an error; it simply adds nothing.
        QTest::newRow("empty file")
            << QByteArray() << QStringList{} << u"0개를 추가했습니다."_s << false;
    }

    void import()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, added);
        QFETCH(QString, report);
        QFETCH(bool, refused);
        const Parsed parsed = parse(file);
        QCOMPARE(parsed.error.has_value(), refused);
        if (refused) {
            QCOMPARE(*parsed.error, report);
            // A refused file hands back no rows, not even those before the faulty line, so it
            // cannot be imported in part.
            QVERIFY(parsed.rows.isEmpty());
            return;
        }
        const ImportResult result = merge(existing(), parsed.rows);
        QCOMPARE(DictionaryTransfer::report(result), report);
        QCOMPARE(result.entries.size(), 1 + added.size());
        // The existing entries stay first.
        QCOMPARE(result.entries.first().spoken, u"깃랩"_s);
        QStringList got;
        for (int i = 1; i < result.entries.size(); ++i) {
            const DictionaryEntry& e = result.entries[i];
            // The three fields are joined into one string so that a mismatch shows the whole
            // entry. None of the test texts contains the separator.
            got << e.spoken + u'|' + e.written + u'|' + e.category;
        }
        QCOMPARE(got, added);
        QCOMPARE(result.added, added.size());
    }

    void roundTripIsIdentical()
    {
        // The entries cover a separator and quotes inside cells, a CRLF that must not be
        // normalised, and an empty written text, which is allowed although an empty spoken text is
        // not. Ids are not compared, as the file has columns for the three texts only.
        const DictionaryEntries entries = {
            {QUuid::createUuid(), u"깃랩"_s, u"GitLab"_s, u"개발"_s},
            {QUuid::createUuid(), u"쉼표, 따옴표"_s, u"\"a\", b"_s, QString()},
            {QUuid::createUuid(), u"줄바꿈"_s, u"첫째\r\n둘째"_s, u"기타"_s},
            {QUuid::createUuid(), u"빈 글자"_s, QString(), QString()},
        };
        const Parsed parsed = parse(toCsv(entries));
        QVERIFY(!parsed.error);
        // Merging into an empty dictionary rules out skipped rows, so the indexes of both lists
        // correspond.
        const ImportResult result = merge({}, parsed.rows);
        QCOMPARE(result.entries.size(), entries.size());
        for (int i = 0; i < entries.size(); ++i) {
            QCOMPARE(result.entries[i].spoken, entries[i].spoken);
            QCOMPARE(result.entries[i].written, entries[i].written);
            QCOMPARE(result.entries[i].category, entries[i].category);
        }
        QVERIFY(toCsv(entries).startsWith("spoken,written,category\r\n"));
    }

    // A spreadsheet runs cells that start like a formula: they are exported after an
    // apostrophe, which our import takes off again, so the round trip stays exact.
    void formulaCellsAreGuarded_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("cell");
        // The apostrophe goes in front of the text first; the cell is then quoted because it
        // contains quotes, which are doubled.
        QTest::newRow("equals") << u"=HYPERLINK(\"x\")"_s
                                << QByteArray("\"'=HYPERLINK(\"\"x\"\")\"");
        QTest::newRow("plus") << u"+82 10"_s << QByteArray("'+82 10");
        QTest::newRow("minus") << u"-1+2"_s << QByteArray("'-1+2");
        QTest::newRow("at") << u"@SUM(A1)"_s << QByteArray("'@SUM(A1)");
        QTest::newRow("tab") << u"\t=1"_s << QByteArray("'\t=1");
        // A carriage return forces quotes around the cell, whereas the tab above does not, since
        // the separator is a comma.
        QTest::newRow("carriage return") << u"\r=1"_s << QByteArray("\"'\r=1\"");
        // A text that starts with an apostrophe gets another one. The import takes off one, so
        // without this the user's own apostrophe would be lost.
        QTest::newRow("apostrophe already") << u"'=1"_s << QByteArray("''=1");
        QTest::newRow("plain") << u"깃랩"_s << QByteArray("깃랩");
        QTest::newRow("formula sign inside") << u"a=b"_s << QByteArray("a=b");
    }
    void formulaCellsAreGuarded()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, cell);
        // The same text fills all three columns, so a guard missing from one of them shows up.
        const DictionaryEntries entries = {{QUuid::createUuid(), text, text, text}};
        const QByteArray csv = toCsv(entries);
        QCOMPARE(csv, QByteArray("spoken,written,category\r\n") + cell + ',' + cell + ',' + cell +
                          "\r\n");
        const Parsed parsed = parse(csv);
        QVERIFY(!parsed.error);
        QCOMPARE(parsed.rows.size(), 1);
        QCOMPARE(parsed.rows[0].spoken, text);
        QCOMPARE(parsed.rows[0].written, text);
        QCOMPARE(parsed.rows[0].category, text);
    }

    // Someone else's file has no marks of ours: its apostrophes are the user's text.
    void apostrophesOfOtherFilesAreKept()
    {
        // The input lacks the header line that toCsv() writes. In an exported file the cell '=1
        // would come back as =1; here it keeps its apostrophe.
        const Parsed parsed = parse("'=1,'a,\n");
        QVERIFY(!parsed.error);
        QCOMPARE(parsed.rows[0].spoken, u"'=1"_s);
        QCOMPARE(parsed.rows[0].written, u"'a"_s);
    }

    // An import after which the settings could no longer be saved changes nothing.
    void importThatCouldNotBeSavedIsRefused()
    {
        QTemporaryDir dir;
        const QString path = writeFile(dir, rows(200));
        AppSettings settings;
        settings.dictionary = existing();
        // The size is taken with one entry in the dictionary. A limit 1000 bytes higher leaves 5
        // bytes for each of the 200 new entries, less than their words alone take, while the
        // second limit has ample room.
        const qint64 now = SettingsStore::encode(settings).size();

        const Import refused = importFile(path, settings, now + 1000);
        QVERIFY(!refused.ok);
        QVERIFY2(refused.text.contains(u"200개를 더하면"_s), qPrintable(refused.text));
        // A refusal returns an empty dictionary, so a caller has to look at ok before storing the
        // result.
        QVERIFY(refused.dictionary.isEmpty());

        const Import accepted = importFile(path, settings, now * 1000);
        QVERIFY2(accepted.ok, qPrintable(accepted.text));
        QCOMPARE(accepted.added, 200);
        QCOMPARE(accepted.dictionary.size(), 201);
    }

    // The read stops at the limit whatever the file is: a pipe or a device has no size.
    void readIsBounded_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("file over the limit") << u"file"_s << u"너무 큽니다"_s;
        QTest::newRow("endless pipe") << u"pipe"_s << u"너무 큽니다"_s;
        QTest::newRow("endless device") << u"device"_s << u"너무 큽니다"_s;
        QTest::newRow("pipe that stalls") << u"stall"_s << u"오지 않아"_s;
        QTest::newRow("folder") << u"folder"_s << u"폴더는"_s;
    }
    void readIsBounded()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        constexpr qint64 limit = 4096;
        QTemporaryDir dir;
        QString path = dir.filePath(u"input"_s);
        std::thread feeder;
        std::atomic<bool> stop = false;
        if (kind == u"file") {
            // One byte over the limit is the smallest file that must be refused.
            path = writeFile(dir, QByteArray(limit + 1, 'x'));
        } else if (kind == u"device") {
            path = u"/dev/zero"_s;
        } else if (kind == u"folder") {
            path = dir.path();
        } else {
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
            const bool endless = kind == u"pipe";
            // The flag is captured by reference, so the thread has to be joined before this
            // function returns. Opening a FIFO for writing blocks until a reader opens the other
            // end.
            feeder = std::thread([path, endless, &stop] {
                const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
                const QByteArray chunk(1024, 'y');
                while (fd >= 0 && !stop) {
                    // Once the pipe is full this call blocks, and the flag alone cannot wake it.
                    // It returns with an error when the reader closes its end, which works only
                    // because main() ignores SIGPIPE.
                    if (endless && ::write(fd, chunk.constData(), size_t(chunk.size())) < 0)
                        break;
                    // The stalling writer keeps its end open without sending anything, so the
                    // reader sees silence and not the end of the input. It looks at the flag every
                    // 10 ms.
                    if (!endless)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                if (fd >= 0)
                    ::close(fd);
            });
            // The writer must be there before the reader opens without waiting.
            QTest::qWait(100);
        }
        // The read has to come back by itself: the writer is told to stop only afterwards.
        const Read read = readBounded(path, limit, 300);
        stop = true;
        // Joined before the checks, because a failing QVERIFY returns at once and destroying a
        // thread that is still joinable ends the program.
        if (feeder.joinable())
            feeder.join();
        QVERIFY(read.error);
        QVERIFY2(read.error->contains(error), qPrintable(*read.error));
        QVERIFY(read.bytes.isEmpty());
    }

    void skippedLinesAreSummed()
    {
        const Parsed parsed = parse(rows(12) + rows(12));
        const ImportResult result = merge({}, parsed.rows);
        const QString text = DictionaryTransfer::report(result);
        QVERIFY2(
            text.startsWith(u"12개를 추가했습니다. 12개는 건너뛰었습니다: 13행: 이미 있는 표현, "
                            u"14행: 이미 있는 표현"_s),
            qPrintable(text));
        QCOMPARE(text.count(u"행:"_s), reportedSkippedLines);
        QVERIFY2(text.endsWith(u"17행: 이미 있는 표현 외 7줄"_s), qPrintable(text));
    }

    // The import runs on a worker; an entry the user adds meanwhile is kept.
    void importRunsOffTheMainThreadAndKeepsEditsMadeMeanwhile()
    {
        UiTestSupport::ModelDriver driver;
        AppModel* model = driver.model();
        QTemporaryDir dir;
        const QString path = writeFile(dir, rows(20000));
        DictionaryImporter importer;
        importer.setModel(model);
        QSignalSpy finished(&importer, &DictionaryImporter::finished);
        importer.start(path);
        QVERIFY(importer.busy());
        // Nothing may reach the dictionary before the event loop runs again. The entry added next
        // therefore falls between the start and the end of the import, and a result built on the
        // dictionary as it was at the start would lose it.
        QVERIFY(model->settings().dictionary.isEmpty()); // not done in start()
        QVERIFY(model->addDictionaryEntry(u"깃랩"_s, u"GitLab"_s, QString()));

        // Waiting runs the event loop, which lets the outcome of the worker arrive in this thread.
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.first().at(0).toBool(), true);
        QCOMPARE(finished.first().at(1).toString(), u"20000개를 추가했습니다."_s);
        QVERIFY(!importer.busy());
        // 20000 imported entries plus the one added meanwhile, which stays in front.
        QCOMPARE(model->settings().dictionary.size(), 20001);
        QCOMPARE(model->settings().dictionary.first().spoken, u"깃랩"_s);
    }
};

// Written out instead of using a QTest macro so that the signal is ignored before any thread
// starts. A write to a pipe without a reader then fails with an error, and the feeder's loop ends
// on it.
int main(int argc, char** argv)
{
    // A reader that leaves a pipe early must not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    QGuiApplication app(argc, argv);
    TestDictionaryTransfer test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_dictionarytransfer.moc"
