/*
 * Turns the text of the model list into checked entries and answers lookups on them. load() hands
 * the file's bytes to parse(), which works line by line: the five required fields first, then the
 * optional ones, with each id looked up among the entries already taken. The result is all or
 * nothing: the first bad line empties the entries and sets the error, so a catalog from load() or
 * parse() has either an error or at least one entry. The find methods scan that list in file order
 * and give pointers into it.
 */
#include "ModelCatalog.h"

#include "KoreanParticle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <optional>

namespace {

bool globMatches(const QString& glob, const QString& name)
{
    const QRegularExpression expression(QRegularExpression::wildcardToRegularExpression(glob));
    return expression.match(name).hasMatch();
}

// Admits ASCII letters, digits and _ . + - with a letter, digit or _ in front. That leaves no room
// for a path separator, and neither "..", a hidden name nor one that looks like an option gets
// through.
bool isPlainName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.+-]*$"));
    return plain.match(name).hasMatch();
}

// "-" → -1; a non-negative number; nothing when neither.
std::optional<qint64> sizeField(const QByteArray& field)
{
    if (field == "-")
        return -1;
    // toLongLong() also reports failure for a number beyond 64 bits, so an overflow gives nothing
    // and not a wrapped value.
    bool ok = false;
    const qint64 value = field.toLongLong(&ok);
    if (!ok || value < 0)
        return std::nullopt;
    return value;
}

} // namespace

// Stops at the first pattern that fits. With the default decoder rule, "decoder-1.int8.onnx" fits
// "decoder*.onnx" but is turned away by "!*.int8.onnx", then fits the second pattern: rank 1.
// "decoder-1.onnx" gets rank 0.
int ModelCatalog::FileRule::rank(const QString& baseName) const
{
    for (qsizetype i = 0; i < patterns.size(); ++i) {
        const QString& pattern = patterns.at(i);
        const qsizetype bang = pattern.indexOf(QLatin1Char('!'));
        const QString wanted = bang < 0 ? pattern : pattern.left(bang);
        if (!globMatches(wanted, baseName))
            continue;
        if (bang >= 0 && globMatches(pattern.mid(bang + 1), baseName))
            continue;
        return int(i);
    }
    return -1;
}

QString ModelCatalog::Entry::folderName() const
{
    // Tied to the end of the name, so at most one suffix goes: "ko.tar.bz2" gives "ko", while a
    // name with another ending, such as "ko.zip", stays whole.
    static const QRegularExpression suffix(
        QStringLiteral("(\\.tar\\.(bz2|gz|xz|zst)|\\.tbz2?|\\.tgz|\\.txz|\\.tar)$"));
    QString name = archive;
    name.remove(suffix);
    return name;
}

QStringList ModelCatalog::Entry::installedFiles() const
{
    QStringList names;
    for (const FileRule& rule : files)
        names << rule.installedName;
    if (names.contains(QStringLiteral("bpe.model")) && !names.contains(QStringLiteral("bpe.vocab")))
        names << QStringLiteral("bpe.vocab");
    return names;
}

QString ModelCatalog::defaultPath()
{
    // Taken without a look at whether the file exists, so a wrong path shows up as the error of
    // load() and is not passed over for another catalog.
    const QString chosen = qEnvironmentVariable("WORDLARK_MODEL_CATALOG");
    if (!chosen.isEmpty())
        return chosen;
    if (QCoreApplication::instance()) {
        const QString installed = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                                  QStringLiteral("/../share/wordlark/") +
                                                  QStringLiteral("model-archives.txt"));
        if (QFileInfo::exists(installed))
            return installed;
    }
    return QStringLiteral(WORDLARK_SOURCE_CATALOG);
}

QList<ModelCatalog::FileRule> ModelCatalog::defaultFiles()
{
    return {
        {QStringLiteral("encoder.onnx"),
         {QStringLiteral("encoder-*.int8.onnx"), QStringLiteral("encoder*.onnx")}},
        {QStringLiteral("decoder.onnx"),
         {QStringLiteral("decoder*.onnx!*.int8.onnx"), QStringLiteral("decoder*.onnx")}},
        {QStringLiteral("joiner.onnx"),
         {QStringLiteral("joiner-*.int8.onnx"), QStringLiteral("joiner*.onnx")}},
        {QStringLiteral("tokens.txt"), {QStringLiteral("tokens.txt")}},
        {QStringLiteral("bpe.model"), {QStringLiteral("bpe.model")}},
    };
}

