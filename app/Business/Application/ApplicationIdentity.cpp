/*
 * Supplies the version text, with a fixed fallback for a process that set none.
 */
#include "ApplicationIdentity.h"

#include <QCoreApplication>

QString ApplicationIdentity::bundleVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("1.0.0") : version;
}
