#pragma once

#include "SQLiteTestFixture.h"

#include "SQLTableManager.h"
#include "SQLiteChange.h"
#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The position of the column named `name` in `table`; -1 when it has none.
inline qsizetype positionOfColumn(const SQLiteTable& table, const QString& name)
{
    const auto columns = table.columns();
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns.at(i)->name() == name)
            return i;
    }
    return -1;
}

// An edit that SQLite cannot tell from no edit but that changes the table's CREATE text:
// the first typed column's type in the other letter case. A table edited so is rebuilt,
// where a table edited in no way is left as it is.
inline void retypeInOtherCase(SQLiteTable& table)
{
    for (const auto& column : table.columns()) {
        const QString type = column->dataType();
        if (type.isEmpty())
            continue;
        column->setDataType(type == type.toUpper() ? type.toLower() : type.toUpper());
        return;
    }
}

// For application tests only. A fresh database file in a private temporary folder,
// opened, with helpers to read its schema and to compare whole states.
class RebuildTestDatabase : public SQLiteTestFixture
{
protected:
    // Every row of the query, each as "v1|v2|...", in query order.
    QStringList rows(const QString& sql)
    {
        QStringList result;
        auto cursor = db->executeQuery(sql);
        if (!cursor)
            return {QStringLiteral("<query failed: %1>").arg(db->lastErrorMessage())};
        while (cursor->next()) {
            QStringList values;
            for (int i = 0; i < cursor->columnCount(); ++i) {
                const QVariant value = cursor->value(i);
                values << (value.isNull() ? QStringLiteral("NULL") : value.toString());
            }
            result << values.join(QLatin1Char('|'));
        }
        return result;
    }

    // The schema text and every row of every table.
    QStringList dump()
    {
        QStringList result = rows(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name"));
        for (const QString& name : rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")))
            result << rows(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(SQLiteTable::escapeTableNamed(name)));
        return result;
    }

    QList<std::shared_ptr<SQLiteTable>> readSchema()
    {
        VTError error;
        tables = SQLTableManager::tablesForDatabase(db.get(), nullptr, &error);
        return tables;
    }

    std::shared_ptr<SQLiteTable> table(const QString& name)
    {
        readSchema();
        for (const auto& table : tables) {
            if (table->name() == name)
                return table;
        }
        return nullptr;
    }

    // A working copy under a process-unique name, as a designer makes it.
    static std::shared_ptr<SQLiteTable> workingCopy(const SQLiteTable& table)
    {
        std::shared_ptr<SQLiteTable> copy = table.copyTable();
        copy->setName(QUuid::createUuid().toString(QUuid::WithoutBraces));
        return copy;
    }

    // Rebuilds `name` after `edit` has changed a working copy of it; the edited copy lands
    // in `edited` when asked for.
    bool rebuildTable(const QString& name, const std::function<void(SQLiteTable&)>& edit,
                      const SQLTableManager::ColumnMapping* mapping, VTError* error = nullptr,
                      std::shared_ptr<SQLiteTable>* edited = nullptr)
    {
        const auto live = table(name);
        EXPECT_NE(live, nullptr) << name.toStdString();
        if (!live)
            return false;
        const auto copy = workingCopy(*live);
        edit(*copy);
        if (edited)
            *edited = copy;
        VTError rebuildError;
        const bool ok = SQLTableManager::updateTable(live.get(), *copy, *db, mapping, &rebuildError);
        if (error)
            *error = rebuildError;
        return ok;
    }

    // What the confirm sheet lists for `edit` of the table `name`: each object's label and
    // what the edit does to it, in the sheet's order.
    QStringList sheetLines(const QString& name, const std::function<void(SQLiteTable&)>& edit,
                           const SQLTableManager::ColumnMapping* mapping = nullptr)
    {
        const auto live = table(name);
        EXPECT_TRUE(live) << name.toStdString();
        if (!live)
            return {};
        const auto copy = workingCopy(*live);
        edit(*copy);
        VTError error;
        QStringList lines;
        for (const auto& change : SQLTableManager::dependentChanges(*live, *copy, *db, mapping, &error))
            lines << change->target()->displayName() + QStringLiteral(" - ") + change->changeDescription();
        EXPECT_FALSE(error.isSet()) << error.toString().toStdString();
        return lines;
    }

    void expectClean()
    {
        EXPECT_EQ(rows(QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
        EXPECT_EQ(rows(QStringLiteral("PRAGMA foreign_key_check")), QStringList());
        EXPECT_FALSE(db->inTransaction());
    }

    QList<std::shared_ptr<SQLiteTable>> tables;
};