ModelCatalog ModelCatalog::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ModelCatalog catalog;
        catalog.m_path = path;
        catalog.m_error = QStringLiteral("모델 목록 %1 읽을 수 없습니다: %2. 프로그램을 "
                                         "다시 설치해 주세요.")
                              .arg(KoreanParticle::attach(QDir::toNativeSeparators(path),
                                                          KoreanParticle::Particle::Object),
                                   file.errorString());
        return catalog;
    }
    return parse(file.readAll(), path);
}

ModelCatalog ModelCatalog::parse(const QByteArray& text, const QString& source)
{
    ModelCatalog catalog;
    catalog.m_path = source;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype number = 1; number <= lines.size(); ++number) {
        // simplified() drops a trailing carriage return and turns runs of tabs and spaces into one
        // space; without it split(' ') would yield empty fields.
        const QByteArray line = lines.at(number - 1).simplified();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // Returns a copy of the catalog, so one `return fail(…)` leaves parse() with the entries
        // gone and the error set.
        auto fail = [&](const QString& what) {
            catalog.m_entries.clear();
            catalog.m_error =
                QStringLiteral("모델 목록 %1의 %2번째 줄이 잘못되었습니다: %3. 프로그램을 다시 "
                               "설치해 주세요.")
                    .arg(QDir::toNativeSeparators(source))
                    .arg(number)
                    .arg(what);
            return catalog;
        };
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5 || fields.size() > 8)
            return fail(QStringLiteral("칸이 %1개입니다 (id, 압축 파일, 주소, SHA-256, 크기 "
                                       "다음에 용도, 설치 크기, 파일 목록을 적을 수 있습니다)")
                            .arg(fields.size()));
        Entry entry;
        entry.id = QString::fromUtf8(fields[0]);
        if (!isPlainName(entry.id))
            return fail(QStringLiteral("id \"%1\"는 폴더 이름으로 쓸 수 없습니다").arg(entry.id));
        if (catalog.find(entry.id))
            return fail(QStringLiteral("id \"%1\"가 두 번 나옵니다").arg(entry.id));
        entry.archive = QString::fromUtf8(fields[1]);
        if (!isPlainName(entry.archive))
            return fail(
                QStringLiteral("압축 파일 이름 \"%1\"이 올바르지 않습니다").arg(entry.archive));
        entry.url = QUrl(QString::fromUtf8(fields[2]), QUrl::StrictMode);
        // isValid() alone also accepts relative URLs and those without a host, so host and scheme
        // are checked as well.
        if (!entry.url.isValid() || entry.url.host().isEmpty() ||
            (entry.url.scheme() != QStringLiteral("https") &&
             entry.url.scheme() != QStringLiteral("http")))
            return fail(QStringLiteral("주소 \"%1\"가 올바르지 않습니다")
                            .arg(QString::fromUtf8(fields[2])));
        if (fields[3] != "-") {
            static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
            if (!hex.match(QString::fromLatin1(fields[3])).hasMatch())
                return fail(QStringLiteral("SHA-256 \"%1\"는 16진수 64자리가 아닙니다")
                                .arg(QString::fromUtf8(fields[3])));
            entry.sha256 = fields[3].toLower();
        }
        // "-" gives -1 and goes on, while a malformed or negative number gives nothing and fails
        // the line.
        const auto bytes = sizeField(fields[4]);
        if (!bytes)
            return fail(
                QStringLiteral("크기 \"%1\"가 숫자가 아닙니다").arg(QString::fromUtf8(fields[4])));
        entry.bytes = *bytes;
        // A digest with "-" as its size compares false with true, and no digest with a size of
        // 1200 compares true with false; both fail the line.
        if (entry.sha256.isEmpty() != (entry.bytes < 0))
            return fail(QStringLiteral("SHA-256과 크기는 둘 다 적거나 둘 다 \"-\"로 둡니다"));

        entry.purpose =
            entry.id.endsWith(QStringLiteral("-offline")) ? Purpose::SecondPass : Purpose::Live;
        // An explicit purpose overrides the one taken from the id: "ko-offline" with "live" is
        // Live. "-" is not accepted here, so a line that gives a disk size or files must name its
        // purpose.
        if (fields.size() > 5) {
            if (fields[5] == "live")
                entry.purpose = Purpose::Live;
            else if (fields[5] == "second-pass")
                entry.purpose = Purpose::SecondPass;
            else
                return fail(QStringLiteral("용도 \"%1\"는 live나 second-pass가 아닙니다")
                                .arg(QString::fromUtf8(fields[5])));
        }
        if (fields.size() > 6) {
            const auto disk = sizeField(fields[6]);
            if (!disk)
                return fail(QStringLiteral("설치 크기 \"%1\"가 숫자가 아닙니다")
                                .arg(QString::fromUtf8(fields[6])));
            entry.diskBytes = *disk;
        }
        // A list given here replaces the default rules as a whole.
        // "tokens.txt=tokens*.txt|vocab.txt,bpe.model=bpe.model" makes two rules, the first with
        // two patterns in order of preference.
        if (fields.size() > 7 && fields[7] != "-") {
            for (const QByteArray& item : fields[7].split(',')) {
                const qsizetype equals = item.indexOf('=');
                FileRule rule;
                rule.installedName = QString::fromUtf8(item.left(equals));
                const QByteArray patterns = equals < 0 ? QByteArray() : item.mid(equals + 1);
                if (equals < 0 || !isPlainName(rule.installedName) || patterns.isEmpty())
                    return fail(QStringLiteral("파일 항목 \"%1\"는 이름=패턴|패턴… 꼴이어야 합니다")
                                    .arg(QString::fromUtf8(item)));
                for (const QByteArray& pattern : patterns.split('|')) {
                    // A leading ! would leave no glob in front of the exclusion, and rank()
                    // compares base names, which a pattern with a slash could not fit.
                    if (pattern.isEmpty() || pattern.startsWith('!') || pattern.contains('/'))
                        return fail(QStringLiteral("파일 항목 \"%1\"의 패턴이 비었거나 경로를 "
                                                   "담고 있습니다")
                                        .arg(QString::fromUtf8(item)));
                    rule.patterns << QString::fromUtf8(pattern);
                }
                for (const FileRule& other : std::as_const(entry.files))
                    if (other.installedName == rule.installedName)
                        return fail(
                            QStringLiteral("파일 %1 두 번 나옵니다")
                                .arg(KoreanParticle::attach(rule.installedName,
                                                            KoreanParticle::Particle::Subject)));
                entry.files << rule;
            }
        } else {
            entry.files = defaultFiles();
        }
        catalog.m_entries << entry;
    }
    // A file of nothing but comments and blank lines is an error too.
    if (catalog.m_entries.isEmpty())
        catalog.m_error = QStringLiteral("모델 목록 %1에 모델이 하나도 없습니다. 프로그램을 다시 "
                                         "설치해 주세요.")
                              .arg(QDir::toNativeSeparators(source));
    return catalog;
}

QStringList ModelCatalog::ids() const
{
    QStringList result;
    for (const Entry& entry : m_entries)
        result << entry.id;
    return result;
}

// The pointer leads into m_entries: it holds only while this catalog lives and its list is
// unchanged, so the result of a call on a temporary catalog must not be kept.
const ModelCatalog::Entry* ModelCatalog::find(const QString& id) const
{
    for (const Entry& entry : m_entries)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

const ModelCatalog::Entry* ModelCatalog::findByArchive(const QString& fileName) const
{
    for (const Entry& entry : m_entries)
        if (entry.archive == fileName)
            return &entry;
    return nullptr;
}

// Archives that differ only in their suffix, such as "ko.tar.gz" and "ko.tar.bz2", share a folder
// name; the first in file order is returned.
const ModelCatalog::Entry* ModelCatalog::findByFolder(const QString& folderName) const
{
    for (const Entry& entry : m_entries)
        if (entry.folderName() == folderName)
            return &entry;
    return nullptr;
}
