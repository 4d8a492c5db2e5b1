#pragma once

#include <QList>
#include <QStringList>
#include <QVariantList>

// What a file reader hands to the document's import: column names and rows of cells in
// column order. A cell is a text, a number (JSON numbers and booleans) or the null
// marker (an invalid QVariant).
struct SQLiteImportData
{
    QStringList columnNames;
    QList<QVariantList> rows;
    // Whether import column i may go to the table's column i by position (a CSV file
    // read without a header row).
    bool mapColumnsToIndex = false;
};
