// Every table of the Chinook sample exported as CSV and imported into an empty copy of
// itself through the CSV reading, the import's NULL rule, the name matching and the
// insertion gives the same rows.

#include "CSVExporter.h"
#include "CSVImportFile.h"
#include "DatabaseImportHelper.h"
#include "SQLTableManager.h"
#include "SQLiteCSVImportReader.h"
#include "SQLiteCSVImportRows.h"
#include "SQLiteConnection.h"
#include "SQLiteImportInserter.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "TestSupport.h"
#include "VTExportRows.h"
#include "VTImportTableColumnMappingWindowController.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Table names go into the SQL text through arg(), since SQLite binds values but not identifiers,
// so each name has to be escaped first.
QString quoted(const QString& name)
{
    return SQLiteTable::escapeTableNamed(name);
}

// Takes the first column of the first row. A query that fails or gives no row yields -1, which
// cannot pass for the 0 that the EXCEPT checks expect.
qint64 count(SQLiteConnection& connection, const QString& sql)
{
    auto cursor = connection.executeQuery(sql);
    return cursor && cursor->next() ? cursor->value(0).toLongLong() : -1;
}

} // namespace

TEST(ChinookRoundTripTest, EachExportedTableImportsIntoAnEmptyTableAsTheSameRows)
{
    // Declared before the connections, so it is destroyed after them and the folder goes only once
    // they are gone.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString chinook;
    COPY_TEST_DATA(chinook, "Chinook_Sqlite.sqlite", dir);
    SQLiteConnection source(chinook);
    ASSERT_TRUE(source.openReadOnly());
    const QString targetPath = dir.filePath(QStringLiteral("target.sqlite"));
    SQLiteConnection target(targetPath);
    ASSERT_TRUE(target.open());
    // The document's way: the file's copy read twice (names and counts, then the rows as
    // they are written), into a second copy of the schema.
    SQLiteConnection streamed(dir.filePath(QStringLiteral("streamed.sqlite")));
    ASSERT_TRUE(streamed.open());

    // Pairs of table name and CREATE statement. SQLite's own tables, such as sqlite_sequence, are
    // left out because a statement cannot create them. The order is alphabetical, not by
    // reference, so a table may be filled before the one it refers to.
    QList<std::pair<QString, QString>> schema;
    if (auto cursor = source.executeQuery(QStringLiteral(
            "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name"))) {
        while (cursor->next())
            schema.append({cursor->value(0).toString(), cursor->value(1).toString()});
    }
    // Guards the loops below: with an empty list they would check nothing and the test would pass.
    ASSERT_EQ(schema.size(), 11);
    for (const auto& [name, sql] : schema) {
        ASSERT_TRUE(target.executeUpdate(sql)) << sql.toStdString();
        ASSERT_TRUE(streamed.executeUpdate(sql)) << sql.toStdString();
    }

    VTError error;
    // Read after the CREATE statements have run, or there would be no tables to find. These
    // descriptions serve both copies, whose schemas are the same.
    const QList<std::shared_ptr<SQLiteTable>> tables = SQLTableManager::tablesForDatabase(&target, nullptr, &error);
    for (const auto& [name, sql] : schema) {
        SCOPED_TRACE(name.toStdString());
        QStringList headers;
        QList<QVariantList> rows;
        {
            auto cursor = source.executeQuery(QStringLiteral("SELECT * FROM %1").arg(quoted(name)));
            ASSERT_TRUE(cursor);
            // Names and values come from the same cursor, so the headers stand in the order of the
            // cells.
            for (int i = 0; i < cursor->columnCount(); ++i)
                headers.append(cursor->columnName(i));
            while (cursor->next()) {
                QVariantList row;
                for (int i = 0; i < cursor->columnCount(); ++i)
                    row.append(cursor->value(i));
                rows.append(row);
            }
        }
        const QString csv = dir.filePath(name + QStringLiteral(".csv"));
        ASSERT_TRUE(CSVExporter::exportData(VTExportRows::fromList(rows), headers, csv, {}, &error))
            << error.localizedDescription().toStdString();

        SQLiteImportData data;
        ASSERT_TRUE(SQLiteCSVImportReader::readFile(csv, {0, QStringLiteral("<Auto>"), true}, &data, &error))
            << error.localizedDescription().toStdString();
        ASSERT_TRUE(data.csvRows);
        // The header line must become the column names and not a row: a table of 25 rows has to
        // give 25 here, not 26.
        ASSERT_EQ(data.csvRows->rowCount(), rows.size());

        const auto read = CSVImportFile::readRows(csv, 0, QStringLiteral("<Auto>"), {}, &error);
        ASSERT_TRUE(read) << error.localizedDescription().toStdString();
        SQLiteImportData whole;
        ASSERT_TRUE(SQLiteCSVImportReader::dataFromRows(*read, true, &whole, &error));
        // The mapping below is built from data.columnNames but also places the cells of the other
        // reading, so both must agree on names and order.
        EXPECT_EQ(whole.columnNames, data.columnNames);
        // The size check that follows shows that the NULL rule drops no row.
        const QList<QVariantList> kept = DatabaseImportHelper::processNullsInCSV(whole.rows, whole.columnNames.size());
        ASSERT_EQ(kept.size(), rows.size());

        std::shared_ptr<SQLiteTable> table;
        for (const auto& candidate : tables)
            if (candidate->name() == name)
                table = candidate;
        ASSERT_TRUE(table);
        QStringList targetNames;
        for (const auto& column : table->columns())
            targetNames.append(column->name());
        const auto mapping = VTImportTableColumnMappingWindowController::matchColumns(data.columnNames, targetNames, false);
        const auto statement = SQLiteImportInserter::statementFor(*table, mapping);
        ASSERT_TRUE(statement);
        ASSERT_TRUE(SQLiteImportInserter::insertRows(target, *statement, kept, whole.columnNames.size(), {}, &error))
            << error.localizedDescription().toStdString();
        // The test applies no NULL rule to these rows itself, so the comparison below holds only
        // if the row source or the insertion does.
        ASSERT_TRUE(SQLiteImportInserter::insertRows(streamed, *statement, *data.csvRows, data.columnNames.size(), {},
                                                     &error))
            << error.localizedDescription().toStdString();
    }
    for (SQLiteConnection* imported : {&target, &streamed}) {
        // Both files hold tables of the same names, hence the main and src prefixes in each query
        // below.
        ASSERT_TRUE(imported->executeUpdate(QStringLiteral("ATTACH DATABASE ? AS src"), {chinook}));
        for (const auto& [name, sql] : schema) {
            SCOPED_TRACE(name.toStdString());
            const QString t = quoted(name);
            // EXCEPT compares sets and drops duplicates, so a row imported twice would show only
            // in this count.
            EXPECT_EQ(count(*imported, QStringLiteral("SELECT count(*) FROM main.%1").arg(t)),
                      count(*imported, QStringLiteral("SELECT count(*) FROM src.%1").arg(t)));
            // Rows the import altered or added. EXCEPT takes two NULLs as equal but NULL and an
            // empty string as different, so a NULL imported as '' leaves the count unchanged and
            // is caught here.
            EXPECT_EQ(count(*imported, QStringLiteral("SELECT count(*) FROM (SELECT * FROM main.%1 EXCEPT SELECT * FROM src.%1)").arg(t)), 0);
            // The other direction finds source rows that did not arrive.
            EXPECT_EQ(count(*imported, QStringLiteral("SELECT count(*) FROM (SELECT * FROM src.%1 EXCEPT SELECT * FROM main.%1)").arg(t)), 0);
        }
        imported->close();
    }
    source.close();
}
