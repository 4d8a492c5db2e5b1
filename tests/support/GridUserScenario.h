#pragma once
// The starting file of one user sequence: a few groups of tables and views drawn from a
// catalogue of what users keep in SQLite files, filled with values of every storage class,
// and the time zone and the preference the sequence starts with.
//
// The catalogue (one group each; a sequence draws three to five):
//   plain  a rowid table without key: untyped column with every storage class, repeated rows
//   ipk    INTEGER PRIMARY KEY, NOT NULL with a default, REAL, BLOB
//   auto   INTEGER PRIMARY KEY AUTOINCREMENT, a UNIQUE nullable text
//   comp   composite key of a rowid table, NULL allowed in it (NULL-keyed twins)
//   nk     nullable TEXT PRIMARY KEY with several NULL keys
//   wr     WITHOUT ROWID, composite key of text and integer
//   tk     DATETIME PRIMARY KEY: a stored number and a stored text that show the same date
//   ts/tv  DATETIME, TIMESTAMP and DATE columns; a view over them with INSTEAD OF triggers
//   tkw    WITHOUT ROWID with a TIMESTAMP in its key, the same clashes
//   gen    generated columns, VIRTUAL and STORED
//   tr     triggers that change other rows and the edited row, and log to another table
//   fk     foreign keys: ON DELETE/UPDATE CASCADE, ON DELETE SET NULL, NO ACTION
//   pv     a view whose rows repeat, with INSTEAD OF UPDATE and DELETE triggers
//   ro     a view without triggers (read-only)
//   st     a STRICT table with a CHECK constraint and an ANY column
//   u8     text keys and values that are not UTF-8
//   uq     no key, a UNIQUE column holding NULLs
// A second catalogue holds tables whose rows SQLite itself may delete or put in on a change
// (drawn where a sequence's focus asks for them; GridUserRunner):
//   rp     INTEGER PRIMARY KEY ON CONFLICT REPLACE beside a UNIQUE ON CONFLICT REPLACE text
//   rw     WITHOUT ROWID, a text key and a UNIQUE integer, both ON CONFLICT REPLACE
//   rt     triggers that INSERT OR REPLACE into the edited table (the next row, row 1) and
//          into another table (the last value written, keyed by a word)
//   ad     tables whose every column has a default: AUTOINCREMENT with NOT NULL DEFAULT and a
//          plain DEFAULT (empty at times), an INTEGER PRIMARY KEY with defaults of each class
// Dates: 29 February (2000, 2024), the days on which the zone's clocks change in 2024 (noon,
// an hour either side of the change, and inside a repeated hour), 2001-01-01 00:00 UTC,
// 1993 and 2024 twins of one wall time, stored as numbers (seconds since 2001), as texts in
// the shown form and in ISO form, as NULL and as words.

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTimeZone>

namespace GridUserModel {

// Which tables a sequence draws.
enum class Focus
{
    Catalogue, // three to five groups of the first catalogue
    Replace,   // every group of the second catalogue, and one or two of the first
    All,       // three to six groups of both catalogues
};

class Scenario
{
public:
    // UTC, Europe/Berlin, America/New_York, and half-hour offsets with and without
    // daylight-saving time: Asia/Kolkata, Australia/Adelaide.
    static const QList<QByteArray>& zones();
    static Scenario generate(quint64 seed, Focus focus = Focus::Catalogue);
    // The focus a name gives ("replace", "all"; anything else the first catalogue), as the
    // environment variable of the long runs holds it.
    static Focus focusNamed(const QString& name);
    // Wall times ("yyyy/MM/dd HH:mm:ss") that occur in `zone`: the dates above.
    static QStringList localDates(const QTimeZone& zone);

    QByteArray zone;
    bool datesShown = false;
    QStringList groups;
    QStringList statements;
    // The tables of the second catalogue's groups: the acts that pick a table pick these
    // first where there are some.
    QStringList focusObjects;

    QString sql() const { return statements.join(QStringLiteral(";\n")) + QLatin1Char(';'); }
};

} // namespace GridUserModel
