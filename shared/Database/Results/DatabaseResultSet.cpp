/*
 * Supplies a default body for every cursor operation that raises through
 * VTException::mustOverride, passing the operation's name. An engine's subclass replaces them, so
 * a body here runs only when an override is absent or calls up to it. No state is held and the
 * arguments are ignored.
 */
#include "DatabaseResultSet.h"

#include "VTException.h"

// These bodies have no return statement, so they rely on mustOverride not returning: running off
// the end of a non-void function is undefined behaviour. The strings end in a colon where the
// operation takes an argument.
bool DatabaseResultSet::next(VTError*) { VTException::mustOverride(QStringLiteral("next:")); }
QStringList DatabaseResultSet::columnNames() { VTException::mustOverride(QStringLiteral("columnNames")); }
QStringList DatabaseResultSet::columnTypes() { VTException::mustOverride(QStringLiteral("columnTypes")); }
qint64 DatabaseResultSet::numberOfAffectedRows() { VTException::mustOverride(QStringLiteral("numberOfAffectedRows")); }
quint64 DatabaseResultSet::columnCount() { VTException::mustOverride(QStringLiteral("columnCount")); }
QString DatabaseResultSet::stringForColumn(const QString&) { VTException::mustOverride(QStringLiteral("stringForColumn:")); }
QString DatabaseResultSet::stringForColumnIndex(quint64) { VTException::mustOverride(QStringLiteral("stringForColumnIndex:")); }
QString DatabaseResultSet::trimmedStringForColumnIndex(quint64)
{
    VTException::mustOverride(QStringLiteral("trimmedStringForColumnIndex:"));
}
QVariant DatabaseResultSet::boolForColumn(const QString&) { VTException::mustOverride(QStringLiteral("boolForColumn:")); }
QVariant DatabaseResultSet::boolForColumnIndex(quint64) { VTException::mustOverride(QStringLiteral("boolForColumnIndex:")); }
QVariant DatabaseResultSet::numberForColumn(const QString&) { VTException::mustOverride(QStringLiteral("numberForColumn:")); }
QVariant DatabaseResultSet::numberForColumnIndex(quint64) { VTException::mustOverride(QStringLiteral("numberForColumnIndex:")); }
QVariant DatabaseResultSet::objectForColumn(const QString&) { VTException::mustOverride(QStringLiteral("objectForColumn:")); }
QVariant DatabaseResultSet::objectForColumnIndex(quint64) { VTException::mustOverride(QStringLiteral("objectForColumnIndex:")); }
