#pragma once
// One schema edit as a user makes it in the table designer (or the rename of a table), and
// what the user was told: the only door through which the independent schema-edit oracle
// (SchemaEditOracle) reaches the program. The oracle's generator, its own rebuild and its
// lookups know nothing else of the program.

#include <QString>
#include <QStringList>

namespace SchemaEditOracle {

struct Edit
{
    enum class Kind
    {
        RenameTable,  // the table renamed to `newName`
        RenameColumn, // `column` renamed to `newName`
        AddColumn,    // a column added last: `newName`, typed `type` (may be empty), with `defaultText` when set
        DropColumn,   // `column` removed
        Retype,       // `column` given the declared type `type`
        SetDefault,   // `column` given the default `defaultText`, or none if empty
        SetNotNull,   // `column` made NOT NULL (`flag` true) or nullable again (`flag` false)
        MoveColumn,   // `column` moved to position `position` (0 is first)
    };
    Kind kind = Kind::RenameTable;
    QString table; // the edited table, as sqlite_master names it
    QString column;
    QString newName;
    QString type;
    // The SQL of a DEFAULT clause, read as SQLite reads `DEFAULT <defaultText>` whatever the
    // column's type: a literal ('x', X'00'), a signed number, or a constant expression in
    // parentheses. On a TEXT or VARCHAR column too, (lower('AB')) asks for the default 'ab',
    // not for the string '(lower(''AB''))'.
    QString defaultText;
    bool flag = true;
    int position = 0;
    // Statements the user ran in the document's Query tab before making the edit (TEMP
    // triggers on the document's tables): they live on the document's connection only.
    QStringList sessionStatements;
};

struct EditResult
{
    bool applied = false; // the edit was confirmed and carried out, and the window said it went well
    QString refusal;      // what the user read where it was refused or failed
    // The objects (views, triggers, indexes, and other tables whose foreign keys the edit
    // rewrites) the confirm sheet named as changed, re-made or dropped by the edit, by name.
    QStringList sheetObjects;
    // The CREATE text of every object of the temp schema on the document's connection once
    // the edit is over (before the document closes), in the order SQLite lists them
    // (`SELECT sql FROM temp.sqlite_master ORDER BY rowid`): where the TEMP triggers of
    // `sessionStatements` went.
    QStringList tempSchema;
};

class SchemaEditDriver
{
public:
    virtual ~SchemaEditDriver() = default;
    // A document opened on the file at `path`, `edit.sessionStatements` run in its Query tab,
    // the edit made in the designer of `edit.table` and confirmed on the sheet, the document
    // saved and closed: the file then holds what the program made of it.
    virtual EditResult apply(const QString& path, const Edit& edit) = 0;
};

} // namespace SchemaEditOracle
