// The dictionary editor's list: filtering, counts, shadow marks, edits in place, deletion.
#include "DictionaryListModel.h"
#include "UiTestSupport.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using UiTestSupport::ModelDriver;

// Each test starts from a fresh driver and list holding the same three entries. Changes go in
// either through the list's own methods or, with setEntries(), through the model's settings behind
// the list's back; results are read through roles, as a view would read them.
class TestDictionaryListModel : public QObject {
    Q_OBJECT

    std::unique_ptr<ModelDriver> m_driver;
    // Declared after the driver so that it is destroyed first: the list was handed a raw pointer
    // to the driver's model.
    std::unique_ptr<DictionaryListModel> m_list;

    AppModel& model() { return *m_driver->model(); }
    // Swaps the whole dictionary while the other settings stay as they are. Every entry gets a new
    // id, so ids read before the call no longer match anything. Nothing is checked for duplicates
    // on this path, which the shadowing test depends on.
    void setEntries(const QList<std::array<QString, 3>>& entries)
    {
        AppSettings settings = model().settings();
        settings.dictionary.clear();
        for (const auto& [spoken, written, category] : entries)
            settings.dictionary.append({QUuid::createUuid(), spoken, written, category});
        model().setSettings(settings);
    }
    // Goes through rowCount(), index() and data(), so it returns the filtered rows in the order
    // shown, not the dictionary itself.
    QStringList shownSpoken() const
    {
        QStringList spoken;
        for (int r = 0; r < m_list->rowCount(); ++r)
            spoken << m_list->index(r).data(DictionaryListModel::SpokenRole).toString();
        return spoken;
    }

private Q_SLOTS:
    void init()
    {
        m_driver = std::make_unique<ModelDriver>();
        m_list = std::make_unique<DictionaryListModel>();
        // The tester checks the model's signals and indexes during every test and turns a
        // violation into a test failure. It is attached before the model is set, so the first fill
        // is checked too, and as a child of the list it is deleted along with it.
        new QAbstractItemModelTester(
            m_list.get(), QAbstractItemModelTester::FailureReportingMode::QtTest, m_list.get());
        m_list->setModel(m_driver->model());
        // Two entries share a category and one has none. The expected counts of 3, 2 and 1 in the
        // tests below follow from this.
        setEntries({{u"깃랩"_s, u"GitLab"_s, u"개발"_s},
                    {u"쿠버네티스"_s, u"Kubernetes"_s, u"개발"_s},
                    {u"김 부장"_s, u"김부장"_s, QString()}});
    }
    void cleanup()
    {
        // The list goes before the driver, whose model it still refers to.
        m_list.reset();
        m_driver.reset();
    }

    void filters_data()
    {
        QTest::addColumn<QString>("query");
        // The variant tells two cases apart: an invalid one means no filter, while an empty string
        // selects the entries without a category.
        QTest::addColumn<QVariant>("filter");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("count");
        QTest::newRow("all") << QString() << QVariant()
                             << QStringList{u"깃랩"_s, u"쿠버네티스"_s, u"김 부장"_s} << u"3개"_s;
        // The query is lower case and matches "GitLab", the written text, although the spoken text
        // of that entry contains no Latin letters.
        QTest::newRow("search written, any case")
            << u"gitlab"_s << QVariant() << QStringList{u"깃랩"_s} << u"3개 중 1개"_s;
        QTest::newRow("category") << QString() << QVariant(u"개발"_s)
                                  << QStringList{u"깃랩"_s, u"쿠버네티스"_s} << u"3개 중 2개"_s;
        QTest::newRow("no category") << QString() << QVariant(QString(u""_s))
                                     << QStringList{u"김 부장"_s} << u"3개 중 1개"_s;
        // No entry has this category, so the filter is ignored instead of giving an empty list.
        // The count then reads as for an unfiltered list, without the "of 3" form.
        QTest::newRow("category gone counts as all")
            << QString() << QVariant(u"회의"_s)
            << QStringList{u"깃랩"_s, u"쿠버네티스"_s, u"김 부장"_s} << u"3개"_s;
        QTest::newRow("nothing matches")
            << u"없는 말"_s << QVariant() << QStringList{} << u"3개 중 0개"_s;
    }

    void filters()
    {
        QFETCH(QString, query);
        QFETCH(QVariant, filter);
        QFETCH(QStringList, shown);
        QFETCH(QString, count);
        m_list->setQuery(query);
        m_list->setCategoryFilter(filter);
        QCOMPARE(shownSpoken(), shown);
        QCOMPARE(m_list->countText(), count);
        // The filtered count follows the rows shown, while the total stays at 3 whatever the query
        // and filter are.
        QCOMPARE(m_list->filteredCount(), shown.size());
        QCOMPARE(m_list->totalCount(), 3);
    }

