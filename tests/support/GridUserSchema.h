#pragma once
// What the user-side grid model knows of a file's tables and views, read from SQLite itself
// (sqlite_schema and its pragmas) on the model's second file.

#include "GridUserDatabase.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace GridUserModel {

struct ColumnInfo
{
    QString name;
    QString declaredType; // as SQLite reports it (a view's column reports its source's)
    bool notNull = false;
    int keyPosition = 0; // 1-based place in the declared primary key, 0 outside it
    bool generated = false;
    bool hasDefault = false;
    QString defaultText; // the default's SQL text, as SQLite reports it
};

struct ObjectInfo
{
    QString name;
    bool view = false;
    bool withoutRowid = false;
    bool strict = false;
    bool autoincrement = false;
    int integerKey = -1; // the INTEGER PRIMARY KEY column, which is the rowid
    QList<ColumnInfo> columns;
    QList<int> key; // the declared primary key's columns, in key order
    QList<QList<int>> uniqueIndexes;
    bool insteadOfUpdate = false;
    bool insteadOfDelete = false;
    bool hasTriggers = false;   // any trigger on this table or view
    bool inForeignKey = false;  // a child or a parent of a foreign key

    bool hasRowid() const { return !view && !withoutRowid; }
    int columnIndex(const QString& name) const;
    QStringList columnNames() const;
};

class Schema
{
public:
    static Schema read(const Database& database);

    const QList<ObjectInfo>& objects() const { return m_objects; }
    const ObjectInfo* find(const QString& name) const;

private:
    QList<ObjectInfo> m_objects;
};

} // namespace GridUserModel
