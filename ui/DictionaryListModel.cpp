/*
 * Presents the model's dictionary as list rows: m_entries holds the entries, and m_rows the
 * indexes of those that pass the search text and category filter. A change of model, settings,
 * query or filter runs through refresh(), which chooses the smallest view update that fits and
 * then emits listChanged(). Edits, removals and imports are handed to AppModel instead of changing
 * m_entries, and the rows follow through settingsChanged. data() looks up m_entries through
 * m_rows, so the two must always fit each other.
 */
#include "DictionaryListModel.h"

#include "DictionaryFileDialogs.h"
#include "DictionaryTransfer.h"
#include "FileChooser.h"
#include "WordDictionary.h"

#include <QFile>
#include <QSaveFile>

#include <utility>

DictionaryListModel::DictionaryListModel(QObject* parent) : QAbstractListModel(parent)
{}

void DictionaryListModel::setModel(AppModel* model)
{
    if (m_model == model)
        return;
    // Otherwise changes in the old model would still refresh this list.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    // The signal covers all settings. When the dictionary itself is unchanged, refresh() finds the
    // same rows and emits no dataChanged().
    if (model)
        connect(model, &AppModel::settingsChanged, this, [this] { refresh(Change::Dictionary); });
    Q_EMIT modelChanged();
    refresh(Change::Dictionary);
}

