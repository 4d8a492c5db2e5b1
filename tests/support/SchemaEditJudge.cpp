/*
 * Judges one schema edit by making it twice on copies of the same file, once through the driver
 * and once through SQLite's reference, and comparing facts read from both results. Refusals are
 * settled first, then applied edits are held against the reference, the fallback, or a bare check
 * for losses where neither could make the edit. Only when the facts agree are probes run on
 * further copies, and only when nothing differs is the confirm sheet checked. The comparisons
 * search facts by the wording of their keys and values, so these helpers depend on the format
 * SchemaEditSnapshot produces.
 */
#include "SchemaEditJudge.h"

#include "SchemaEditDatabase.h"
#include "SchemaEditObjects.h"
#include "SchemaEditProbes.h"
#include "SchemaEditSqlText.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace SchemaEditOracle {

using Text = SchemaEditSqlText;
using Snapshot = SchemaEditSnapshot;

bool SchemaEditJudge::isFailure(Outcome outcome)
{
    // This relies on the order of the enum: RefusedValidEdit is the first failure and everything
    // declared after it is one too. A new outcome must go on the right side of that border.
    return outcome >= Outcome::RefusedValidEdit;
}

QString SchemaEditJudge::name(Outcome outcome)
{
    // Indexed by the enum's value, so the entries must stay in the order of Outcome, one for each.
    static const char* const names[] = {"right",           "both refuse",  "rightly refused", "beyond SQLite",
                                        "refused a valid edit", "refusal changed the file", "lost or broken",
                                        "differs",         "change not named on the sheet"};
    return QString::fromLatin1(names[int(outcome)]);
}

// The temp schema the session's statements make on a connection to `path`.
static QStringList sessionTempSchema(const QString& path, const QStringList& session)
{
    if (session.isEmpty())
        return {};
    SchemaEditDatabase db(path);
    // Errors are ignored: a statement SQLite refuses just adds nothing to the temp schema. The
    // schema has to be read on this same connection, since it ends with it.
    for (const QString& statement : session)
        db.exec(statement);
    return db.firstColumn(QStringLiteral("SELECT sql FROM temp.sqlite_master ORDER BY rowid"));
}

// The session's TEMP tables and views (not its triggers) by their CREATE text.
static QStringList tempTablesAndViews(const QStringList& tempSchema)
{
    QStringList out;
    for (const QString& sql : tempSchema)
        if (const SchemaObject o = SchemaEditObjects::fromSql(QStringLiteral("temp"), sql);
            o.type == QLatin1String("table") || o.type == QLatin1String("view"))
            out << sql;
    return out;
}

// The file's object a TEMP table or view of the session hides (SQLite reads an unqualified
// name as temp's first), or an empty string.
static QString hiddenFileObject(const QString& path, const QStringList& tempSchema)
{
    // Without a TEMP table or view nothing can be hidden, and the file is not opened. Otherwise
    // the first match is returned in the file's own spelling.
    const QStringList temp = tempTablesAndViews(tempSchema);
    if (temp.isEmpty())
        return {};
    SchemaEditDatabase db(path);
    const QStringList names = db.firstColumn(QStringLiteral("SELECT name FROM main.sqlite_master WHERE type IN ('table', 'view')"));
    for (const QString& sql : temp) {
        const QString name = SchemaEditObjects::fromSql(QStringLiteral("temp"), sql).name;
        for (const QString& fileName : names)
            if (Text::sameName(name, fileName))
                return fileName;
    }
    return {};
}

