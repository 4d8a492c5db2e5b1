#pragma once

#include <QString>

// The private folder (mode 0700) in the temporary folder that holds this process's
// working copies and saved versions. The folder is made on first use and removed when
// the program ends normally. A program that is killed cannot remove it, so the folder
// carries a lock held for as long as its process lives: a later start of the program
// removes every such folder whose lock nobody holds any more.
class SQLiteWorkingFolder
{
public:
    // The folder of this process, made (with its held lock) on the first call.
    [[nodiscard]] static QString path();
    // A new unique file name in it, formatted "%@.sqlite" around a fresh identifier.
    [[nodiscard]] static QString newDatabasePath();
    // The same with another extension: a private file that has to go with the folder
    // when the program is killed (a copy of a file being imported). Empty when the folder
    // could not be made.
    [[nodiscard]] static QString newFilePath(const QString& extension);

    // Removes the working folders in `parent` whose owning process has gone; answers how
    // many went. A folder that has no lock (made by a program without one, or being made
    // right now) is left alone: nothing tells whether its owner lives.
    static int removeAbandonedFolders(const QString& parent);
    // The same for the folder in which path() makes the folders.
    static int removeAbandonedFolders();

    // The name of the lock file inside each folder.
    static inline const QString OwnerLockName = QStringLiteral(".owner.lock");
};
