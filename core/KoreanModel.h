#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// An installed Korean zipformer (the streaming one, or the offline one of the second pass):
// where it is looked for and whether its files are intact. A damaged .onnx file makes the library
// abort the process, so files are checked against the install manifest ("<sha256> <size> <name>"
// per line) before loading.
class KoreanModel {
public:
    static inline const QString manifestName = QStringLiteral("manifest.txt");
    // Every file the recognizer needs, under the names the install script gives them.
    static QStringList requiredFiles();

    // The streaming model, and the offline model that rereads every finished segment with
    // spelling and punctuation. Both have the same files.
    static inline const QString streamingId = QStringLiteral("ko-KR");
    static inline const QString secondPassId = QStringLiteral("ko-KR-offline");

    // $XDG_DATA_HOME, or ~/.local/share when unset or relative: where this user's models and
    // their downloads are kept.
    static QString dataHome();
    // Where a data folder keeps its models, one folder per model id: <dataHome>/wordlark/models.
    static QString modelsRoot(const QString& dataHome = KoreanModel::dataHome());
    // The models installed for all users.
    static inline const QString systemModelsRoot = QStringLiteral("/usr/share/wordlark/models");
    // <modelsRoot>/<id>, then <systemModelsRoot>/<id>.
    static QStringList searchFolders(const QString& id = streamingId);
    // The command that installs the model, as the user can type it: the packaged
    // wordlark-install-model, or in a build that was never installed, the script in its source
    // tree.
    static QString installCommand();
    // The first folder that holds anything of a model, or nothing. A model left at
    // <folder>.old by an interrupted replacement is put back first.
    static std::optional<QString> locate(const QStringList& folders);

    explicit KoreanModel(QString folder) : m_folder(std::move(folder)) {}
    QString folder() const { return m_folder; }
    QString path(const QString& name) const;

    enum class Check {
        IfChanged, // a check that passed, in this process, stands until a file's size or time
                   // changes
        Always,    // the user asked to check again
    };
    // Nothing when intact; otherwise the user's description naming the damaged file.
    std::optional<QString> verify(Check check = Check::IfChanged);
    // What the files looked like when verify() last passed; empty before that.
    QString verifiedStamp() const { return m_verifiedStamp; }

private:
    QString stamp() const;
    std::optional<QString> hashAndCompare() const;

    QString m_folder;
    QString m_verifiedStamp;
};
