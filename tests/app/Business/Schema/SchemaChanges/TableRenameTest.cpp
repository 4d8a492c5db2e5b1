/*
 * Renames tables and views in a live database and checks that what names them keeps working. The
 * rename helper asks for the list of changes, lets a test edit it or switch entries off, and then
 * executes the rename with that list. Successful renames are checked by using the views, triggers
 * and keys afterwards. Refused ones are checked by comparing a dump taken before with one taken
 * after, because a rename has to happen completely or not at all.
 */
#include "RebuildTestDatabase.h"
#include "SQLiteChange.h"
#include "SQLiteTableForeignKey.h"
#include "SQLiteTableTrigger.h"

#include <QRegularExpression>

namespace {

using Changes = QList<std::shared_ptr<SQLiteChange>>;

// A small film database whose actor table is named by a view, by triggers (one of
// them with a join) and by a child table that a view uses, with foreign keys enforced.
class TableRenameTest : public RebuildTestDatabase
{
protected:
    void SetUp() override
    {
        RebuildTestDatabase::SetUp();
        // Cy is inserted and deleted so that actor's counter stands at 3 while its highest id is
        // 2, which makes a lost counter visible later. The log is emptied last because the inserts
        // into film_actor already fire film_actor_added.
        run(QStringLiteral(
            "PRAGMA foreign_keys = ON;"
            "CREATE TABLE actor (actor_id integer PRIMARY KEY AUTOINCREMENT, name text NOT NULL);"
            "CREATE TABLE film (film_id integer PRIMARY KEY, title text);"
            "CREATE TABLE film_actor (actor_id integer NOT NULL, film_id integer NOT NULL,"
            "  FOREIGN KEY (actor_id) REFERENCES actor (actor_id) ON DELETE CASCADE,"
            "  FOREIGN KEY (film_id) REFERENCES film (film_id), PRIMARY KEY (actor_id, film_id));"
            "CREATE INDEX film_actor_film ON film_actor (film_id);"
            "CREATE TABLE log (message text);"
            "CREATE VIEW cast_list AS SELECT f.title, fa.actor_id FROM film_actor fa JOIN film f ON f.film_id = fa.film_id;"
            "CREATE VIEW actor_names AS SELECT a.name FROM actor a;"
            "CREATE TRIGGER film_actor_added AFTER INSERT ON film_actor BEGIN"
            "  INSERT INTO log SELECT a.name || ' in ' || f.title FROM actor a JOIN film f ON f.film_id = new.film_id"
            "  WHERE a.actor_id = new.actor_id; END;"
            "CREATE TRIGGER actor_renamed AFTER UPDATE OF name ON actor BEGIN"
            "  INSERT INTO log VALUES ('actor ' || new.name); END;"
            "INSERT INTO actor (name) VALUES ('Ann'), ('Bob'), ('Cy');"
            "DELETE FROM actor WHERE name = 'Cy';"
            "INSERT INTO film VALUES (1, 'Up'), (2, 'Down');"
            "INSERT INTO film_actor VALUES (1, 1), (2, 1);"
            "DELETE FROM log;"));
    }

    QStringList descriptions(const Changes& changes)
    {
        QStringList result;
        for (const auto& change : changes)
            result << change->changeDescription() + QLatin1Char(' ') + change->target()->displayName();
        return result;
    }

    // Plans and executes one rename. confirm runs between the two steps and may switch changes off
    // or replace their SQL, much as a user's choice would; planned receives the list as confirm
    // left it. An unknown name records a test failure and returns false.
    bool rename(const QString& name, const QString& newName, Changes* planned = nullptr,
                const std::function<void(Changes&)>& confirm = {}, VTError* error = nullptr)
    {
        const auto live = table(name);
        EXPECT_NE(live, nullptr) << name.toStdString();
        if (!live)
            return false;
        Changes changes = SQLTableManager::changesForTableRename(*live, newName, tables);
        if (confirm)
            confirm(changes);
        // This copies the list, not the changes: the pointers are shared, so whatever execution
        // does to a change shows in planned too.
        if (planned)
            *planned = changes;
        VTError renameError;
        const bool ok = SQLTableManager::executeTableRename(*live, newName, changes, *db, &renameError);
        if (error)
            *error = renameError;
        // A caller that passes error takes over judging the outcome; without it a failed rename
        // counts as a test failure here.
        EXPECT_TRUE(ok || error) << renameError.localizedDescription().toStdString();
        return ok;
    }

