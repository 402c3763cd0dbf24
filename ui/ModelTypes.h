#pragma once

#include "AppModel.h"
#include "LevelMeter.h"

#include <QtQml/qqmlregistration.h>

// The engine's observable objects as QML types; views get them, never create them.
struct AppModelForeign {
    Q_GADGET
    QML_FOREIGN(AppModel)
    QML_NAMED_ELEMENT(AppModel)
    QML_UNCREATABLE("The application model is created by the program.")
};

struct LevelMeterForeign {
    Q_GADGET
    QML_FOREIGN(LevelMeter)
    QML_NAMED_ELEMENT(LevelMeter)
    QML_UNCREATABLE("The level meter belongs to the application model.")
};
