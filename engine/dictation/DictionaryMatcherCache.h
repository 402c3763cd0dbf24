#pragma once

#include "DictionaryEntry.h"
#include "WordDictionary.h"

#include <QFutureWatcher>
#include <QList>
#include <QObject>

// The dictionary's matcher, kept up to date with the dictionary. Building it for a large
// dictionary takes longer than a frame, so once background work is on every change is built on
// a worker (one build at a time, the newest dictionary wins); until it is done, or before
// background work is on, asking for the matcher builds it at once, which keeps a model under
// test deterministic.
class DictionaryMatcherCache : public QObject {
public:
    explicit DictionaryMatcherCache(const QList<DictionaryEntry>& dictionary,
                                    QObject* parent = nullptr);

    void buildInBackground();
    void dictionaryChanged(const QList<DictionaryEntry>& dictionary);

    const WordDictionary::Matcher& matcher() const;
    // Changes whenever the matcher does, so that work done with an older one can tell.
    quint64 revision() const;

private:
    void startBuild();

    QList<DictionaryEntry> m_dictionary;
    mutable WordDictionary::Matcher m_matcher;
    mutable quint64 m_matcherRevision = 0;
    quint64 m_dictionaryRevision = 0;
    QFutureWatcher<WordDictionary::Matcher>* m_build = nullptr;
    quint64 m_buildRevision = 0;
};
