#pragma once

#include "VTError.h"

#include <QString>
#include <QStringList>

class SQLiteConnection;

// Changes of a document that could not be written into its file when the program had to
// end (a termination signal, or quitting while another program kept the file busy, or
// after the file was changed outside or its last save failed): the database as the
// document holds it is kept as a file of its own in the program's data folder, folder
// "Unsaved Changes" (mode 0700, each file 0600), named after the document and the time,
// and the next start of the program tells the user where it is. Nothing the user ran is
// lost without a word.
class SQLiteUnsavedChanges
{
public:
    SQLiteUnsavedChanges() = delete;

    // The folder, made private when it is missing; empty when it cannot be made.
    [[nodiscard]] static QString folder();

    // Keeps the database of `database` (a document's working copy, its statements waited
    // for) as a new file named after `documentName`, flushed to disk before it takes its
    // name. Answers its path, or an empty text with the reason.
    [[nodiscard]] static QString keep(SQLiteConnection& database, const QString& documentName, VTError* error);

    // The files kept that the user has not been told of yet, oldest first; from now on
    // they count as told.
    [[nodiscard]] static QStringList takeUntold();
};
