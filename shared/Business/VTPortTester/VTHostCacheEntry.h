#pragma once

#include <QDateTime>
#include <QString>

// One address the host cache knows, and when it learnt it.
struct VTHostCacheEntry
{
    QString ipAddress;
    QDateTime cacheDate;
};