    QString storedSQL(const QString& name)
    {
        return scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"), {name}).toString();
    }
};

} // namespace

TEST_F(TableRenameTest, NothingDependsOnAnUnnamedTable)
{
    run(QStringLiteral("CREATE TABLE lonely (a);"));
    EXPECT_TRUE(SQLTableManager::changesForTableRename(*table(QStringLiteral("lonely")), QStringLiteral("alone"), tables)
                    .isEmpty());
    ASSERT_TRUE(rename(QStringLiteral("lonely"), QStringLiteral("alone")));
    // Both names are counted: 1 means the new name replaced the old one, 2 would mean a copy was
    // left behind.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN ('lonely', 'alone')")).toLongLong(), 1);
}

TEST_F(TableRenameTest, ChangesComeAsViewsTriggersThenForeignKeys)
{
    const Changes changes =
        SQLTableManager::changesForTableRename(*table(QStringLiteral("actor")), QStringLiteral("performer"), tables);
    // film_actor appears twice, first for its stored text and last as a table to be made again.
    // cast_list is absent, since it names film_actor and film but not actor. Other tests pick
    // entries by these positions: 1 is the view, 3 the trigger with the join, 4 the table.
    EXPECT_EQ(descriptions(changes),
              (QStringList{QStringLiteral("Update foreign key Table: film_actor"),
                           QStringLiteral("Altering view. View: actor_names"),
                           QStringLiteral("Altering trigger. Trigger: actor_renamed"),
                           QStringLiteral("Altering trigger. Trigger: film_actor_added"),
                           QStringLiteral("Altering foreign key. Table: film_actor")}));
    for (const auto& change : changes) {
        EXPECT_TRUE(change->shouldApply());
        EXPECT_EQ(change->previousTableName(), QStringLiteral("actor"));
        EXPECT_EQ(change->targetTableName(), QStringLiteral("performer"));
        EXPECT_NE(change->origionalSQL(), change->updatedSQL());
    }
    EXPECT_EQ(changes.at(1)->updatedSQL(), QStringLiteral("CREATE VIEW actor_names AS SELECT a.name FROM performer a"));
    EXPECT_TRUE(changes.at(0)->updatedSQL().contains(QStringLiteral("REFERENCES performer (actor_id)")));
    EXPECT_TRUE(changes.at(4)->updatedSQL().contains(QStringLiteral("FOREIGN KEY (actor_id) REFERENCES performer (actor_id) "
                                                                    "ON DELETE CASCADE")));
    EXPECT_TRUE(changes.at(3)->updatedSQL().contains(QStringLiteral("FROM performer a JOIN film f ON")));

    // A new name that needs quoting is quoted in the trigger, which takes it as given.
    const Changes quoted =
        SQLTableManager::changesForTableRename(*table(QStringLiteral("actor")), QStringLiteral("the cast"), tables);
    EXPECT_TRUE(quoted.at(2)->updatedSQL().contains(QStringLiteral("ON \"the cast\" BEGIN")));
}

// The child table is replaced in a fixed order: create the new one under a unique name, copy the
// rows, drop the old one, and rename the new one to film_actor. The copy has to come before the
// drop or the rows would be lost, and the drop before the rename or the name would still be taken.
TEST_F(TableRenameTest, TableChangeRebuildsUnderAUniqueNameAndRenamesBack)
{
    const Changes changes =
        SQLTableManager::changesForTableRename(*table(QStringLiteral("actor")), QStringLiteral("performer"), tables);
    const QStringList statements = changes.at(4)->queriesForChange();
    ASSERT_EQ(statements.size(), 6);
    // The raw string needs the delimiter re because the pattern contains a closing parenthesis
    // followed by a quote, which would end a plain one.
    const QRegularExpressionMatch create =
        QRegularExpression(QStringLiteral(R"re(^CREATE TABLE IF NOT EXISTS "([0-9A-F-]{36})" \()re")).match(statements.at(0));
    ASSERT_TRUE(create.hasMatch()) << statements.at(0).toStdString();
    const QString unique = create.captured(1);
    EXPECT_EQ(statements.at(1), QStringLiteral("INSERT INTO \"%1\" (actor_id, film_id) SELECT actor_id, film_id FROM film_actor").arg(unique));
    EXPECT_EQ(statements.at(2), QStringLiteral("DROP TABLE film_actor"));
    EXPECT_EQ(statements.at(3), QStringLiteral("ALTER TABLE \"%1\" RENAME TO film_actor").arg(unique));
    // Dropping film_actor also removes its index and trigger, so both are made again once the new
    // table has its final name.
    EXPECT_EQ(statements.at(4), QStringLiteral("CREATE INDEX IF NOT EXISTS film_actor_film ON film_actor (film_id);\r\n"));
    EXPECT_TRUE(statements.at(5).startsWith(QStringLiteral("CREATE TRIGGER IF NOT EXISTS film_actor_added")));
    // Once the statements are made, the target object carries the unique name and no longer
    // film_actor, so a caller that needs the real name has to read it before.
    EXPECT_EQ(std::dynamic_pointer_cast<SQLiteTable>(changes.at(4)->target())->name(), unique);
}

