#pragma once

#include "AppModel.h"
#include "TranscriptHistory.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The model's saved dictations as a list for views. Follows every history change by rows
// (inserted, removed, changed), so that lists keep their rows, scroll position and hover.
class HistoryListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppModel* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int limit READ limit CONSTANT)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TextRole,
        PreviewRole,
        DateRole,
        RelativeDateRole,
    };
    Q_ENUM(Role)

    using Clock = std::function<QDateTime()>;

    explicit HistoryListModel(QObject* parent = nullptr);

    AppModel* model() const { return m_model; }
    void setModel(AppModel* model);
    void setClock(Clock clock);

    int count() const { return int(m_entries.size()); }
    static int limit() { return TranscriptHistory::limit; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The text on one line: each line feed becomes one space.
    static QString preview(const QString& text);

    // Re-reads the clock for the relative dates, e.g. when the list comes into view.
    Q_INVOKABLE void refreshDates();

Q_SIGNALS:
    void modelChanged();
    void countChanged();

private:
    void follow(const QList<HistoryEntry>& entries);

    QPointer<AppModel> m_model;
    QList<HistoryEntry> m_entries;
    Clock m_now;
};
