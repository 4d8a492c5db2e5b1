#pragma once

#include "VTError.h"

#include <QString>

#include <optional>

class SQLiteDatabaseFile;

// The promises every road of a save keeps (written in place page by page, through SQLite's
// backup, into a file in write-ahead-log mode, or as a copy renamed over the file), kept in
// one place so that each road asks the same questions in the same words:
// - the file can be written, asked before the first byte of anything (a journal, a log, a
//   new file beside it) is written: a save that finds out only at its first page leaves
//   a journal behind that no program can roll back into a file it may not write;
// - a refusal says what was found (the file is read-only, or another user's), and that
//   the changes are still in the document.
class SQLiteSaveGuard
{
public:
    SQLiteSaveGuard() = delete;

    // Why this process may not write the file `target` leads to (links followed), as an
    // open for writing with its effective ids and capabilities would find it: the file's
    // mode or owner, or a file system mounted read-only. None when it may, and when the
    // file does not exist (a new file is the folder's question). No descriptor is opened
    // on the file: closing one would drop the process's SQLite locks on it.
    [[nodiscard]] static std::optional<VTError> refusalToWrite(const QString& target);

    // The same for the file SQLite holds open for a save, asked under its lock before the
    // first byte of a journal or log: refused where SQLite opened it for reading only
    // (which is how it opens a file it may not write), or where the file is refused by its
    // name as above (its mode changed since SQLite opened it).
    [[nodiscard]] static std::optional<VTError> refusalToWrite(const QString& target, const SQLiteDatabaseFile& file);

    // The code of the errors above.
    static constexpr qint64 ReadOnlyCode = 32;
};
