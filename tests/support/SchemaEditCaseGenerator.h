#pragma once
// Seeded small schemas with rows and one edit, drawn from what a user can make:
//
// - tables: INTEGER PRIMARY KEY with and without AUTOINCREMENT (the last rows deleted, so
//   the counter runs ahead of the rows), no key, column and composite keys, WITHOUT ROWID
//   (now and then with a key over every column), STRICT; columns with NOT NULL, DEFAULT
//   (literals, negative numbers, strings, expressions), COLLATE, UNIQUE, CHECKs naming the
//   column, generated columns (VIRTUAL, STORED); table UNIQUE on several columns and CHECKs
//   naming several; foreign keys (column and composite) with every action, DEFERRABLE
//   INITIALLY DEFERRED, two keys on one column that differ in deferrability, and ON UPDATE
//   CASCADE chains through keys that are themselves foreign keys;
// - names with spaces, quotes (' and "), brackets, non-ASCII letters, and tables named like
//   common columns (name, status, date, user);
// - indexes: plain, UNIQUE, partial, on expressions, with COLLATE and DESC;
// - views: column lists, SELECT *, joins, views over views;
// - triggers: BEFORE, AFTER, INSTEAD OF on views, on INSERT, UPDATE, UPDATE OF and DELETE,
//   with WHEN, bodies that name their own and other tables, and TEMP triggers run in the
//   session (Edit::sessionStatements);
// - every reference (trigger ON clauses, view FROM clauses, index ON clauses, bodies)
//   spelled in another letter case and in every quoting: bare, "x", [x], `x`, and 'x' where
//   SQLite takes a string for a name.
//
// The edit is one of every Edit kind, now and then one SQLite refuses (a name already
// taken, a rename that changes only the case, a key column dropped, NOT NULL over NULLs, a
// default that is not constant, a type a STRICT table does not know).
//
// The twins dimension (makeTwins) is narrower and sharper: names SQLite keeps apart though
// Unicode case folding makes them one (ä/Ä, k/KELVIN SIGN, s/long s, the three dz digraphs,
// é/É, i/dotted I/dotless i) as the columns of a parent and a child table (themselves twins by
// name) joined by foreign keys between twins, crossed and with ON DELETE CASCADE or SET NULL,
// rows whose cascades tell the columns apart, now and then a view and a trigger naming the
// twins; the edit renames, retypes, drops, moves or constrains a twin (or renames a table),
// now and then to another twin. Now and then the session first makes a TEMP table or view of
// the edited table's name (or its twin's) with a row of its own.
//
// Each statement is tried on a scratch database as it is drawn and kept only when SQLite
// takes it, so every case is a schema SQLite accepts.

#include "SchemaEditDriver.h"

#include <QStringList>

namespace SchemaEditOracle {

struct SchemaCase
{
    quint64 seed = 0;
    QStringList statements; // the file's schema and rows
    Edit edit;              // with the session's statements
};

class SchemaEditCaseGenerator
{
public:
    static SchemaCase make(quint64 seed, bool sessionTriggers = true);
    // `sessionObjects` false when the driver cannot run Query-tab statements.
    static SchemaCase makeTwins(quint64 seed, bool sessionObjects = true);
};

} // namespace SchemaEditOracle