void DictionaryListModel::setQuery(const QString& query)
{
    if (m_query == query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    refresh(Change::Filter);
}

QVariant DictionaryListModel::categoryFilter() const
{
    return m_categoryFilter ? QVariant(*m_categoryFilter) : QVariant();
}

void DictionaryListModel::setCategoryFilter(const QVariant& filter)
{
    std::optional<QString> value;
    // A null from QML arrives as a valid variant holding null, so both tests are needed.
    if (filter.isValid() && !filter.isNull())
        value = filter.toString();
    // An unset filter and an empty string compare as different, so going from all entries to those
    // without a category counts as a change.
    if (value == m_categoryFilter)
        return;
    m_categoryFilter = value;
    Q_EMIT categoryFilterChanged();
    refresh(Change::Filter);
}

// The stored filter is kept while its category has no entries: the list then shows everything, and
// the filter takes hold again once such an entry returns. The empty string is exempt because it is
// never looked up as a category name.
std::optional<QString> DictionaryListModel::effective() const
{
    if (m_categoryFilter && !m_categoryFilter->isEmpty() &&
        !m_categories.contains(*m_categoryFilter))
        return std::nullopt;
    return m_categoryFilter;
}

QVariant DictionaryListModel::effectiveFilter() const
{
    const std::optional<QString> f = effective();
    return f ? QVariant(*f) : QVariant();
}

QString DictionaryListModel::countText() const
{
    if (m_entries.isEmpty())
        return {};
    // With 120 entries and 7 rows shown the text is "120개 중 7개"; with all of them shown it is
    // "120개".
    if (m_rows.size() == m_entries.size())
        return QStringLiteral("%1개").arg(m_entries.size());
    return QStringLiteral("%1개 중 %2개").arg(m_entries.size()).arg(m_rows.size());
}

void DictionaryListModel::refresh(Change change)
{
    DictionaryEntries entries = m_model ? m_model->settings().dictionary : DictionaryEntries();
    // Only entries that changed are prepared again: a keystroke in a large dictionary stays
    // within a frame.
    m_index.update(entries);
    const QSet<QUuid>& shadowed = m_index.shadowed();
    m_categories = m_index.categories();
    // The same rule as effective(), applied once m_categories is renewed, so that a category that
    // has just lost its last entry does not leave the list empty.
    const std::optional<QString> filter = [&] {
        if (m_categoryFilter && !m_categoryFilter->isEmpty() &&
            !m_categories.contains(*m_categoryFilter))
            return std::optional<QString>();
        return m_categoryFilter;
    }();
    const QList<int> rows = m_index.filter(m_query, filter);

    // The same entries in the same places: update the rows in place, so that a text field
    // being typed into keeps its focus and cursor.
    bool sameRows = rows.size() == m_rows.size();
    // Ids are compared, not contents, so an edited entry still counts as the same row. Each index
    // list goes with its own entries: old rows {0, 2} match new rows {0, 1} when the hidden middle
    // entry was removed.
    for (int r = 0; sameRows && r < rows.size(); ++r)
        sameRows = entries[rows[r]].id == m_entries[m_rows[r]].id;
    if (sameRows) {
        // The new state is in place before dataChanged() makes a view call data(); the old one is
        // kept for the comparison.
        const DictionaryEntries old = std::exchange(m_entries, std::move(entries));
        const QSet<QUuid> oldShadowed = std::exchange(m_shadowed, shadowed);
        const QList<int> oldRows = std::exchange(m_rows, rows);
        for (int r = 0; r < m_rows.size(); ++r) {
            const DictionaryEntry& e = m_entries[m_rows[r]];
            // An entry's shadow mark can change through an edit to another entry, so it is
            // compared separately.
            if (!(old[oldRows[r]] == e) || oldShadowed.contains(e.id) != m_shadowed.contains(e.id))
                Q_EMIT dataChanged(index(r), index(r));
        }
    } else if (change == Change::Filter) {
        // Another filter over the same dictionary: the rows on screen are given their new
        // entries instead of being made anew, which keeps a keystroke in the search box within
        // a frame with thousands of entries. Only the count changes at the end of the list.
        const qsizetype before = m_rows.size();
        const qsizetype after = rows.size();
        m_entries = std::move(entries);
        m_shadowed = shadowed;
        // Going from 10 rows to 4 removes rows 4 to 9, and going from 4 to 10 inserts that same
        // range. m_rows is replaced between the begin and end calls, as Qt requires the row count
        // to change there.
        if (after < before) {
            beginRemoveRows({}, int(after), int(before - 1));
            m_rows = rows;
            endRemoveRows();
        } else if (after > before) {
            beginInsertRows({}, int(before), int(after - 1));
            m_rows = rows;
            endInsertRows();
        } else {
            m_rows = rows;
        }
        // From 10 rows to 4, rows 0 to 3 are reported as changed because they may now show other
        // entries. With no row kept there is no valid index to report.
        if (const qsizetype kept = std::min(before, after); kept > 0)
            Q_EMIT dataChanged(index(0), index(int(kept - 1)));
    } else {
        // Entries came, went or moved: rows are made anew, so that no text field being typed
        // into is handed another entry.
        beginResetModel();
        m_entries = std::move(entries);
        m_shadowed = shadowed;
        m_rows = rows;
        endResetModel();
    }
    // Raised on every refresh, even when no row changed, and before the signal so that bindings
    // read the new number.
    ++m_revision;
    Q_EMIT listChanged();
}

int DictionaryListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DictionaryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const DictionaryEntry& e = m_entries[m_rows[index.row()]];
    switch (role) {
    case IdRole:
        return e.id.toString(QUuid::WithoutBraces);
    case SpokenRole:
        return e.spoken;
    case WrittenRole:
        return e.written;
    case CategoryRole:
        return e.category;
    case ShadowedRole:
        return m_shadowed.contains(e.id);
    }
    return {};
}

bool DictionaryListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only these three roles can be written; the id and the shadow mark are refused.
    static const QHash<int, QString> fields = {{SpokenRole, QStringLiteral("spoken")},
                                               {WrittenRole, QStringLiteral("written")},
                                               {CategoryRole, QStringLiteral("category")}};
    if (!index.isValid() || !fields.contains(role))
        return false;
    edit(index.row(), fields.value(role), value.toString());
    return true;
}

QHash<int, QByteArray> DictionaryListModel::roleNames() const
{
    // The name id has a meaning of its own in QML, so the role is called entryId.
    return {{IdRole, "entryId"},
            {SpokenRole, "spoken"},
            {WrittenRole, "written"},
            {CategoryRole, "category"},
            {ShadowedRole, "shadowed"}};
}