TEST_F(TableRenameTest, RenameKeepsViewsTriggersAndChildKeysWorking)
{
    ASSERT_TRUE(rename(QStringLiteral("actor"), QStringLiteral("performer")));
    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM actor_names ORDER BY name")),
              (QStringList{QStringLiteral("Ann"), QStringLiteral("Bob")}));
    EXPECT_EQ(rows(QStringLiteral("SELECT title, actor_id FROM cast_list ORDER BY actor_id")),
              (QStringList{QStringLiteral("Up|1"), QStringLiteral("Up|2")}));
    // The insert fires film_actor_added for actor 1 and film 2, giving Ann in Down. The update
    // fires actor_renamed, whose 'actor ' is a string and not a table name, so the message still
    // reads actor Bea.
    run(QStringLiteral("INSERT INTO film_actor VALUES (1, 2); UPDATE performer SET name = 'Bea' WHERE actor_id = 2;"));
    EXPECT_EQ(rows(QStringLiteral("SELECT message FROM log ORDER BY rowid")),
              (QStringList{QStringLiteral("Ann in Down"), QStringLiteral("actor Bea")}));
    EXPECT_EQ(rows(QStringLiteral("SELECT \"table\" FROM pragma_foreign_key_list('film_actor') ORDER BY id")),
              (QStringList{QStringLiteral("film"), QStringLiteral("performer")}));
    // The keys are still enforced, and the counter did not move back.
    EXPECT_FALSE(db->executeUpdate(QStringLiteral("INSERT INTO film_actor VALUES (9, 1)")));
    run(QStringLiteral("INSERT INTO performer (name) VALUES ('Dee');"));
    // Cy had used id 3 before being deleted, so Dee gets 4; a lost counter would give 3.
    EXPECT_EQ(scalar(QStringLiteral("SELECT max(actor_id) FROM performer")).toLongLong(), 4);
    // ON DELETE CASCADE takes the rows (1, 1) and (1, 2) along and leaves (2, 1).
    run(QStringLiteral("DELETE FROM performer WHERE actor_id = 1;"));
    EXPECT_EQ(rows(QStringLiteral("SELECT actor_id FROM film_actor")), QStringList{QStringLiteral("2")});
    // These settings belong to the connection and outlast the rename, so they must read as before
    // or later statements would behave differently.
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA legacy_alter_table")).toLongLong(), 0);
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA foreign_keys")).toLongLong(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'actor'")).toLongLong(), 0);
    expectClean();
}

TEST_F(TableRenameTest, ChangeSwitchedOffThatWouldBreakItsObjectIsRefused)
{
    // Left as it was, the view would name a table that is gone: the rename is undone and
    // says which view it would break.
    const QStringList before = dump();
    VTError error;
    EXPECT_FALSE(rename(QStringLiteral("actor"), QStringLiteral("performer"), nullptr, [](Changes& changes) {
        for (const auto& change : changes) {
            // The description is compared in full, with its full stop, so this picks the view and
            // leaves the trigger and key changes applied.
            if (change->changeDescription() == QLatin1String("Altering view."))
                change->setShouldApply(false);
        }
    }, &error));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("view actor_names"))) << error.toString().toStdString();
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("no such table"))) << error.toString().toStdString();
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA legacy_alter_table")).toLongLong(), 0);
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA foreign_keys")).toLongLong(), 1);
    expectClean();
}

