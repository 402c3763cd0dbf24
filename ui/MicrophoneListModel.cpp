/*
 * Builds the list of microphones from two inputs, the sound server's sources and the microphone
 * stored in the settings. A change in either one runs rebuild(), which makes all rows anew and
 * resets the list only if they differ. The current row is not stored but looked up from the
 * settings on each call. choose() writes to the settings only, so the view follows through the
 * same path as for an outside change.
 */
#include "MicrophoneListModel.h"

#include <algorithm>

QString MicrophoneListModel::defaultLabel()
{
    return QStringLiteral("시스템 기본값");
}

MicrophoneListModel::MicrophoneListModel(QObject* parent)
    : MicrophoneListModel(std::make_unique<AudioSourceList>(), parent)
{}

// The first rows are built without signals; with no model set yet, the choice counts as the
// default.
MicrophoneListModel::MicrophoneListModel(std::unique_ptr<AudioSourceList> sources, QObject* parent)
    : QAbstractListModel(parent), m_sources(std::move(sources))
{
    connect(m_sources.get(), &AudioSourceList::sourcesChanged, this, &MicrophoneListModel::rebuild);
    m_rows = buildRows();
}

MicrophoneListModel::~MicrophoneListModel() = default;

void MicrophoneListModel::setModel(AppModel* model)
{
    if (m_model == model)
        return;
    // Without this, changes in the former model's settings would go on rebuilding the list.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (m_model)
        connect(m_model, &AppModel::settingsChanged, this, &MicrophoneListModel::rebuild);
    rebuild();
    Q_EMIT modelChanged();
}

QList<MicrophoneListModel::Row> MicrophoneListModel::buildRows() const
{
    // The empty source name stands for the default, and this row keeps the list from ever being
    // empty.
    QList<Row> rows{{defaultLabel(), QString(), QString(), true}};
    const QList<AudioSourceList::Source> sources = m_sources->sources();
    for (const AudioSourceList::Source& source : sources) {
        // Two devices of the same make read alike: the server's name tells them apart.
        const bool ambiguous =
            std::count_if(sources.begin(), sources.end(), [&](const AudioSourceList::Source& s) {
                return s.description == source.description;
            }) > 1;
        // Both rows of a pair get the suffix: two sources "USB Mic" named a and b read "USB Mic
        // (a)" and "USB Mic (b)".
        rows.append({ambiguous ? QStringLiteral("%1 (%2)").arg(source.description, source.name)
                               : source.description,
                     source.name, source.description, true});
    }
    const MicrophoneChoice chosen = m_model ? m_model->settings().microphone : MicrophoneChoice{};
    const bool listed = std::any_of(sources.begin(), sources.end(),
                                    [&](const auto& s) { return s.name == chosen.source; });
    // The stored description labels a source the server does not list; the bare source name serves
    // when there is none.
    if (!chosen.isDefault() && !listed) {
        const QString name = chosen.description.isEmpty() ? chosen.source : chosen.description;
        // Until the server has answered, nothing is known to be missing.
        rows.append({m_sources->isKnown() ? QStringLiteral("%1 (연결되지 않음)").arg(name) : name,
                     chosen.source, chosen.description, !m_sources->isKnown()});
    }
    return rows;
}

void MicrophoneListModel::rebuild()
{
    QList<Row> rows = buildRows();
    if (rows == m_rows) {
        Q_EMIT listChanged(); // the choice may have moved between rows that stayed
        return;
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    Q_EMIT listChanged();
}

int MicrophoneListModel::currentIndex() const
{
    const QString chosen = m_model ? m_model->settings().microphone.source : QString();
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].source == chosen)
            return int(i);
    // Without a model the empty source already matches row 0, so this is only a fallback.
    return 0;
}

QString MicrophoneListModel::currentLabel() const
{
    return m_rows.value(currentIndex()).label;
}

bool MicrophoneListModel::chosenMissing() const
{
    // An unlisted choice counts as connected until the server has answered, so nothing is reported
    // missing at startup.
    return !m_rows.value(currentIndex()).connected;
}

int MicrophoneListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MicrophoneListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case LabelRole:
        return row.label;
    case SourceRole:
        return row.source;
    case DescriptionRole:
        return row.description;
    case ConnectedRole:
        return row.connected;
    default:
        return {};
    }
}

QHash<int, QByteArray> MicrophoneListModel::roleNames() const
{
    return {{LabelRole, "label"},
            {SourceRole, "source"},
            {DescriptionRole, "description"},
            {ConnectedRole, "connected"}};
}

void MicrophoneListModel::choose(int row)
{
    if (!m_model || row < 0 || row >= m_rows.size())
        return;
    AppSettings settings = m_model->settings();
    // The description is stored along with the source so that the microphone can still be named
    // once unplugged. Row 0 stores two empty strings.
    settings.microphone = {m_rows[row].source, m_rows[row].description};
    m_model->setSettings(settings);
}
