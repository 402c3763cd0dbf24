#pragma once

#include "FileChooser.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The file dialog for installing a model from an archive the user copied by hand.
class ModelArchivePicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    using QObject::QObject;
    // The chosen archive's path, or empty when the user cancelled.
    Q_INVOKABLE QString openArchive() const;
    // What its dialog asks for.
    static FileChooser::Request request();
};
