/*
 * Makes the edit on a file either by ALTER TABLE or by the 12 steps, and reports both ways in one
 * ReferenceOutcome. sqlite() and fallback() each hand their work to onSession(), which opens the
 * connection, runs the session's statements, does the work and then reads the temp schema. An
 * empty alterStatement() is what sends sqlite() to the 12 steps, while fallback() chooses by the
 * kind of edit.
 */
#include "SchemaEditReference.h"

#include "SchemaEditDatabase.h"
#include "SchemaEditSqlText.h"
#include "SchemaEditTableText.h"
#include "SchemaEditTwelveStep.h"

namespace SchemaEditOracle {

using Text = SchemaEditSqlText;

QString SchemaEditReference::alterStatement(const Edit& edit)
{
    // The `main.` matters: without it SQLite would look in temp first and could alter a temp table
    // of the same name.
    const QString table = "ALTER TABLE main." + Text::quoted(edit.table);
    switch (edit.kind) {
    case Edit::Kind::RenameTable:
        return table + " RENAME TO " + Text::quoted(edit.newName);
    case Edit::Kind::RenameColumn:
        return table + " RENAME COLUMN " + Text::quoted(edit.column) + " TO " + Text::quoted(edit.newName);
    case Edit::Kind::AddColumn:
        return table + " ADD COLUMN " + SchemaEditTableText::columnDefinition(edit);
    case Edit::Kind::DropColumn:
        return table + " DROP COLUMN " + Text::quoted(edit.column);
    default:
        return {};
    }
}

// Runs `statements` in one transaction, kept only when they all succeed and the file then
// passes its integrity check.
static ReferenceOutcome alterInTransaction(SchemaEditDatabase& db, const QStringList& statements)
{
    ReferenceOutcome out;
    out.how = statements.join(QLatin1String(";\n"));
    // With one transaction around them, the two renames of fallback() are kept together or not at
    // all.
    db.exec(QStringLiteral("BEGIN"));
    for (const QString& statement : statements)
        if (const QString e = db.exec(statement); !e.isEmpty()) {
            db.exec(QStringLiteral("ROLLBACK"));
            out.refusal = e;
            return out;
        }
    // The check has to come before COMMIT, while the change can still be rolled back. A sound file
    // gives the single row `ok`; otherwise the rows describe the problems and become the refusal.
    const QStringList integrity = db.firstColumn(QStringLiteral("PRAGMA integrity_check"));
    if (integrity != QStringList{QStringLiteral("ok")}) {
        db.exec(QStringLiteral("ROLLBACK"));
        out.refusal = "SQLite's ALTER leaves integrity_check failing: " + integrity.join(QLatin1String("; "));
        return out;
    }
    out.applied = db.exec(QStringLiteral("COMMIT")).isEmpty();
    return out;
}

// No BEGIN is sent here, unlike in alterInTransaction(): the connection goes to
// SchemaEditTwelveStep as it is.
static ReferenceOutcome twelveSteps(SchemaEditDatabase& db, const Edit& edit, SchemaEditTwelveStep::Mode mode)
{
    SchemaEditTwelveStep steps;
    const SchemaEditTwelveStep::Result r = steps.apply(db, edit, mode);
    ReferenceOutcome out;
    out.applied = r.applied;
    out.refusal = r.refusal;
    out.givenUp = r.givenUp;
    out.how = "12 steps: " + r.statements.join(QLatin1String(";\n"));
    return out;
}

template<typename Work>
static ReferenceOutcome onSession(const QString& path, const Edit& edit, Work work)
{
    // Temp objects live only as long as their connection, so the session's statements, the work
    // and the reading of the temp schema must share this one.
    SchemaEditDatabase db(path);
    for (const QString& statement : edit.sessionStatements)
        db.exec(statement);
    ReferenceOutcome out = work(db);
    // Read after the work, because a rename can rewrite the text of temp triggers and views.
    out.tempSchema = db.firstColumn(QStringLiteral("SELECT sql FROM temp.sqlite_master ORDER BY rowid"));
    return out;
}

ReferenceOutcome SchemaEditReference::sqlite(const QString& path, const Edit& edit)
{
    return onSession(path, edit, [&](SchemaEditDatabase& db) {
        const QString alter = alterStatement(edit);
        return alter.isEmpty() ? twelveSteps(db, edit, SchemaEditTwelveStep::Mode::Strict) : alterInTransaction(db, {alter});
    });
}

ReferenceOutcome SchemaEditReference::fallback(const QString& path, const Edit& edit)
{
    return onSession(path, edit, [&](SchemaEditDatabase& db) {
        switch (edit.kind) {
        case Edit::Kind::RenameTable:
            // For t to T, the first statement renames t to the interim name and the second renames
            // that to T, as `back` keeps the edit's own newName. A new name spelled exactly like
            // the old one is left without a fallback.
            if (Text::sameName(edit.table, edit.newName) && edit.table != edit.newName) {
                Edit away = edit;
                away.newName = QStringLiteral("schema_edit_oracle_renamed");
                Edit back = edit;
                back.table = away.newName;
                return alterInTransaction(db, {alterStatement(away), alterStatement(back)});
            }
            break;
        case Edit::Kind::AddColumn:
            return twelveSteps(db, edit, SchemaEditTwelveStep::Mode::Strict);
        case Edit::Kind::DropColumn:
            return twelveSteps(db, edit, SchemaEditTwelveStep::Mode::GiveUpObjects);
        default:
            break;
        }
        ReferenceOutcome none;
        none.refusal = QStringLiteral("no other way to make the edit");
        return none;
    });
}

} // namespace SchemaEditOracle
