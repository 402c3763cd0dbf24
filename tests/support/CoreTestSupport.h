#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Real test material made at run time: speech by espeak-ng's Korean voice, converted by sox,
// and a model folder whose manifest matches its (placeholder) files.
namespace TestSupport {

// Writes `text` spoken in Korean to `path` at `rate` Hz with `channels` channels; empty
// string on success, otherwise the tool's complaint.
QString speak(const QString& path, const QString& text, int rate, int channels);
// Runs sox with `arguments`; empty on success.
QString sox(const QStringList& arguments);
// Frames in an audio file (soxi), -1 when unknown.
long long frames(const QString& path);
// Fills `folder` with the model's files (small placeholders) and a matching manifest.
void writeModel(const QString& folder);
// Runs a program (with `extra` added to the environment); its exit code, or -1 when it could not
// run.
int run(const QString& program, const QStringList& arguments, QString* output = nullptr,
        const QProcessEnvironment& extra = {});

// Writes 16 kHz mono audio for the generated tone model, one piece after another: "low"
// (440 Hz, read as "하나"), "high" (3 kHz, read as "다섯"), each 0.5 s, or "gap:SECONDS" of
// silence. Empty on success.
QString tones(const QString& path, const QStringList& pieces);
// The dictation most tests speak: "하나", a pause, "다섯", the first word 0.3 s in.
inline const QStringList oneFiveTones{QStringLiteral("gap:0.3"), QStringLiteral("low"),
                                      QStringLiteral("gap:0.8"), QStringLiteral("high"),
                                      QStringLiteral("gap:0.2")};

} // namespace TestSupport