    // A view learns of a new filter only through the model's signals: what it pieces together
    // from them must be what the model holds, and a dictionary change must rebuild the rows
    // (a row's field being typed into must never be handed another entry).
    void viewsFollowFilterChanges()
    {
        // The copy is read from the model once; from here on only the signal handlers change it,
        // so a missing or wrong signal makes it drift from the real rows.
        QStringList view = shownSpoken();
        const auto spokenAt = [this](int r) {
            return m_list->index(r).data(DictionaryListModel::SpokenRole).toString();
        };
        connect(m_list.get(), &QAbstractItemModel::modelReset, this, [&] { view = shownSpoken(); });
        connect(m_list.get(), &QAbstractItemModel::rowsInserted, this,
                [&](const QModelIndex&, int first, int last) {
                    // Going upwards puts each row at its final position, since the rows before it
                    // are already in place. The text can be read here because rowsInserted is
                    // emitted after the model has taken the rows in.
                    for (int r = first; r <= last; ++r)
                        view.insert(r, spokenAt(r));
                });
        connect(
            m_list.get(), &QAbstractItemModel::rowsRemoved, this,
            [&](const QModelIndex&, int first, int last) { view.remove(first, last - first + 1); });
        connect(m_list.get(), &QAbstractItemModel::dataChanged, this,
                [&](const QModelIndex& from, const QModelIndex& to) {
                    for (int r = from.row(); r <= to.row(); ++r)
                        view[r] = spokenAt(r);
                });
        QSignalSpy resets(m_list.get(), &QAbstractItemModel::modelReset);

        // The rows shown go from 3 to 1, 3, 2, 1, 0, 1 and back to 3. That covers removal and
        // insertion at different places as well as a list that becomes empty and fills again.
        const QList<std::pair<QString, QVariant>> steps = {
            {u"부"_s, QVariant()},      {QString(), QVariant()},
            {QString(), u"개발"_s},     {u"쿠"_s, u"개발"_s},
            {u"없는 말"_s, QVariant()}, {QString(), QVariant(QString(u""_s))},
            {QString(), QVariant()}};
        for (const auto& [query, filter] : steps) {
            // The two setters take effect one after the other, so a step can pass through an
            // intermediate set of rows; the copy has to survive that as well.
            m_list->setQuery(query);
            m_list->setCategoryFilter(filter);
            QCOMPARE(view, shownSpoken());
        }
        QCOMPARE(resets.size(), 0);

        m_list->setQuery(u"김"_s);
        // The new entry matches the query and goes to the front of the dictionary, so it appears
        // above the one match that was already shown. The addition must cause exactly one reset.
        m_list->add(u"김 과장"_s, u"김과장"_s, QString());
        QCOMPARE(resets.size(), 1);
        QCOMPARE(view, (QStringList{u"김 과장"_s, u"김 부장"_s}));
    }

    void emptyDictionaryHasNoCount()
    {
        setEntries({});
        // An empty dictionary yields an empty string, not a count of zero.
        QCOMPARE(m_list->countText(), QString());
        QCOMPARE(m_list->categories(), QStringList());
    }

    void filterOfAVanishedCategoryIsKeptButIgnored()
    {
        // Two rows match at first. Once the category is gone, the stored filter still names it,
        // but the effective filter is invalid and all three entries show. Keeping the two values
        // apart is what lets the choice be remembered without hiding everything.
        m_list->setCategoryFilter(u"개발"_s);
        QCOMPARE(m_list->filteredCount(), 2);
        // Both entries move to another category: "개발" disappears.
        AppSettings settings = model().settings();
        settings.dictionary[0].category = u"회의"_s;
        settings.dictionary[1].category = u"회의"_s;
        model().setSettings(settings);
        // Two entries now share this category, yet it is listed once, and the entry without a
        // category adds nothing to the list.
        QCOMPARE(m_list->categories(), QStringList{u"회의"_s});
        QCOMPARE(m_list->effectiveFilter(), QVariant());
        QCOMPARE(m_list->categoryFilter(), QVariant(u"개발"_s));
        QCOMPARE(m_list->filteredCount(), 3);
    }

    void editingKeepsTheRowsAndSavesAtOnce()
    {
        QSignalSpy resets(m_list.get(), &QAbstractItemModel::modelReset);
        QSignalSpy changed(m_list.get(), &QAbstractItemModel::dataChanged);
        // The edit is addressed by row and field name. It must produce a single dataChanged for
        // row 1 and no reset, because a reset would rebuild the row under the text field being
        // typed into.
        m_list->edit(1, u"written"_s, u"K8s "_s);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
        // As typed: not trimmed.
        QCOMPARE(m_list->index(1).data(DictionaryListModel::WrittenRole).toString(), u"K8s "_s);
        // A new store on the same preferences reads what was really written, not what the model
        // holds in memory.
        QCOMPARE(SettingsStore(m_driver->preferences()).load().dictionary.at(1).written, u"K8s "_s);
    }

