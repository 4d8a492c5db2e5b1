#pragma once

#include <QList>
#include <QStringList>
#include <QVariantList>

#include <memory>

class SQLiteCSVImportRows;
class SQLiteImportRowStore;

// What a file reader hands to the document's import: column names and rows of cells in
// column order. A cell is a text, a number (JSON numbers and booleans) or the null
// marker (an invalid QVariant).
struct SQLiteImportData
{
    QStringList columnNames;
    QList<QVariantList> rows;
    // A CSV file read for the document: its rows stay in the file's copy (and `rows` is
    // empty) until the insertion reads them again.
    std::shared_ptr<const SQLiteCSVImportRows> csvRows;
    // A JSON or XML file read for the document: its rows, kept compactly (and `rows` is
    // empty).
    std::shared_ptr<const SQLiteImportRowStore> storedRows;
    // Whether import column i may go to the table's column i by position (a CSV file
    // read without a header row).
    bool mapColumnsToIndex = false;
    // Set when the file was read only in part or had to be repaired: what was wrong,
    // where, and how many rows were read. The user is told before anything is imported.
    QString notice;

    // Hands over the names and compactly kept rows of a JSON or XML file.
    void setStoredRows(QStringList names, std::shared_ptr<const SQLiteImportRowStore> stored)
    {
        columnNames = std::move(names);
        rows.clear();
        storedRows = std::move(stored);
        mapColumnsToIndex = false;
    }
};
