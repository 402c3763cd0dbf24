#pragma once

#include "AppModel.h"
#include "AudioSourceList.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

// The microphones to choose from in the settings: "시스템 기본값" first (follow the sound
// server's default source), then every source that records sound, by its description, as
// devices come and go. A chosen microphone that is not connected stays listed, marked, so the
// choice is neither lost nor silently changed.
class MicrophoneListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppModel* model READ model WRITE setModel NOTIFY modelChanged)
    // The row of the microphone in the settings.
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY listChanged)
    Q_PROPERTY(QString currentLabel READ currentLabel NOTIFY listChanged)
    // The chosen microphone is not among the server's sources.
    Q_PROPERTY(bool chosenMissing READ chosenMissing NOTIFY listChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY listChanged)
public:
    enum Role { LabelRole = Qt::UserRole + 1, SourceRole, DescriptionRole, ConnectedRole };
    Q_ENUM(Role)

    static QString defaultLabel();

    // Watches the sound server itself unless given `sources`.
    explicit MicrophoneListModel(QObject* parent = nullptr);
    MicrophoneListModel(std::unique_ptr<AudioSourceList> sources, QObject* parent = nullptr);
    ~MicrophoneListModel() override;

    AppModel* model() const { return m_model; }
    void setModel(AppModel* model);
    int currentIndex() const;
    QString currentLabel() const;
    bool chosenMissing() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Makes the microphone of `row` the one dictation records from (saved at once).
    Q_INVOKABLE void choose(int row);

Q_SIGNALS:
    void modelChanged();
    void listChanged();

private:
    struct Row {
        QString label;
        QString source;
        QString description;
        bool connected = true;
        friend bool operator==(const Row&, const Row&) = default;
    };
    QList<Row> buildRows() const;
    void rebuild();

    std::unique_ptr<AudioSourceList> m_sources;
    QPointer<AppModel> m_model;
    QList<Row> m_rows;
};
