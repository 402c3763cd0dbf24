/*
 * Lets QML bind to the settings of an AppModel that is assigned from outside. A weak pointer to
 * that model is the only state here, so the model property has to be set before a write has any
 * effect. One signal serves all the settings, so a change to one makes bindings to the others read
 * again as well.
 */
#pragma once

#include "AppModel.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The settings the views read and switch. Writes go through the model's whole settings value
// with one member changed, so that the model saves them and announces a layout change.
class SettingsAdapter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppModel* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(bool autoCopy READ autoCopy WRITE setAutoCopy NOTIFY settingsChanged)
    Q_PROPERTY(bool compactPanel READ compactPanel WRITE setCompactPanel NOTIFY settingsChanged)
    Q_PROPERTY(
        bool insertAtCursor READ insertAtCursor WRITE setInsertAtCursor NOTIFY settingsChanged)
    Q_PROPERTY(bool holdToTalk READ holdToTalk WRITE setHoldToTalk NOTIFY settingsChanged)
    Q_PROPERTY(bool releaseModelsWhenIdle READ releaseModelsWhenIdle WRITE setReleaseModelsWhenIdle
                   NOTIFY settingsChanged)
    Q_PROPERTY(bool spokenPunctuation READ spokenPunctuation WRITE setSpokenPunctuation NOTIFY
                   settingsChanged)
    Q_PROPERTY(
        bool numbersAsDigits READ numbersAsDigits WRITE setNumbersAsDigits NOTIFY settingsChanged)
    Q_PROPERTY(QString shortcutText READ shortcutText NOTIFY settingsChanged)
public:
    explicit SettingsAdapter(QObject* parent = nullptr);

    AppModel* model() const { return m_model; }
    // Takes no ownership. Null detaches the current model, and setting the same model again emits
    // nothing.
    void setModel(AppModel* model);

    bool autoCopy() const;
    void setAutoCopy(bool on);
    bool compactPanel() const;
    void setCompactPanel(bool on);
    bool insertAtCursor() const;
    void setInsertAtCursor(bool on);
    bool holdToTalk() const;
    void setHoldToTalk(bool on);
    bool releaseModelsWhenIdle() const;
    void setReleaseModelsWhenIdle(bool on);
    bool spokenPunctuation() const;
    void setSpokenPunctuation(bool on);
    bool numbersAsDigits() const;
    void setNumbersAsDigits(bool on);
    // The shortcut as the desktop writes it.
    QString shortcutText() const;

Q_SIGNALS:
    void modelChanged();
    // Emitted when the model reports a change and also when the model itself is replaced.
    void settingsChanged();

private:
    // Turns null by itself when the model is destroyed, which is why the getters and setters test
    // it on each call.
    QPointer<AppModel> m_model;
};
