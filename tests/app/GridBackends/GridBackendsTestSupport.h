/*
 * Sets up a SQLite file in a temporary directory and the objects that work on it, in a fixed
 * order: the connection, the schema script, the document and then the connection details, which
 * get the document as their delegate. The document answers from table models it read when it was
 * built or last reloaded. A schema change made later through the fixture's run is therefore not
 * seen until reload is called. Tests can compare those answers with the file itself by querying it
 * through rows.
 */
#pragma once
// A real database file in a private folder, SQLite connection details over it, and a
// small stand-in for the document that answers the back-ends' schema questions from
// models read by the real schema reader.

#include "SQLTableManager.h"
#include "SQLiteConnection.h"
#include "SQLiteDatabaseConnectionDetails.h"
#include "SQLiteDatabaseConnectionDetailsProtocol.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"

#include <QCollator>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

// Keeps a reference to the connection and does not own it, so the connection must outlive the
// document.
class TestDocument : public SQLiteDatabaseConnectionDetailsProtocol
{
public:
    explicit TestDocument(SQLiteConnection& database) : m_database(database) { reload(); }

    // Reads the schema again, as the document does after a change.
    void reload()
    {
        VTError error;
        m_tables = SQLTableManager::tablesForDatabase(&m_database, nullptr, &error);
    }

    QStringList sqliteTableNames() override
    {
        QStringList names;
        for (const auto& table : m_tables)
            names << table->name();
        // Sorted without regard to case, unlike the two lists for a single table below, which use
        // the plain string sort.
        return sortedUnique(names);
    }
    QStringList sqliteColumnNames() override
    {
        // Collects the columns of every table, so a name such as id that occurs in several tables
        // is listed once.
        QStringList names;
        for (const auto& table : m_tables) {
            for (const auto& column : table->columns())
                names << column->name();
        }
        return sortedUnique(names);
    }
    QStringList sqliteColumnsInTable(const QString& tableName) override
    {
        // An unknown table gives an empty list, not an error. The plain sort puts capitals first:
        // B comes before a.
        QStringList names;
        if (const auto table = find(tableName)) {
            for (const auto& column : table->columns())
                names << column->name();
        }
        names.sort();
        return names;
    }
    QStringList sqlitePrimaryKeyColumnsInTable(const QString& tableName) override
    {
        // Counted before the lookup, so a question about an unknown table counts too.
        ++keyQuestions;
        QStringList names;
        if (const auto table = find(tableName)) {
            for (const auto& column : table->primaryKeys())
                names << column->name();
        }
        // Sorted by name, so the order within the key is lost: PRIMARY KEY (b, a) answers a, b.
        names.sort();
        return names;
    }
    QList<std::shared_ptr<SQLiteTable>> sqliteTables() override { return m_tables; }

    // Grows by one with each question about key columns and is never reset here, so a test should
    // compare it with an earlier reading.
    int keyQuestions = 0;

private:
    // Compares names exactly, letter case included, although SQLite itself would take T for t.
    std::shared_ptr<SQLiteTable> find(const QString& name) const
    {
        for (const auto& table : m_tables) {
            if (table->name() == name)
                return table;
        }
        return nullptr;
    }
    static QStringList sortedUnique(QStringList names)
    {
        // Removes exact duplicates only, so Id and id both stay. They compare as equal below, and
        // the stable sort keeps them in the order they came.
        names.removeDuplicates();
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(names.begin(), names.end(),
                         [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
        return names;
    }

    SQLiteConnection& m_database;
    QList<std::shared_ptr<SQLiteTable>> m_tables;
};

class BackendFixture : public ::testing::Test
{
protected:
    // Creates the schema, then the document and the details over it.
    void openWithSchema(const QString& script)
    {
        // A failed ASSERT leaves just this function, not the test that called it.
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("backends.sqlite"));
        db = SQLiteConnection::databaseWithPath(path);
        ASSERT_TRUE(db->open()) << db->lastErrorMessage().toStdString();
        // The script has to run before the document is built, because the document reads the
        // schema in its constructor.
        run(script);
        document = std::make_unique<TestDocument>(*db);
        details = std::make_shared<SQLiteDatabaseConnectionDetails>(QUrl::fromLocalFile(path), db);
        // The delegate is passed as a plain pointer; the fixture's document member keeps the
        // ownership.
        details->setDelegate(document.get());
    }

    void run(const QString& sql)
    {
        VTError error;
        ASSERT_TRUE(db->executeBatch(sql, &error)) << sql.toStdString() << ": " << error.toString().toStdString();
    }

    // The rows of a query, each as a list of values.
    QList<QVariantList> rows(const QString& sql)
    {
        // A null cursor ends the loop at once, so such a query gives an empty list just as one
        // without rows does.
        QList<QVariantList> result;
        auto cursor = db->executeQuery(sql);
        while (cursor && cursor->next()) {
            QVariantList row;
            for (int i = 0; i < cursor->columnCount(); ++i)
                row << cursor->value(i);
            result << row;
        }
        return result;
    }

    // The order of these members matters: they are destroyed from last to first, so the fixture
    // lets go of the details before their delegate, of the document before its connection, and of
    // the connection before the folder is deleted.
    QTemporaryDir dir;
    std::shared_ptr<SQLiteConnection> db;
    std::unique_ptr<TestDocument> document;
    std::shared_ptr<SQLiteDatabaseConnectionDetails> details;
};
