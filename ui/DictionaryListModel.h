#pragma once

#include "AppModel.h"
#include "WordDictionary.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The dictionary editor's list: the model's entries that pass the search text and the category
// filter, in dictionary order, with their shadow marks. Filtering runs here, not in the view,
// so a dictionary of thousands of entries filters within a frame. Edits made in a row keep
// the row (and its text field's focus) in place instead of rebuilding the list.
class DictionaryListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppModel* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // Nothing (undefined or null) means all categories; the empty string means entries without
    // a category.
    Q_PROPERTY(QVariant categoryFilter READ categoryFilter WRITE setCategoryFilter NOTIFY
                   categoryFilterChanged)
    // The stored filter, except that a category no entry has any more counts as all.
    Q_PROPERTY(QVariant effectiveFilter READ effectiveFilter NOTIFY listChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY listChanged)
    Q_PROPERTY(int filteredCount READ filteredCount NOTIFY listChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY listChanged)
    Q_PROPERTY(QStringList categories READ categories NOTIFY listChanged)
    // Counts every change of the list, for views whose checks depend on the whole dictionary.
    Q_PROPERTY(int revision READ revision NOTIFY listChanged)
public:
    enum Role { IdRole = Qt::UserRole + 1, SpokenRole, WrittenRole, CategoryRole, ShadowedRole };
    Q_ENUM(Role)

    explicit DictionaryListModel(QObject* parent = nullptr);

    AppModel* model() const { return m_model; }
    void setModel(AppModel* model);
    QString query() const { return m_query; }
    void setQuery(const QString& query);
    QVariant categoryFilter() const;
    void setCategoryFilter(const QVariant& filter);
    QVariant effectiveFilter() const;
    int totalCount() const { return int(m_entries.size()); }
    int filteredCount() const { return int(m_rows.size()); }
    QString countText() const;
    QStringList categories() const { return m_categories; }
    int revision() const { return m_revision; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QHash<int, QByteArray> roleNames() const override;

    // "" when `spoken` may be added, else "empty" or "duplicate".
    Q_INVOKABLE QString rejection(const QString& spoken) const;
    Q_INVOKABLE bool add(const QString& spoken, const QString& written, const QString& category);
    // Removes every entry with this id; the rest keep their order.
    Q_INVOKABLE void remove(const QString& id);
    // Writes one field ("spoken", "written" or "category") of the entry in `row` as typed.
    Q_INVOKABLE void edit(int row, const QString& field, const QString& value);
    Q_INVOKABLE QString categoryName(const QString& category) const;

    // Writes the whole dictionary as CSV; an error message, or nothing on success.
    Q_INVOKABLE QString exportTo(const QString& path) const;
    // Adds a CSV or TSV file's entries after the existing ones. {ok, text}: the summary of what
    // was added and skipped, or why the file was refused (then nothing changed).
    Q_INVOKABLE QVariantMap importFrom(const QString& path);
    // The same through the desktop's file dialogs; {ok, text}, text empty when cancelled.
    Q_INVOKABLE QVariantMap exportWithDialog();
    Q_INVOKABLE QVariantMap importWithDialog();

Q_SIGNALS:
    void modelChanged();
    void queryChanged();
    void categoryFilterChanged();
    void listChanged();

private:
    // What made the list change: the dictionary itself, or only the search text or category.
    enum class Change { Dictionary, Filter };
    void refresh(Change change);
    std::optional<QString> effective() const;

    QPointer<AppModel> m_model;
    QString m_query;
    std::optional<QString> m_categoryFilter;
    WordDictionary::SearchIndex m_index;
    DictionaryEntries m_entries;
    QSet<QUuid> m_shadowed;
    QStringList m_categories;
    // Indexes into m_entries of the rows shown.
    QList<int> m_rows;
    int m_revision = 0;
};