QString DictionaryListModel::rejection(const QString& spoken) const
{
    // Nothing can be added without a model, so the answer must not be the empty string that stands
    // for acceptance.
    if (!m_model)
        return QStringLiteral("empty");
    const std::optional<AppModel::DictionaryRejection> r = m_model->dictionaryRejection(spoken);
    if (!r)
        return {};
    return *r == AppModel::DictionaryRejection::Duplicate ? QStringLiteral("duplicate")
                                                          : QStringLiteral("empty");
}

bool DictionaryListModel::add(const QString& spoken, const QString& written,
                              const QString& category)
{
    return m_model && m_model->addDictionaryEntry(spoken, written, category);
}

void DictionaryListModel::remove(const QString& id)
{
    if (!m_model)
        return;
    // Text that is not a valid id becomes the null QUuid, which matches only entries whose id is
    // null.
    const QUuid uuid(id);
    AppSettings settings = m_model->settings();
    const auto removed =
        settings.dictionary.removeIf([&](const DictionaryEntry& e) { return e.id == uuid; });
    // When no entry matched, the settings are not written and no refresh is set off.
    if (removed > 0)
        m_model->setSettings(settings);
}

void DictionaryListModel::edit(int row, const QString& field, const QString& value)
{
    // The row counts within the filtered list: with m_rows {2, 5}, row 1 edits m_entries[5]. A
    // field name other than the three below changes nothing.
    if (!m_model || row < 0 || row >= m_rows.size())
        return;
    // Written as typed: no trimming and no check on this path.
    const std::unique_ptr<DictionaryEntryBinding> binding =
        m_model->dictionaryBinding(m_entries[m_rows[row]]);
    if (field == QLatin1String("spoken"))
        binding->setSpoken(value);
    else if (field == QLatin1String("written"))
        binding->setWritten(value);
    else if (field == QLatin1String("category"))
        binding->setCategory(value);
}

QString DictionaryListModel::categoryName(const QString& category) const
{
    return WordDictionary::categoryName(category);
}

QString DictionaryListModel::exportTo(const QString& path) const
{
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // export leaves an existing file as it was.
    QSaveFile file(path);
    const QByteArray bytes =
        DictionaryTransfer::toCsv(m_model ? m_model->settings().dictionary : DictionaryEntries());
    // The steps run in order and stop at the first failure; a short write counts as one.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("파일을 저장하지 못했습니다: %1").arg(file.errorString());
    return {};
}

QVariantMap DictionaryListModel::importFrom(const QString& path)
{
    const auto answer = [](bool ok, const QString& text) {
        return QVariantMap{{QStringLiteral("ok"), ok}, {QStringLiteral("text"), text}};
    };
    if (!m_model)
        return answer(false, {});
    // Runs on the calling thread and returns only when the file is read and merged, unlike
    // DictionaryImporter.
    const DictionaryTransfer::Import result =
        DictionaryTransfer::importFile(path, m_model->settings(), m_model->maximumSettingsSize());
    // A file that adds nothing leaves the settings alone but still answers ok with its report.
    if (result.ok && result.added > 0) {
        AppSettings settings = m_model->settings();
        settings.dictionary = result.dictionary;
        m_model->setSettings(settings);
    }
    return answer(result.ok, result.text);
}

QVariantMap DictionaryListModel::exportWithDialog()
{
    const QString path = FileChooser::choose(DictionaryFileDialogs::exportRequest());
    // Cancelling is not a failure, so ok is true; the empty text tells it from a finished export,
    // whose text gives a count.
    if (path.isEmpty())
        return {{QStringLiteral("ok"), true}, {QStringLiteral("text"), QString()}};
    const QString error = exportTo(path);
    if (!error.isEmpty())
        return {{QStringLiteral("ok"), false}, {QStringLiteral("text"), error}};
    return {
        {QStringLiteral("ok"), true},
        {QStringLiteral("text"), QStringLiteral("%1개를 내보냈습니다.")
                                     .arg(m_model ? m_model->settings().dictionary.size() : 0)}};
}

QVariantMap DictionaryListModel::importWithDialog()
{
    const QString path = FileChooser::choose(DictionaryFileDialogs::importRequest());
    if (path.isEmpty())
        return {{QStringLiteral("ok"), true}, {QStringLiteral("text"), QString()}};
    return importFrom(path);
}
