/*
 * Makes audio and a placeholder model folder for tests by driving command-line tools. External
 * programs go through run, which merges their error text into the output. sox, speak and tones
 * turn a non-zero result into a non-empty message, so an empty string means success. speak and
 * tones build intermediate files beside the target path and have sox produce the final one.
 */
#include "CoreTestSupport.h"

#include "KoreanModel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>

namespace TestSupport {

int run(const QString& program, const QStringList& arguments, QString* output,
        const QProcessEnvironment& extra)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // setProcessEnvironment replaces the child's whole environment, so the extras are laid over a
    // copy of the system one; otherwise PATH and the like would be lost.
    if (!extra.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& key : extra.keys())
            env.insert(key, extra.value(key));
        process.setProcessEnvironment(env);
    }
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return -1;
    process.waitForFinished(60000);
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString sox(const QStringList& arguments)
{
    // The suffix keeps the result non-empty even if sox printed nothing or never started, since
    // empty means success.
    QString output;
    return run(QStringLiteral("sox"), arguments, &output) == 0 ? QString()
                                                               : output + QStringLiteral(" (sox)");
}

QString speak(const QString& path, const QString& text, int rate, int channels)
{
    // espeak-ng writes at its voice's own rate, so sox converts this intermediate file to the
    // requested rate and channels.
    const QString raw = path + QStringLiteral(".espeak.wav");
    QString output;
    if (run(QStringLiteral("espeak-ng"),
            {QStringLiteral("-v"), QStringLiteral("ko"), QStringLiteral("-w"), raw, text},
            &output) != 0)
        return output + QStringLiteral(" (espeak-ng)");
    const QString problem = sox({raw, QStringLiteral("-r"), QString::number(rate),
                                 QStringLiteral("-c"), QString::number(channels), path});
    QFile::remove(raw);
    return problem;
}

long long frames(const QString& path)
{
    QString output;
    if (run(QStringLiteral("soxi"), {QStringLiteral("-s"), path}, &output) != 0)
        return -1;
    bool ok = false;
    // soxi ends its count with a newline, hence the trim; other text mixed into the output fails
    // the parse and gives -1.
    const long long n = output.trimmed().toLongLong(&ok);
    return ok ? n : -1;
}

void writeModel(const QString& folder)
{
    QDir().mkpath(folder);
    QByteArray manifest;
    for (const QString& name : KoreanModel::requiredFiles()) {
        const QByteArray content = "placeholder for " + name.toUtf8() + "\n";
        QFile file(QDir(folder).filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(content);
        // Each line is hash, size and name: a file "a.bin" holds 22 bytes, giving "<64 hex digits>
        // 22 a.bin".
        manifest += QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex() + ' ' +
                    QByteArray::number(content.size()) + ' ' + name.toUtf8() + '\n';
    }
    QFile file(QDir(folder).filePath(KoreanModel::manifestName));
    file.open(QIODevice::WriteOnly);
    file.write(manifest);
}

QString tones(const QString& path, const QStringList& pieces)
{
    QStringList parts;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString piece = pieces.at(i);
        const QString part = path + QStringLiteral(".%1.wav").arg(i);
        // With -n as input, the format options describe the output part, so the parts share one
        // format and can be joined.
        QStringList synth{QStringLiteral("-n"),    QStringLiteral("-r"),
                          QStringLiteral("16000"), QStringLiteral("-c"),
                          QStringLiteral("1"),     QStringLiteral("-b"),
                          QStringLiteral("16"),    part};
        // "gap:0.3" becomes "trim 0 0.3", cutting 0.3 s from the null input's endless silence. Any
        // other piece except "low" gives the 3000 Hz tone.
        if (piece.startsWith(QStringLiteral("gap:")))
            synth << QStringLiteral("trim") << QStringLiteral("0") << piece.mid(4);
        else
            synth << QStringLiteral("synth") << QStringLiteral("0.5") << QStringLiteral("sine")
                  << (piece == QStringLiteral("low") ? QStringLiteral("440")
                                                     : QStringLiteral("3000"))
                  << QStringLiteral("vol") << QStringLiteral("0.3");
        if (const QString problem = sox(synth); !problem.isEmpty())
            return problem;
        parts << part;
    }
    // Given several inputs, sox concatenates them in order; oneFiveTones comes to 2.3 s, or 36800
    // frames.
    const QString problem =
        parts.size() == 1
            ? (QFile::rename(parts.first(), path) ? QString() : QStringLiteral("rename failed"))
            : sox(parts + QStringList{path});
    for (const QString& part : parts)
        QFile::remove(part);
    return problem;
}

} // namespace TestSupport