TEST_F(TableRenameTest, FailingChangeUndoesTheWholeRename)
{
    const QStringList before = dump();
    VTError error;
    // Entry 3 is the trigger film_actor_added. Its SQL is incomplete and fails while the rest of
    // the list is valid, so whatever ran before it has to be taken back.
    EXPECT_FALSE(rename(QStringLiteral("actor"), QStringLiteral("performer"), nullptr,
                        [](Changes& changes) { changes.at(3)->setUpdatedSQL(QStringLiteral("CREATE TRIGGER broken")); },
                        &error));
    EXPECT_TRUE(error.isSet());
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA legacy_alter_table")).toLongLong(), 0);
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA foreign_keys")).toLongLong(), 1);
    expectClean();
}

TEST_F(TableRenameTest, ChildKeyLeftOnTheOldNameIsRefusedWhileKeysAreEnforced)
{
    const QStringList before = dump();
    VTError error;
    EXPECT_FALSE(rename(QStringLiteral("actor"), QStringLiteral("performer"), nullptr, [](Changes& changes) {
        for (const auto& change : changes) {
            // Both entries for film_actor match, Update foreign key and Altering foreign key
            // alike, so neither is applied to the child; leaving out the first letter lets a
            // capital F match too.
            if (change->changeDescription().contains(QLatin1String("oreign key")))
                change->setShouldApply(false);
        }
    }, &error));
    EXPECT_EQ(dump(), before);
    expectClean();
}

TEST_F(TableRenameTest, NewNameDifferingInLetterCaseOnly)
{
    ASSERT_TRUE(rename(QStringLiteral("film"), QStringLiteral("Film")));
    // LIKE ignores ASCII letter case and finds the table under either spelling, so the compared
    // result shows which one is stored.
    EXPECT_EQ(scalar(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'film'")).toString(),
              QStringLiteral("Film"));
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM cast_list")), QStringList{QStringLiteral("2")});
    expectClean();
}

TEST_F(TableRenameTest, SelfReferencingTableKeepsItsKeyAndCounter)
{
    // Ids 1 to 3 are handed out and 3 is deleted, which leaves the counter ahead of the highest
    // row. The log is cleared last because each inserted row writes to it.
    run(QStringLiteral(
        "CREATE TABLE employee (id integer PRIMARY KEY AUTOINCREMENT, boss integer, FOREIGN KEY (boss) REFERENCES employee (id));"
        "CREATE TRIGGER employee_hired AFTER INSERT ON employee BEGIN"
        "  INSERT INTO log SELECT count(*) FROM employee; END;"
        "INSERT INTO employee (boss) VALUES (NULL), (1), (1); DELETE FROM employee WHERE id = 3; DELETE FROM log;"));
    ASSERT_TRUE(rename(QStringLiteral("employee"), QStringLiteral("staff")));
    EXPECT_EQ(rows(QStringLiteral("SELECT \"table\" FROM pragma_foreign_key_list('staff')")),
              QStringList{QStringLiteral("staff")});
    // No row has id 42, so the key must refuse it under the new name; the failed insert leaves
    // neither a row nor a log entry.
    EXPECT_FALSE(db->executeUpdate(QStringLiteral("INSERT INTO staff (boss) VALUES (42)")));
    run(QStringLiteral("INSERT INTO staff (boss) VALUES (2);"));
    EXPECT_EQ(rows(QStringLiteral("SELECT id, boss FROM staff ORDER BY id")),
              (QStringList{QStringLiteral("1|NULL"), QStringLiteral("2|1"), QStringLiteral("4|2")}));
    // The trigger now counts staff: rows 1, 2 and 4 make 3.
    EXPECT_EQ(rows(QStringLiteral("SELECT message FROM log")), QStringList{QStringLiteral("3")});
    expectClean();
}

TEST_F(TableRenameTest, ViewIsRenamedWithItsTriggersAndReaders)
{
    // first_actor reads the view to be renamed and the trigger sits on it, so both name it, one in
    // FROM and one in ON.
    run(QStringLiteral("CREATE VIEW first_actor AS SELECT * FROM actor_names LIMIT 1;"
                       "CREATE TRIGGER actor_names_insert INSTEAD OF INSERT ON actor_names BEGIN"
                       "  INSERT INTO actor (name) VALUES (new.name); END;"));
    Changes changes;
    ASSERT_TRUE(rename(QStringLiteral("actor_names"), QStringLiteral("actor list"), &changes));
    EXPECT_EQ(descriptions(changes), (QStringList{QStringLiteral("Altering view. View: first_actor"),
                                                  QStringLiteral("Altering trigger. Trigger: actor_names_insert")}));
    EXPECT_EQ(storedSQL(QStringLiteral("actor list")),
              QStringLiteral("CREATE VIEW \"actor list\" AS SELECT a.name FROM actor a"));
    // The INSTEAD OF trigger passes Eve on to actor, where she joins Ann and Bob, hence 3 rows;
    // first_actor stays at 1 through its LIMIT.
    run(QStringLiteral("INSERT INTO \"actor list\" (name) VALUES ('Eve');"));
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM \"actor list\"")), QStringList{QStringLiteral("3")});
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM first_actor")), QStringList{QStringLiteral("1")});
    expectClean();
}

