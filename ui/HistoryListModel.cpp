/*
 * Presents the saved history of an AppModel as rows, working from its own copy of the entries.
 * setModel fills the copy in one reset and then subscribes to historyChanged, after which follow
 * compares the new entries with the copy and applies the differences as removals, updates and
 * insertions. Relative dates depend on the clock and not on stored data, so views ask for them
 * again only after refreshDates or another change signal.
 */
#include "HistoryListModel.h"

#include "AppModel.h"
#include "RelativeDate.h"

#include <QSet>

HistoryListModel::HistoryListModel(QObject* parent)
    : QAbstractListModel(parent), m_now([] { return QDateTime::currentDateTime(); })
{}

void HistoryListModel::setModel(AppModel* model)
{
    if (m_model == model)
        return;
    // Otherwise changes of the former model would still call follow.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    beginResetModel();
    m_entries = model ? model->history().entries() : QList<HistoryEntry>();
    endResetModel();
    if (model)
        connect(model, &AppModel::historyChanged, this,
                [this] { follow(m_model->history().entries()); });
    Q_EMIT modelChanged();
    Q_EMIT countChanged();
}

void HistoryListModel::setClock(Clock clock)
{
    m_now = std::move(clock);
    refreshDates();
}

int HistoryListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant HistoryListModel::data(const QModelIndex& index, int role) const
{
    // Turns away invalid and out-of-range indexes, which keeps the at() below within bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const HistoryEntry& e = m_entries.at(index.row());
    switch (role) {
    case IdRole:
        return e.id.toString(QUuid::WithoutBraces);
    case Qt::DisplayRole:
    case TextRole:
        return e.text;
    case PreviewRole:
        return preview(e.text);
    case DateRole:
        return e.date;
    case RelativeDateRole:
        return RelativeDate::format(e.date, m_now());
    default:
        return {};
    }
}

QHash<int, QByteArray> HistoryListModel::roleNames() const
{
    return {{IdRole, "entryId"},
            {TextRole, "text"},
            {PreviewRole, "preview"},
            {DateRole, "date"},
            {RelativeDateRole, "relativeDate"}};
}

QString HistoryListModel::preview(const QString& text)
{
    QString line = text;
    line.replace(u'\n', u' ');
    return line;
}

void HistoryListModel::refreshDates()
{
    // An empty list has no last row to name in the signal.
    if (!m_entries.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_entries.size()) - 1), {RelativeDateRole});
}

// Turns the copy into `next` in two passes: first the rows that are gone, then a walk from the
// top. From c, b, a to d, c, b it removes a, inserts d at row 0 and finds c and b in place.
void HistoryListModel::follow(const QList<HistoryEntry>& next)
{
    const int oldCount = int(m_entries.size());
    QSet<QUuid> nextIds;
    for (const HistoryEntry& e : next)
        nextIds.insert(e.id);

    // Rows that are gone, bottom up and in runs, so that clearing is one removal.
    for (int i = int(m_entries.size()) - 1; i >= 0;) {
        if (nextIds.contains(m_entries.at(i).id)) {
            --i;
            continue;
        }
        // The run grows upwards while rows are gone: with all of three rows gone, first ends at 0
        // and rows 0 to 2 go at once. Going bottom up leaves the indexes still to be visited
        // unchanged.
        int first = i;
        while (first > 0 && !nextIds.contains(m_entries.at(first - 1).id))
            --first;
        beginRemoveRows({}, first, i);
        m_entries.remove(first, i - first + 1);
        endRemoveRows();
        i = first - 1;
    }

    // What is left keeps its order in every history operation; new rows slot in between.
    for (int j = 0; j < next.size(); ++j) {
        // Rows before j already equal `next`. A row with the same id but other content is updated
        // in place.
        if (j < m_entries.size() && m_entries.at(j).id == next.at(j).id) {
            if (m_entries.at(j) != next.at(j)) {
                m_entries[j] = next.at(j);
                Q_EMIT dataChanged(index(j), index(j));
            }
            continue;
        }
        // An id that sits further down cannot be inserted here, as it would then be in the list
        // twice.
        bool laterHere = false;
        for (int k = j + 1; k < m_entries.size() && !laterHere; ++k)
            laterHere = m_entries.at(k).id == next.at(j).id;
        if (laterHere) {
            // Reordered: no row-wise description fits, start over.
            beginResetModel();
            m_entries = next;
            endResetModel();
            break;
        }
        beginInsertRows({}, j, j);
        m_entries.insert(j, next.at(j));
        endInsertRows();
    }
    // With unique ids nothing is left over here; a repeated id in the copy can leave rows past the
    // end.
    if (m_entries.size() > next.size()) {
        beginRemoveRows({}, int(next.size()), int(m_entries.size()) - 1);
        m_entries.resize(next.size());
        endRemoveRows();
    }
    if (oldCount != m_entries.size())
        Q_EMIT countChanged();
}