static int rowCount(const QString& rowsFact)
{
    static const QRegularExpression count(QStringLiteral(" \\| (\\d+) rows"));
    const auto match = count.match(rowsFact);
    // A fact holding " | 12 rows" gives 12. A missing fact or one without a count gives -1, which
    // ranks below even an empty table's 0, so losses reports a table whose rows can no longer be
    // read.
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

static bool compilesIn(const Facts& facts, const QString& objectKey)
{
    // A missing fact counts as good: no compiles fact reads as "yes", and no rows fact is an empty
    // string that does not start with "error". A view thus fails either by not compiling or by an
    // error when its rows are read.
    const QString compiles = facts.value(objectKey + ": compiles", QStringLiteral("yes"));
    const QString rows = facts.value(objectKey + ": rows");
    return compiles == QLatin1String("yes") && !rows.startsWith(QLatin1String("error"));
}

QString SchemaEditJudge::refusalRule(const SchemaCase& schemaCase, const Facts& original, const Facts& reference)
{
    const Edit& edit = schemaCase.edit;
    // Tried first, since the other rules assume an edit that has an effect.
    if (Snapshot::differences(original, reference).isEmpty())
        return QStringLiteral("NothingToChange");
    // Each entry of the fact is expected to start with its columns in parentheses. The "; " put in
    // front lets the first entry match like the later ones. Dropping a looks for "; (a) ", so a
    // key over a and b together does not match.
    const QString editedTable = Snapshot::key(QStringLiteral("table"), edit.table);
    if (edit.kind == Edit::Kind::DropColumn
        && (QStringLiteral("; ") + original.value(editedTable + ": foreign keys as written")).contains("; (" + Text::folded(edit.column) + ") "))
        return QStringLiteral("ForeignKeyGoesWithColumn");
    if (edit.kind == Edit::Kind::DropColumn)
        for (auto it = original.begin(); it != original.end(); ++it) {
            if (!it.key().startsWith(QLatin1String("trigger ")) && !it.key().startsWith(QLatin1String("temp trigger ")))
                continue;
            // The trigger's text is searched word by word, names carrying the prefix n: and the
            // keyword ON none. In "n:update n:of n:a on n:t", of is 1 and on is 3, so the words
            // between them are just n:a; dropping a from t matches. Requiring "n:update" right
            // before and the edited table right after keeps an "of" or "on" elsewhere in the text
            // from counting.
            const QStringList words = it.value().split(u' ');
            const int of = int(words.indexOf(QStringLiteral("n:of")));
            const int on = int(words.indexOf(QStringLiteral("on")));
            if (of > 0 && on > of && words.value(of - 1) == QLatin1String("n:update")
                && words.mid(of + 1, on - of - 1).contains("n:" + Text::folded(edit.column))
                && words.value(on + 1) == "n:" + Text::folded(edit.table))
                return QStringLiteral("UpdateOfDroppedColumn");
        }
    for (auto it = reference.begin(); it != reference.end(); ++it) {
        // The part before the first ": " names the object a fact belongs to. Only objects that
        // compiled before the edit count, so one already broken in the original does not excuse a
        // refusal.
        const QString object = it.key().section(QStringLiteral(": "), 0, 0);
        if (original.contains(object) && compilesIn(original, object) && !compilesIn(reference, object))
            return QStringLiteral("ReferenceBreaksObject");
    }
    return {};
}

QStringList SchemaEditJudge::losses(const Edit& edit, const Facts& original, const Facts& program)
{
    QStringList out;
    const QString editedTable = Snapshot::key(QStringLiteral("table"), edit.table);
    // After a table rename, the original's "table t: columns" must be looked up as "table u:
    // columns" in the program's facts; other keys stay as they are.
    auto mapped = [&](const QString& key) {
        if (edit.kind == Edit::Kind::RenameTable && key.startsWith(editedTable + u':'))
            return Snapshot::key(QStringLiteral("table"), edit.newName) + key.mid(editedTable.size());
        return key;
    };
    for (auto it = original.begin(); it != original.end(); ++it) {
        const QString key = mapped(it.key());
        // A key without ": " stands for the object itself. Tables are checked for presence by
        // their columns fact, other objects by this bare key, and the test for a space keeps
        // file-wide facts such as integrity_check out.
        const bool ownFact = !it.key().contains(QLatin1String(": "));
        if ((it.key().endsWith(QLatin1String(": columns")) && it.key().startsWith(QLatin1String("table ")))
            || (ownFact && it.key().contains(u' '))) {
            if (!program.contains(key))
                out << "lost: " + it.key();
        } else if (it.key().endsWith(QLatin1String(": compiles")) || it.key().startsWith(QLatin1String("view "))) {
            // An object that is gone was already reported as lost, so only those still present can
            // be broken. View facts end in this branch, rows included, so the row count below is
            // not applied to views.
            const QString object = it.key().section(QStringLiteral(": "), 0, 0);
            if (program.contains(object) && compilesIn(original, object) && !compilesIn(program, object))
                out << "broken: " + object + " (" + program.value(key) + ")";
        } else if (it.key().endsWith(QLatin1String(": rows")) && rowCount(program.value(key)) < rowCount(it.value())) {
            out << "rows lost: " + it.key();
        }
    }
    if (program.value(QStringLiteral("integrity_check")) != QLatin1String("ok"))
        out << "integrity_check: " + program.value(QStringLiteral("integrity_check"));
    // Compared with the original instead of with an empty result, so violations that the generated
    // rows already had are not charged to the edit.
    if (program.value(QStringLiteral("foreign_key_check")) != original.value(QStringLiteral("foreign_key_check")))
        out << "foreign_key_check: " + program.value(QStringLiteral("foreign_key_check"));
    if (edit.kind == Edit::Kind::DropColumn) { // ConstraintsCarriedAsWritten
        for (const char* fact : {": keys", ": foreign keys as written"})
            if (original.value(editedTable + fact) != program.value(editedTable + fact))
                out << "constraint lost: " + editedTable + fact + ": " + original.value(editedTable + fact) + " became "
                           + program.value(editedTable + fact);
        // Entries are taken to begin with the folded column name and a space, which lets the
        // dropped column's own entry be passed over if it was itself generated. The others must
        // reappear unchanged in the program's list.
        const QString dropped = Text::folded(edit.column) + u' ';
        for (const QString& g : original.value(editedTable + ": generated columns").split(QStringLiteral("; "), Qt::SkipEmptyParts))
            if (!g.startsWith(dropped) && !program.value(editedTable + ": generated columns").contains(g))
                out << "generated column lost: " + g;
    }
    return out;
}

QStringList SchemaEditJudge::unnamedChanges(const Edit& edit, const QString& originalPath, const QStringList& tempBefore,
                                            const QString& programPath, const EditResult& program)
{
    // TEMP triggers exist only as the text the driver reported, since their connection is closed,
    // so they are parsed from it and added to the file's objects. TEMP tables and views are left
    // out because judge has compared them by then.
    auto objects = [](const QString& path, const QStringList& temp) {
        SchemaEditDatabase db(path);
        QList<SchemaObject> out = SchemaEditObjects::all(db);
        for (const QString& sql : temp)
            if (const SchemaObject o = SchemaEditObjects::fromSql(QStringLiteral("temp"), sql); o.type == QLatin1String("trigger"))
                out << o;
        return out;
    };
    const QList<SchemaObject> before = objects(originalPath, tempBefore);
    const QList<SchemaObject> after = objects(programPath, program.tempSchema);
    const bool rename = edit.kind == Edit::Kind::RenameTable || edit.kind == Edit::Kind::RenameColumn;
    QStringList out;
    for (const SchemaObject& o : before) {
        // SQLite's internal objects are not the user's to be told about, and the edited table is
        // the one the user asked to change.
        if (o.name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive)
            || (o.type == QLatin1String("table") && Text::sameName(o.name, edit.table)))
            continue;
        const bool ofTable = Text::sameName(o.table, edit.table) && o.type != QLatin1String("table");
        if (rename && ofTable && o.type == QLatin1String("index")) // IndexesFollowTheirTable
            continue;
        // The old name is masked in the text before and the new name in the text after, so a
        // trigger whose ON clause merely follows the rename from t to u can still compare equal.
        const bool mask = edit.kind == Edit::Kind::RenameTable && ofTable;
        const QString oldText = Text::normalized(o.sql, mask ? Text::folded(edit.table) : QString());
        bool same = false, found = false;
        for (const SchemaObject& p : after)
            if (p.schema == o.schema && p.type == o.type && Text::sameName(p.name, o.name)) {
                // Only the text is compared: an object dropped and re-made identically needs no
                // line on the sheet. Objects that exist only after the edit are not looked at, as
                // the loop runs over those from before.
                found = true;
                same = oldText == Text::normalized(p.sql, mask ? Text::folded(edit.newName) : QString());
            }
        if (found && same)
            continue;
        bool named = false;
        // Sheet entries carry a name without a type, so one entry covers every object of that
        // name.
        for (const QString& entry : program.sheetObjects)
            named = named || Text::sameName(entry, o.name);
        if (!named)
            out << QStringLiteral("%1 %2 %3 %4, and the sheet does not name it")
                       .arg(o.schema, o.type, Text::quoted(o.name), found ? "changed" : "is gone");
    }
    return out;
}

