#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

// The sound server's sources that record sound (monitors of outputs are left out), kept up to
// date as devices come and go. The server is asked on its client library's thread, so nothing
// here waits for it; the list arrives on the owner's thread with sourcesChanged().
class AudioSourceList : public QObject {
    Q_OBJECT
public:
    struct Source {
        QString name; // the server's name, the same across restarts and replugging
        QString description;
        friend bool operator==(const Source&, const Source&) = default;
    };

    explicit AudioSourceList(QObject* parent = nullptr);
    ~AudioSourceList() override;

    // In the server's order. Empty until the first answer, and while there is no server.
    QList<Source> sources() const { return m_sources; }
    // Whether the server has answered since the last (re)connection.
    bool isKnown() const { return m_known; }

Q_SIGNALS:
    void sourcesChanged();

private:
    struct Connection;

    void connectToServer();
    void receive(const QList<Source>& sources);
    void lost();

    std::shared_ptr<Connection> m_connection;
    QList<Source> m_sources;
    bool m_known = false;
    // A server that is not there yet (or went away) is tried again now and then.
    QTimer m_retry;
};
