#pragma once

#include <QByteArray>
#include <QString>

// The files the program names beside a user's file while it writes a new one to take its
// place: ".<file>.<kind>-XXXXXX" (six letters or digits), and SQLite's "-journal" of
// such a file. Their writer locks (flock) the file from the moment it has its name until
// the file is renamed over the user's file or removed, so a file of this naming whose lock
// nobody holds was left by a writer that was killed, and can go.
//
// A file name so long that this name and its journal would pass the file system's limit
// of 255 bytes gets the short form ".tabulo-<kind>-XXXXXX" ("tabulo-save" stays itself)
// instead, with the same locking.
//
// Only names of exactly these forms are ever removed: the user's own files beside theirs
// (a "<file>.bak", a "<file>-journal") are never touched.
class SQLiteSideFile
{
public:
    SQLiteSideFile() = delete;

    // The kinds: a save of a document, an upgrade of an SQLite 2 file.
    static inline const QString SaveKind = QStringLiteral("tabulo-save");
    static inline const QString UpgradeKind = QStringLiteral("upgrade");

    // ".<file>.<kind>-" for the file `target`, or the short form when that is too long.
    [[nodiscard]] static QString prefix(const QString& target, const QString& kind);
    // The short form's ".tabulo-<kind>-".
    [[nodiscard]] static QString shortPrefix(const QString& kind);
    // The longest name in bytes a file may have.
    static constexpr qsizetype NameMax = 255;
    // `prefix` and six random letters or digits, encoded for the file system.
    [[nodiscard]] static QByteArray randomName(const QString& prefix);

    // Makes a new, empty file of this naming beside `target` (mode 0600) and locks it.
    // Answers its descriptor, which holds the lock until the caller closes it, and its path
    // in `path`; -1 with errno in `code` when no file could be made.
    static int create(const QString& target, const QString& kind, QString* path, int* code);

    // Removes the files of either kind beside `target` (in either form: a short one may
    // have been left by any long-named file of the folder) whose writer no longer runs, and
    // the journals of those (or of such files already gone); answers how many files went.
    static int removeLeftovers(const QString& target);
};