Verdict SchemaEditJudge::judge(SchemaEditDriver& driver, const SchemaCase& schemaCase, const QString& folder)
{
    Verdict v;
    const Edit& edit = schemaCase.edit;
    QDir().mkpath(folder);
    const QString original = folder + "/original.sqlite";
    const QString programPath = folder + "/program.sqlite";
    const QString referencePath = folder + "/reference.sqlite";
    const QString fallbackPath = folder + "/fallback.sqlite";
    // Opening would otherwise continue in the file of an earlier run and add the case's statements
    // to its schema.
    QFile::remove(original);
    {
        // The block ends the connection before the file is copied below. Statements SQLite refuses
        // are skipped, and v.statements records what the file was really made from.
        SchemaEditDatabase db(original);
        for (const QString& statement : schemaCase.statements)
            if (db.exec(statement).isEmpty())
                v.statements << statement;
    }
    const QStringList tempBefore = sessionTempSchema(original, edit.sessionStatements);
    const Facts before = Snapshot::facts(original, tempBefore);

    SchemaEditDatabase::copyFile(original, programPath);
    v.program = driver.apply(programPath, edit);
    SchemaEditDatabase::copyFile(original, referencePath);
    v.reference = SchemaEditReference::sqlite(referencePath, edit);
    // Not const, because facts of given-up objects are erased from it further down.
    Facts program = Snapshot::facts(programPath, v.program.tempSchema);

    if (!v.program.applied) {
        v.differences = Snapshot::differences(before, program);
        // The order matters: a refusal that altered the file is a failure even if SQLite refused
        // too or a rule would have allowed it.
        if (!v.differences.isEmpty())
            v.outcome = Outcome::RefusalChangedFile;
        else if (!v.reference.applied)
            v.outcome = Outcome::BothRefuse;
        else if (!v.program.refusal.isEmpty() && !v.program.refusal.startsWith(u'<') // the user read why
                 && !hiddenFileObject(original, tempBefore).isEmpty()) {
            // This rule depends on the user having read a reason, so an empty refusal or one
            // starting with '<' falls through to refusalRule, which does not look at the wording.
            v.outcome = Outcome::RightlyRefused;
            v.rule = QStringLiteral("TempObjectHidesFileObject");
        }
        else if (v.rule = refusalRule(schemaCase, before, Snapshot::facts(referencePath, v.reference.tempSchema));
                 !v.rule.isEmpty())
            v.outcome = Outcome::RightlyRefused;
        else
            v.outcome = Outcome::RefusedValidEdit;
        return v;
    }

    // TempObjectHidesFileObject: an edit made while a TEMP table or view hides a file's object
    // leaves the TEMP one as the session made it.
    if (const QStringList temp = tempTablesAndViews(tempBefore); temp != tempTablesAndViews(v.program.tempSchema)) {
        v.differences << "the session's TEMP tables and views: " + temp.join(QLatin1String("; "))
                             + "\n  became: " + tempTablesAndViews(v.program.tempSchema).join(QLatin1String("; "));
        v.outcome = Outcome::LostOrBroken;
        v.rule = QStringLiteral("TempObjectHidesFileObject");
        return v;
    }

    // Three cases follow: the reference's file if SQLite made the edit, the fallback's if only
    // that worked, or an empty path if neither did.
    QString expectedPath = referencePath;
    QStringList expectedTemp = v.reference.tempSchema;
    if (!v.reference.applied) {
        SchemaEditDatabase::copyFile(original, fallbackPath);
        v.fallback = SchemaEditReference::fallback(fallbackPath, edit);
        if (!v.fallback.applied) {
            v.differences = losses(edit, before, program);
            if (!v.differences.isEmpty()) {
                v.outcome = Outcome::LostOrBroken;
                v.rule = edit.kind == Edit::Kind::DropColumn ? QStringLiteral("ConstraintsCarriedAsWritten") : QString();
                return v;
            }
            // An empty path skips both the comparison and the probes; losses has already done what
            // can be checked without a model, and only the sheet remains.
            expectedPath.clear();
        } else {
            expectedPath = fallbackPath;
            expectedTemp = v.fallback.tempSchema;
            v.rule = QStringLiteral("DroppedObjectsNamed");
        }
    }

    if (!expectedPath.isEmpty()) {
        Facts expected = Snapshot::facts(expectedPath, expectedTemp);
        QStringList keptGivenUp; // DROPs of the given-up objects the program kept: compiling, or broken
        for (const QString& name : v.fallback.givenUp) {
            // The fallback gives names without types, so each type is tried under the name.
            for (const char* type : {"view", "trigger", "index", "temp trigger"}) {
                const QString key = Snapshot::key(QString::fromLatin1(type), name);
                if (program.contains(key)) {
                    // A kept object must still work, and a UNIQUE index may not survive with fewer
                    // columns: UNIQUE over (a, b) takes the rows (1, 1) and (1, 2), while over (a)
                    // alone it would refuse the second.
                    if (!compilesIn(program, key))
                        v.differences << "broken: " + key + " (" + program.value(key + ": compiles") + program.value(key + ": rows") + ")";
                    else if (program.value(key).startsWith(QLatin1String("on ")) && program.value(key).contains(QLatin1String("n:unique")))
                        v.differences << "a UNIQUE index narrowed is another constraint: " + key;
                    const bool temp = QLatin1String(type).startsWith(QLatin1String("temp "));
                    // The last word of the type is the SQL keyword, so "temp trigger" named x
                    // becomes DROP TRIGGER temp."x" and "view" becomes DROP VIEW main."x".
                    keptGivenUp << "DROP " + QString::fromLatin1(type).section(u' ', -1).toUpper()
                                       + (temp ? QStringLiteral(" temp.") : QStringLiteral(" main.")) + Text::quoted(name);
                }
                // Erased from both sides so that neither keeping nor dropping the object shows as
                // a difference. The colon in the prefix keeps "view a" from also removing the
                // facts of "view ab", and erase returns the next iterator, so the loop does not
                // step past it.
                for (Facts* facts : {&expected, &program})
                    for (auto it = facts->begin(); it != facts->end();)
                        it = (it.key() == key || it.key().startsWith(key + u':')) ? facts->erase(it) : std::next(it);
            }
        }
        // Appended, not assigned, since the loop above may already have found broken objects.
        v.differences << Snapshot::differences(expected, program);
        if (v.differences.isEmpty()) {
            // Probes are drawn from the expected file with the case's seed, so a case repeats with
            // the same seed. They run on copies because unnamedChanges still reads program.sqlite
            // afterwards and must see only what the edit did.
            const QStringList probes = SchemaEditProbes::make(expectedPath, schemaCase.seed);
            const QString expectedProbe = folder + "/expected-probed.sqlite";
            const QString programProbe = folder + "/program-probed.sqlite";
            SchemaEditDatabase::copyFile(expectedPath, expectedProbe);
            SchemaEditDatabase::copyFile(programPath, programProbe);
            {
                // The expected file lacks the objects the fallback gave up, so those the program
                // kept are dropped from its probe copy; a trigger left there could change a
                // probe's effect. Results are ignored, as a TEMP trigger does not exist on this
                // connection and its DROP just fails.
                SchemaEditDatabase db(programProbe);
                for (const QString& drop : keptGivenUp)
                    db.exec(drop);
            }
            v.differences = Snapshot::differences(SchemaEditProbes::run(expectedProbe, probes),
                                                  SchemaEditProbes::run(programProbe, probes));
        }
        if (!v.differences.isEmpty()) {
            // The outcome is picked from the wording of the difference lines, both those built
            // above and those from SchemaEditSnapshot, so changing these texts can turn
            // LostOrBroken into Differs. One matching line is enough.
            const bool lost = std::any_of(v.differences.begin(), v.differences.end(), [](const QString& d) {
                return d.contains(QLatin1String(": missing")) || d.startsWith(QLatin1String("broken"))
                    || d.contains(QLatin1String("program:  no:")) || d.contains(QLatin1String("program:  error:"));
            });
            v.outcome = lost ? Outcome::LostOrBroken : Outcome::Differs;
            return v;
        }
    }
    // Reached only when the file itself passed, so a silent sheet is reported on its own and does
    // not mask a worse outcome. The list is empty here, so assigning loses nothing.
    v.differences = unnamedChanges(edit, original, tempBefore, programPath, v.program);
    if (!v.differences.isEmpty())
        v.outcome = Outcome::UnnamedChange;
    else
        v.outcome = v.reference.applied ? Outcome::Right : Outcome::BeyondSQLite;
    return v;
}

} // namespace SchemaEditOracle
