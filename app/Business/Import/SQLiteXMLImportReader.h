#pragma once

#include "SQLiteImportData.h"
#include "VTError.h"

#include <QByteArray>
#include <QString>

#include <functional>

// Turns an XML file into import data: every element directly below the root is one row
// and its attributes are the cells; names are columns in first-seen order, matched as
// SQLite matches column names (SQLiteImportColumnNames: two attributes of one row are two
// columns). Element names, text and deeper elements are
// ignored; values stay text.
//
// The file is read as a stream: each child of the root becomes a row as soon as the
// parser has finished it, and the rows are kept compactly, so memory holds about the
// values, never the document. Values of any size are read whole.
//
// Malformed markup is repaired where the parser can (libxml2's recover mode: unclosed
// and mismatched tags are closed, content after the root element is dropped, a broken
// attribute keeps what could be read). Such a read still succeeds, but never silently:
// `notice` then says what was broken and where (an element left open: the line it was
// opened on, after which rows are missing), how many errors there were and how many rows
// were read. The file
// is only read: no network access, no external entities or DTDs are loaded, and entity
// expansion is bounded: entities of every kind (general and parameter ones) may add at
// most 16 MB of text to a file, every expansion counted, every reference in a value before
// it is expanded, and past that the file is refused with the entity's name and line.
// A file whose children of the root hold elements but no row has any attribute is
// refused with what the reader takes instead.
class SQLiteXMLImportReader
{
public:
    // 0 to 100 while the rows are read, twice a row: where the previous row ended in the
    // text, and where this one did.
    using Progress = std::function<void(double percentage)>;

    // NO with an error of domain "import", code 0 when the text cannot be repaired into a
    // document with a root element: the parser's message and the line and column it stopped
    // at, or why the parse broke off; from readFile also the file's name (or why it cannot
    // be read). Also NO when the rows have no attributes but elements below them: the
    // error says that the attributes of the root's children are the columns.
    // readFile hands the rows over compactly (`data->storedRows`), readData as values
    // (`data->rows`).
    static bool readFile(const QString& path, const Progress& progress, SQLiteImportData* data, VTError* error);
    static bool readData(const QByteArray& bytes, const Progress& progress, SQLiteImportData* data, VTError* error);
};
