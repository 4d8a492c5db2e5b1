#pragma once

#include "VTError.h"

#include <QString>

// Writes a database over the user's file so that a crash, a power loss or a kill at any
// moment leaves that file either as it was or as written, never part of each: the bytes
// go to a new file beside it, which is flushed and then renamed over it, and the folder
// is flushed so that the rename itself lasts. Nothing else is flushed.
//
// The new file is made without a name where the file system allows it, and named only
// just before the rename; under a name it is always ".<file>.tabulo-save-XXXXXX" and
// locked while its save runs, so that a later save or opening of the same file can tell
// a file that a killed save left behind from one being written now, and remove it.
class SQLiteFileSaver
{
public:
    // Replaces `target` with a copy of the file at `source`. The new file keeps the mode of
    // the file it replaces, and its owner and group where the process may set them; a new
    // file gets the mode any new file of the user gets. A target that the user may not
    // write is refused. NO (with the reason) when anything fails; the target is then as
    // it was and nothing is left beside it.
    //
    // When `written` is given and the save succeeds, it receives a descriptor open for
    // reading on the file just written, for copies of exactly those bytes; -1 otherwise.
    // When `replaced` is given, it receives a descriptor of the file that was replaced:
    // its blocks are freed only when that closes, which for a large file takes a good part
    // of a copy's time, so a caller that must not wait closes it later, elsewhere. The
    // caller closes both.
    static bool replace(const QString& source, const QString& target, VTError* error, int* written = nullptr,
                        int* replaced = nullptr);

    // Removes what interrupted saves, and interrupted upgrades of SQLite 2 files, left
    // beside `target` (SQLiteSideFile: files of their naming whose writer no longer
    // runs); answers how many went.
    static int removeLeftovers(const QString& target);

    // Deletes the "-wal" and "-shm" beside `path`; NO when one stays.
    static bool removeCompanions(const QString& path, VTError* error);

    // The start of the names of the new files beside `target`.
    [[nodiscard]] static QString leftoverPrefix(const QString& target);
};
