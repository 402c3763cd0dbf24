#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Particles after names the views insert into their sentences ("Ctrl+Alt+M을 눌러"), chosen by
// how the name is read; see KoreanParticle.
class KoreanText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit KoreanText(QObject* parent = nullptr) : QObject(parent) {}

    // The name followed by 을/를, 이/가, 은/는 or 으로/로.
    Q_INVOKABLE static QString withObject(const QString& name);
    Q_INVOKABLE static QString withSubject(const QString& name);
    Q_INVOKABLE static QString withTopic(const QString& name);
    Q_INVOKABLE static QString withDirection(const QString& name);
};
