/*
 * Keeps a matcher in step with the dictionary by comparing revision numbers. Each change raises
 * m_dictionaryRevision; a matcher is current when m_matcherRevision equals it. Background results
 * arrive through the watcher, while matcher() builds on the calling thread whenever the stored one
 * lags behind.
 */
#include "DictionaryMatcherCache.h"

#include <QPromise>
#include <QThreadPool>

#include <memory>

DictionaryMatcherCache::DictionaryMatcherCache(const QList<DictionaryEntry>& dictionary,
                                               QObject* parent)
    : QObject(parent), m_dictionary(dictionary), m_matcher(dictionary)
{}

void DictionaryMatcherCache::buildInBackground()
{
    if (m_build)
        return;
    m_build = new QFutureWatcher<WordDictionary::Matcher>(this);
    connect(m_build, &QFutureWatcherBase::finished, this, [this] {
        const QFuture<WordDictionary::Matcher> done = m_build->future();
        // With build 1 running and the dictionary at 3, a matcher() call has already stored
        // revision 3, so the late result 1 is dropped. Without that call, 1 is stored and a build
        // of 3 follows, skipping 2.
        if (done.resultCount() > 0 && m_buildRevision > m_matcherRevision) {
            m_matcher = done.result();
            m_matcherRevision = m_buildRevision;
        }
        if (m_matcherRevision != m_dictionaryRevision)
            startBuild();
    });
}

void DictionaryMatcherCache::dictionaryChanged(const QList<DictionaryEntry>& dictionary)
{
    m_dictionary = dictionary;
    ++m_dictionaryRevision;
    if (!m_build) {
        m_matcher = WordDictionary::Matcher(m_dictionary);
        m_matcherRevision = m_dictionaryRevision;
        return;
    }
    // The build that ends starts the next if the dictionary moved on meanwhile.
    if (!m_build->isRunning())
        startBuild();
}

void DictionaryMatcherCache::startBuild()
{
    auto promise = std::make_shared<QPromise<WordDictionary::Matcher>>();
    m_buildRevision = m_dictionaryRevision;
    m_build->setFuture(promise->future());
    // The worker gets its own copy of the entries and never touches the members.
    QThreadPool::globalInstance()->start([promise, entries = m_dictionary] {
        promise->start();
        promise->addResult(WordDictionary::Matcher(entries));
        promise->finish();
    });
}

const WordDictionary::Matcher& DictionaryMatcherCache::matcher() const
{
    if (m_matcherRevision != m_dictionaryRevision) {
        m_matcher = WordDictionary::Matcher(m_dictionary);
        m_matcherRevision = m_dictionaryRevision;
    }
    return m_matcher;
}

quint64 DictionaryMatcherCache::revision() const
{
    return m_matcherRevision;
}
