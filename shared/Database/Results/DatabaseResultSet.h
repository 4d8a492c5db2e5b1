/*
 * Declares a cursor interface for stepping through rows and reading values by column name or
 * index. No operation is pure virtual, so a subclass that leaves one out still compiles and the
 * gap shows only when it is called.
 */
#pragma once

#include "VTError.h"

#include <QString>
#include <QStringList>
#include <QVariant>

// An abstract row cursor, the declared result of VTDatabaseClient::executeQuery.
// Every operation raises until an engine overrides it.
class DatabaseResultSet
{
public:
    // Virtual so that an engine's result set can be deleted through a base pointer.
    virtual ~DatabaseResultSet() = default;

    virtual bool next(VTError* error);
    [[nodiscard]] virtual QStringList columnNames();
    [[nodiscard]] virtual QStringList columnTypes();
    [[nodiscard]] virtual qint64 numberOfAffectedRows();
    [[nodiscard]] virtual quint64 columnCount();
    [[nodiscard]] virtual QString stringForColumn(const QString& column);
    [[nodiscard]] virtual QString stringForColumnIndex(quint64 index);
    [[nodiscard]] virtual QString trimmedStringForColumnIndex(quint64 index);
    [[nodiscard]] virtual QVariant boolForColumn(const QString& column);
    [[nodiscard]] virtual QVariant boolForColumnIndex(quint64 index);
    [[nodiscard]] virtual QVariant numberForColumn(const QString& column);
    [[nodiscard]] virtual QVariant numberForColumnIndex(quint64 index);
    [[nodiscard]] virtual QVariant objectForColumn(const QString& column);
    [[nodiscard]] virtual QVariant objectForColumnIndex(quint64 index);
};
