#pragma once

#include "SQLiteImportData.h"
#include "VTError.h"

#include <QByteArray>
#include <QString>

#include <functional>

// Turns an XML file into import data: every element directly below the root is one row
// and its attributes are the cells; names are merged ignoring case in first-seen order
// (a later attribute of the same name wins). Element names, text and deeper elements are
// ignored; values stay text.
//
// Malformed markup is repaired where the parser can (libxml2's recover mode: unclosed
// and mismatched tags are closed, content after the root element is dropped, a broken
// attribute keeps what could be read). The file is only read: no network access, no
// external entities or DTDs are loaded.
class SQLiteXMLImportReader
{
public:
    // 0 to 100 while the rows are built.
    using Progress = std::function<void(double percentage)>;

    // NO with an error of domain "import", code 0 when the text cannot be repaired into a
    // document with a root element: the parser's message and the line and column it stopped
    // at; from readFile also the file's name (or why it cannot be read).
    static bool readFile(const QString& path, const Progress& progress, SQLiteImportData* data, VTError* error);
    static bool readData(const QByteArray& bytes, const Progress& progress, SQLiteImportData* data, VTError* error);
};
