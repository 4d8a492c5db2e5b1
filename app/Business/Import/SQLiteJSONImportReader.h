#pragma once

#include "SQLiteImportData.h"
#include "VTError.h"

#include <QByteArray>
#include <QString>

// Turns a JSON file into import data. A top-level object is one record, an array the
// records; each object record contributes its keys as columns in first-seen order, keys
// matched as SQLite matches column names (SQLiteImportColumnNames: two keys of one record
// are two columns); other elements are logged and skipped. Nested arrays and objects
// arrive as their compact JSON text, members in the file's order. Numbers are read
// exactly (correctly rounded); a whole one that 64 bits hold is an integer, but negative
// zero stays real, and so does a number written without a fraction that 64 bits cannot
// hold, at either end of the range.
//
// The file is read as a stream of events, without recursion: memory holds the rows kept
// compactly and the record under way. The file is held to the bounds of an import
// (VTImportLimits): a string, number or nested value's bytes, a record's members and
// bytes, the nesting (1,024 levels, the document's own included) and the rows, each
// checked before the memory is taken; a file past one is refused, the refusal naming the
// line and the bound. Memory that runs out ends the reading with an error.
class SQLiteJSONImportReader
{
public:
    // NO with an error of domain "import", code 0 when the text is no JSON document: the
    // parser's message and the line and column it stopped at ("unterminated string at
    // line 3, column 9"), also for a number out of a double's range (where it begins);
    // from readFile also the file's name (or why it cannot be read). A file past a bound
    // of the import gets the bound's refusal instead.
    static bool readFile(const QString& path, SQLiteImportData* data, VTError* error);
    static bool readData(const QByteArray& bytes, SQLiteImportData* data, VTError* error);
};