    void shadowedEntriesAreMarkedUntilTheEarlierOneGoes()
    {
        // Spaces and case do not count when spoken texts are compared, so both entries have the
        // same key and the earlier one wins. add() would refuse the second, hence the detour
        // through the settings.
        setEntries({{u"Git Lab"_s, u"GitLab"_s, QString()}, {u"gitlab"_s, u"깃랩"_s, QString()}});
        QVERIFY(!m_list->index(0).data(DictionaryListModel::ShadowedRole).toBool());
        QVERIFY(m_list->index(1).data(DictionaryListModel::ShadowedRole).toBool());
        // Removal goes by id, not by row. The second entry then moves up to row 0, and its mark
        // has to be worked out afresh.
        m_list->remove(m_list->index(0).data(DictionaryListModel::IdRole).toString());
        QCOMPARE(shownSpoken(), QStringList{u"gitlab"_s});
        QVERIFY(!m_list->index(0).data(DictionaryListModel::ShadowedRole).toBool());
        QCOMPARE(SettingsStore(m_driver->preferences()).load().dictionary.size(), 1);
    }

    void rejections_data()
    {
        QTest::addColumn<QString>("spoken");
        // An empty string means that the text may be added; otherwise the result is a code word
        // for the reason.
        QTest::addColumn<QString>("rejection");
        QTest::newRow("new") << u"도커"_s << QString();
        QTest::newRow("empty") << QString() << u"empty"_s;
        QTest::newRow("blank") << u"  "_s << u"empty"_s;
        // The dictionary holds this expression without the space. The next row is the reverse, a
        // stored space that the new text lacks, so spaces must be ignored on both sides.
        QTest::newRow("same key, spaces and case") << u"깃 랩"_s << u"duplicate"_s;
        QTest::newRow("duplicate without space") << u"김부장"_s << u"duplicate"_s;
    }

    void rejections()
    {
        QFETCH(QString, spoken);
        QFETCH(QString, rejection);
        QCOMPARE(m_list->rejection(spoken), rejection);
    }

    void addingPutsTheEntryFirst()
    {
        // The spoken text is stored without its outer spaces. The second attempt fails although
        // its category differs, since only the spoken text decides what a duplicate is, and the
        // total is therefore 3 + 1.
        QVERIFY(m_list->add(u" 도커 "_s, u"Docker"_s, u"개발"_s));
        QCOMPARE(shownSpoken().first(), u"도커"_s);
        QVERIFY(!m_list->add(u"도커"_s, u"Docker"_s, QString()));
        QCOMPARE(m_list->totalCount(), 4);
    }

    void importAndExportThroughFiles()
    {
        QTemporaryDir dir;
        const QString bad = dir.filePath(u"bad.csv"_s);
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Two columns instead of three: the file is refused as a whole and the dictionary keeps
        // its three entries.
        f.write("도커,Docker\n");
        f.close();
        const QVariantMap refused = m_list->importFrom(bad);
        QVERIFY(!refused.value(u"ok"_s).toBool());
        QCOMPARE(m_list->totalCount(), 3);

        const QString out = dir.filePath(u"out.csv"_s);
        // An empty answer means that the export succeeded.
        QCOMPARE(m_list->exportTo(out), QString());
        // The dictionary is replaced by one unrelated entry. Otherwise the three exported entries
        // would be skipped as duplicates when they come back.
        setEntries({{u"도커"_s, u"Docker"_s, QString()}});
        const QVariantMap answer = m_list->importFrom(out);
        QVERIFY(answer.value(u"ok"_s).toBool());
        QCOMPARE(answer.value(u"text"_s).toString(), u"3개를 추가했습니다."_s);
        // After the existing ones, and saved.
        QCOMPARE(shownSpoken(), (QStringList{u"도커"_s, u"깃랩"_s, u"쿠버네티스"_s, u"김 부장"_s}));
        QCOMPARE(SettingsStore(m_driver->preferences()).load().dictionary.size(), 4);
    }

    void tenThousandEntriesFilter()
    {
        QList<std::array<QString, 3>> many;
        // Even numbers get one category and odd numbers the other. The query is matched as a
        // substring, so 999 also finds 9990 to 9999; 999 itself is odd and drops out with the
        // category filter.
        for (int i = 0; i < 10000; ++i)
            many.append({u"표현%1"_s.arg(i), u"글자%1"_s.arg(i), i % 2 ? u"홀"_s : u"짝"_s});
        setEntries(many);
        m_list->setQuery(u"표현999"_s);
        QCOMPARE(m_list->filteredCount(), 11); // 999 and 9990–9999
        m_list->setCategoryFilter(u"짝"_s);
        QCOMPARE(m_list->filteredCount(), 5); // the even ones of 9990–9999
    }
};

QTEST_MAIN(TestDictionaryListModel)
#include "tst_dictionarylistmodel.moc"