TEST_F(TableRenameTest, TableTheModelCannotCarryFollowsTheRenameAsWritten)
{
    // SQLite rewrites the referencing table's text itself: what the model could not carry
    // through a rebuild stays.
    run(QStringLiteral("CREATE TABLE award (actor_id integer REFERENCES actor (actor_id), "
                       "year integer UNIQUE ON CONFLICT REPLACE CHECK (year > 1900));"
                       "INSERT INTO award VALUES (1, 1990);"));
    VTError error;
    ASSERT_TRUE(rename(QStringLiteral("actor"), QStringLiteral("performer"), nullptr, {}, &error))
        << error.toString().toStdString();
    const QString stored = storedSQL(QStringLiteral("award"));
    // SQLite's own ALTER TABLE puts the new name in quotes, unlike the bare performer of a
    // generated change.
    EXPECT_TRUE(stored.contains(QStringLiteral("REFERENCES \"performer\" (actor_id)"))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("UNIQUE ON CONFLICT REPLACE"))) << stored.toStdString();
    // The year 1990 is taken by actor 1, so REPLACE deletes that row and keeps (2, 1990); a plain
    // UNIQUE would refuse the insert.
    run(QStringLiteral("INSERT INTO award VALUES (2, 1990);"));
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM award")), QStringList{QStringLiteral("2|1990")});
    expectClean();

    // Its keys cannot stay on the old name: switching its change off is refused.
    const QStringList before = dump();
    EXPECT_FALSE(rename(QStringLiteral("performer"), QStringLiteral("actor"), nullptr, [](Changes& changes) {
        for (const auto& change : changes) {
            // Only award's changes are switched off; the others stay on, yet the whole rename has
            // to be undone.
            if (change->target()->displayName() == QLatin1String("Table: award"))
                change->setShouldApply(false);
        }
    }, &error));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("award"))) << error.toString().toStdString();
    EXPECT_EQ(dump(), before);
}

TEST_F(TableRenameTest, ReferencingTableKeepsItsChecks)
{
    run(QStringLiteral("CREATE TABLE award (actor_id integer REFERENCES actor (actor_id), "
                       "year integer CONSTRAINT modern CHECK (year > 1900));"
                       "INSERT INTO award VALUES (1, 1990);"));
    VTError error;
    ASSERT_TRUE(rename(QStringLiteral("actor"), QStringLiteral("performer"), nullptr, {}, &error))
        << error.toString().toStdString();
    const QString stored = storedSQL(QStringLiteral("award"));
    EXPECT_TRUE(stored.contains(QStringLiteral("REFERENCES \"performer\""))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("CONSTRAINT modern CHECK (year > 1900)"))) << stored.toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM award")), QStringList{QStringLiteral("1|1990")});
    VTError insertError;
    // 1800 breaks year > 1900, and modern in the message shows that the constraint kept its name
    // along with its effect. Actor 1 exists, so the foreign key is not what refuses the row.
    EXPECT_FALSE(db->executeBatch(QStringLiteral("INSERT INTO award VALUES (1, 1800)"), &insertError));
    EXPECT_TRUE(insertError.localizedDescription().contains(QStringLiteral("CHECK constraint failed: modern")))
        << insertError.toString().toStdString();
    expectClean();
}
