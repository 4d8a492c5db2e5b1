/*
** CSVFILE: an SQLite virtual-table module that makes a CSV file queryable as a
** read-only table.  The first line of the file names the columns, every other
** line is a row, every value is text converted to UTF-8.
**
** Usage:
**
**    csvfile_register(db);
**    CREATE VIRTUAL TABLE t USING CSVFILE('/path/file.csv', 'CP1252', ';"');
**    SELECT rowid, * FROM t;
**
** Arguments: the path of the file (required); the encoding of the file as
** iconv names it (default CP1252); the separators, of which the first
** character is the field separator (default ';') and the second the quote
** character (default '"').  Each argument may be written with or without
** single quotes.  The row id of a row is the byte offset of its line in the
** file.
*/
#ifndef CSVFILE_H
#define CSVFILE_H

#ifdef __cplusplus
extern "C" {
#endif

struct sqlite3;

/* Registers the module as "CSVFILE" on a connection; SQLite's result code. */
int csvfile_register(struct sqlite3 *db);

#ifdef __cplusplus
}
#endif

#endif /* CSVFILE_H */
