#pragma once
// What the document does when it reads its file again (the user's "Reload"), on a
// working copy alone: a fresh copy of the file becomes the copy in use (the versions move
// over to it), then the earlier copy is closed and goes.

#include "SQLiteConnection.h"
#include "SQLiteWorkingCopy.h"

inline bool reloadWorkingCopy(SQLiteWorkingCopy& document, const QString& file, VTError* error)
{
    const std::shared_ptr<SQLiteConnection> earlier = document.database();
    const QString earlierPath = document.path();
    const SQLiteWorkingCopy::Copy reloaded = SQLiteWorkingCopy::open(file, error);
    if (!reloaded.database)
        return false;
    earlier->close();
    document.install(reloaded);
    SQLiteWorkingCopy::removeFiles(earlierPath);
    return true;
}
