#pragma once

#include <QString>
#include <QVariantMap>

// One posted notification: its name, the object that posted it (compared by
// identity only) and its user information.
struct VTNotification
{
    QString name;
    const void* object = nullptr;
    QVariantMap userInfo;
};
