/*
 * Turns a seed into a Case: SQL statements, the model of the tables behind them, and one edit.
 * generate() builds a private generator whose make() draws the tables, renders them through
 * createText(), adds rows, indexes, views and triggers as text, and has edit() choose the change
 * last. The Case then serves alterStatements() or, for the edits where that answers an empty list,
 * editedTable() and createText(). All draws come from one engine, m_random, so adding, removing or
 * moving a draw changes what a seed gives. The model keeps names unquoted; quoting happens as text
 * is written.
 */
#pragma once
// For application tests only: a seeded generator of small SQLite schemas and of one edit
// of one of their tables. A schema has two to four tables with odd names (quotes,
// brackets, blanks, keywords, letters beyond ASCII), every key and constraint kind
// (INTEGER PRIMARY KEY with and without AUTOINCREMENT, column and composite keys, UNIQUE
// on a column and over several, NOT NULL, DEFAULT, COLLATE, CHECK, foreign keys with
// actions, STRICT and WITHOUT ROWID tables), rows of every storage class, indexes plain,
// unique, on expressions and partial, views with aliases, joins, CTEs, window functions
// and subqueries, and triggers of every kind writing into a log table. The edit is one of
// a table rename, a column rename, drop, add, retype, NOT NULL or UNIQUE, described both
// as the model edit and as what SQLite itself is given on a copy: its own ALTER TABLE, or
// for what it has no statement for, the CREATE text of the edited table for the rebuild
// its documentation lays out.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <random>

class AlterCaseGenerator
{
public:
    struct Column
    {
        QString name;
        // Empty for a column declared without a type, which STRICT tables do not allow.
        QString type;
        bool notNull = false;
        // SQL text as it goes into the DEFAULT clause, so a string carries its own quotes. Unset
        // means no clause at all, which is not the same as the text NULL.
        std::optional<QString> defaultValue;
        bool nocase = false;
        bool unique = false;
        bool check = false;
    };

    // All three names are unquoted; createText() quotes them. The target is the parent's single
    // key column, and the actions are ready SQL or empty.
    struct ForeignKey
    {
        QString local;
        QString parent;
        QString target;
        QString actions;
    };

    // Rowid, AutoIncrement and Column are written beside the column itself, Composite as a clause
    // of the table. Only Column and Composite tables may become WITHOUT ROWID.
    enum class Key { None, Rowid, AutoIncrement, Column, Composite };

    struct Table
    {
        QString name;
        QList<Column> columns;
        Key key = Key::None;
        // Empty for Key::None, two names for Composite and one for the other kinds.
        // columnDefinition() and the choice of foreign key parents rely on these sizes.
        QStringList keyColumns;
        QList<QStringList> uniques;
        QList<ForeignKey> foreignKeys;
        QStringList tableCheck; // two columns, or none
        bool strict = false;
        bool withoutRowid = false;
    };

    enum class EditKind { RenameTable, RenameColumn, DropColumn, AddColumn, Retype, SetNotNull, MakeUnique };

    // Which fields count depends on the kind: newName for the two renames, added for AddColumn,
    // newType for Retype. The column is filled in for each kind, even for RenameTable and
    // AddColumn, which do not use it.
    struct Edit
    {
        EditKind kind = EditKind::RenameTable;
        QString table;
        QString column;
        QString newName;
        Column added;
        QString newType;
    };

    struct Case
    {
        quint64 seed = 0;
        // One statement each: the schema, its rows, views and triggers.
        QStringList statements;
        // The tables as they are before the edit; editedTable() works on a copy.
        QList<Table> tables;
        Edit edit;
    };

    // Doubling the inner quotes keeps the name one identifier: tb"q becomes "tb""q". Brackets,
    // backquotes, blanks and keywords need nothing more once inside double quotes.
    static QString quoted(const QString& name)
    {
        QString escaped = name;
        escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + escaped + QLatin1Char('"');
    }

    // The same doubling for a string value: it's becomes 'it''s'.
    static QString literal(const QString& text)
    {
        QString escaped = text;
        escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + escaped + QLatin1Char('\'');
    }

    // The table is needed only to tell whether this column is its single-column key. A
    // default-made Table has Key::None, so passing one gives a definition without PRIMARY KEY, as
    // the added column needs.
    static QString columnDefinition(const Table& table, const Column& column)
    {
        QString sql = quoted(column.name);
        if (!column.type.isEmpty())
            sql += QLatin1Char(' ') + column.type;
        // Composite is left out on purpose: a table may have just one PRIMARY KEY, and
        // createText() writes that one as a table clause.
        const bool ownKey = (table.key == Key::Rowid || table.key == Key::AutoIncrement || table.key == Key::Column)
            && table.keyColumns.value(0) == column.name;
        if (ownKey)
            sql += table.key == Key::AutoIncrement ? QStringLiteral(" PRIMARY KEY AUTOINCREMENT")
                                                   : QStringLiteral(" PRIMARY KEY");
        if (column.unique)
            sql += QStringLiteral(" UNIQUE");
        if (column.notNull)
            sql += QStringLiteral(" NOT NULL");
        // The parentheses let any expression stand as the default, so -3 gives DEFAULT (-3).
        if (column.defaultValue)
            sql += QStringLiteral(" DEFAULT (%1)").arg(*column.defaultValue);
        if (column.nocase)
            sql += QStringLiteral(" COLLATE NOCASE");
        // IS NOT yields true or false even for NULL, and value() has no 'forbidden' in its pool,
        // so generated rows pass this check. It is there for the edits to carry along.
        if (column.check)
            sql += QStringLiteral(" CHECK (%1 IS NOT 'forbidden')").arg(quoted(column.name));
        return sql;
    }

    // The name is a parameter of its own so that a rebuild can create the table under another one.
    // A foreign key to the table itself still names key.parent, whatever name is passed here.
    static QString createText(const Table& table, const QString& name)
    {
        QStringList parts;
        for (const Column& column : table.columns)
            parts << columnDefinition(table, column);
        const auto list = [](const QStringList& names) {
            QStringList escaped;
            for (const QString& name : names)
                escaped << quoted(name);
            return escaped.join(QStringLiteral(", "));
        };
        if (table.key == Key::Composite)
            parts << QStringLiteral("PRIMARY KEY (%1)").arg(list(table.keyColumns));
        for (const QStringList& unique : table.uniques)
            parts << QStringLiteral("UNIQUE (%1)").arg(list(unique));
        // Refuses a row only when both columns hold a value and the first is a blob: (x'0102', 1)
        // fails, while (x'0102', NULL) and ('a', 1) pass. Naming the first column twice gives a
        // column rename two places to rewrite.
        if (table.tableCheck.size() == 2)
            parts << QStringLiteral("CHECK (%1 IS NULL OR %2 IS NULL OR typeof(%1) <> 'blob')")
                         .arg(quoted(table.tableCheck.at(0)), quoted(table.tableCheck.at(1)));
        for (const ForeignKey& key : table.foreignKeys) {
            QString clause = QStringLiteral("FOREIGN KEY (%1) REFERENCES %2 (%3)")
                                 .arg(quoted(key.local), quoted(key.parent), quoted(key.target));
            if (!key.actions.isEmpty())
                clause += QLatin1Char(' ') + key.actions;
            parts << clause;
        }
        QStringList options;
        if (table.withoutRowid)
            options << QStringLiteral("WITHOUT ROWID");
        if (table.strict)
            options << QStringLiteral("STRICT");
        // Table options follow the closing parenthesis, separated by commas, as in ") WITHOUT
        // ROWID, STRICT".
        return QStringLiteral("CREATE TABLE %1 (%2)%3")
            .arg(quoted(name), parts.join(QStringLiteral(", ")),
                 options.isEmpty() ? QString() : QLatin1Char(' ') + options.join(QStringLiteral(", ")));
    }

    // Answers a pointer into the caller's list, valid only while that list lives unchanged, or
    // null when no name matches. The match is exact in case, unlike SQLite's own lookup.
    static const Table* tableNamed(const QList<Table>& tables, const QString& name)
    {
        for (const Table& table : tables) {
            if (table.name == name)
                return &table;
        }
        return nullptr;
    }

    // The table as the edit leaves it (for the edits made by a rebuild).
    static Table editedTable(const Case& c)
    {
        // The edit must name a table of this Case, as edit() ensures, since the result of the
        // lookup is dereferenced without a test.
        Table table = *tableNamed(c.tables, c.edit.table);
        for (Column& column : table.columns) {
            if (column.name != c.edit.column)
                continue;
            switch (c.edit.kind) {
            case EditKind::Retype:
                column.type = c.edit.newType;
                break;
            case EditKind::SetNotNull:
                column.notNull = true;
                break;
            case EditKind::MakeUnique:
                column.unique = true;
                break;
            // The other kinds leave the table as it was; alterStatements() has their SQL.
            default:
                break;
            }
        }
        return table;
    }

    // What SQLite's own ALTER TABLE is given for the edit; empty for the edits it has no
    // statement for (a rebuild makes them).
    static QStringList alterStatements(const Case& c)
    {
        const QString table = quoted(c.edit.table);
        switch (c.edit.kind) {
        case EditKind::RenameTable:
            // SQLite finds the table itself under the new name when only the case differs, and
            // refuses the rename as a clash. Going from t to T therefore takes two steps, through
            // a name that no pool here contains.
            if (c.edit.table.compare(c.edit.newName, Qt::CaseInsensitive) == 0)
                return {QStringLiteral("ALTER TABLE %1 RENAME TO \"case step\"").arg(table),
                        QStringLiteral("ALTER TABLE \"case step\" RENAME TO %1").arg(quoted(c.edit.newName))};
            return {QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(table, quoted(c.edit.newName))};
        case EditKind::RenameColumn:
            return {QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3")
                        .arg(table, quoted(c.edit.column), quoted(c.edit.newName))};
        case EditKind::DropColumn:
            return {QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(table, quoted(c.edit.column))};
        case EditKind::AddColumn: {
            // Key::None in this empty table keeps PRIMARY KEY out of the added column's
            // definition.
            Table bare;
            return {QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table, columnDefinition(bare, c.edit.added))};
        }
        default:
            return {};
        }
    }

    static QString describe(const Edit& edit)
    {
        switch (edit.kind) {
        case EditKind::RenameTable:
            return QStringLiteral("rename the table %1 to %2").arg(quoted(edit.table), quoted(edit.newName));
        case EditKind::RenameColumn:
            return QStringLiteral("rename the column %1.%2 to %3")
                .arg(quoted(edit.table), quoted(edit.column), quoted(edit.newName));
        case EditKind::DropColumn:
            return QStringLiteral("drop the column %1.%2").arg(quoted(edit.table), quoted(edit.column));
        case EditKind::AddColumn:
            return QStringLiteral("add to %1 the column %2")
                .arg(quoted(edit.table), columnDefinition(Table(), edit.added));
        // The type stands in quotes because it may be empty, and then reads as ''.
        case EditKind::Retype:
            return QStringLiteral("retype the column %1.%2 as '%3'")
                .arg(quoted(edit.table), quoted(edit.column), edit.newType);
        case EditKind::SetNotNull:
            return QStringLiteral("make the column %1.%2 NOT NULL").arg(quoted(edit.table), quoted(edit.column));
        case EditKind::MakeUnique:
            return QStringLiteral("make the column %1.%2 UNIQUE").arg(quoted(edit.table), quoted(edit.column));
        }
        // Reached only by a value outside the enum. Without a default case, compilers can warn
        // when a new kind lacks its text.
        return {};
    }

    // A new generator for each call keeps cases independent: a seed's case does not depend on
    // which seeds were generated before it.
    static Case generate(quint64 seed)
    {
        AlterCaseGenerator generator(seed);
        return generator.make();
    }

private:
    explicit AlterCaseGenerator(quint64 seed)
        : m_seed(seed)
        , m_random(static_cast<std::mt19937_64::result_type>(seed * 7919 + 17))
    {
    }

    // Gives 0 to n - 1. For n of 1 or less it answers 0 without drawing, so the engine does not
    // move on. The remainder is used because the C++ standard fixes the engine's output but leaves
    // the algorithm of its distributions to each library.
    int below(int n) { return n <= 1 ? 0 : static_cast<int>(m_random() % static_cast<quint64>(n)); }
    // Takes one draw whatever the percentage: chance(0) is false and chance(100) true, yet both
    // move the engine on.
    bool chance(int percent) { return below(100) < percent; }
    // The list must not be empty, as below(0) answers 0 and at(0) would then be out of range. The
    // reference points into the list, so the list has to outlive it.
    template <typename T>
    const T& pick(const QList<T>& items)
    {
        return items.at(below(static_cast<int>(items.size())));
    }

    // Compares without regard to case, since SQLite takes Ab and ab for the same name. It also
    // folds letters beyond ASCII, which SQLite by default does not, so it errs towards calling a
    // name taken.
    static bool taken(const QStringList& names, const QString& name)
    {
        for (const QString& other : names) {
            if (other.compare(name, Qt::CaseInsensitive) == 0 || other.toLower() == name.toLower())
                return true;
        }
        return false;
    }

    // Tries the pool eight times, then counts up from the fallback: with c and c1 in use, the
    // fallback c gives c2. The second loop ends because the used names are finite, so a pool that
    // is wholly taken does no harm.
    QString freshName(const QStringList& pool, const QStringList& used, const QString& fallback)
    {
        for (int attempt = 0; attempt < 8; ++attempt) {
            const QString name = pick(pool);
            if (!taken(used, name))
                return name;
        }
        for (int n = 1;; ++n) {
            const QString name = fallback + QString::number(n);
            if (!taken(used, name))
                return name;
        }
    }

    // The pool mixes storage classes and near-equal texts: 'a' and 'A' differ unless the column is
    // NOCASE, and '12' turns into a number in a column of numeric affinity.
    QString value()
    {
        static const QStringList values{QStringLiteral("NULL"),  QStringLiteral("0"),       QStringLiteral("1"),
                                        QStringLiteral("-7"),    QStringLiteral("2.5"),     QStringLiteral("'a'"),
                                        QStringLiteral("'B'"),   QStringLiteral("'12'"),    QStringLiteral("x'0102'"),
                                        QStringLiteral("'same'"), QStringLiteral("1e3"),    QStringLiteral("'A'")};
        return pick(values);
    }

    QString type(bool strict)
    {
        static const QStringList loose{QString(),           QStringLiteral("INTEGER"), QStringLiteral("TEXT"),
                                       QStringLiteral("REAL"), QStringLiteral("BLOB"),   QStringLiteral("NUMERIC"),
                                       QStringLiteral("VARCHAR(10)"), QStringLiteral("int")};
        // STRICT tables accept only these type names, so an empty type or VARCHAR(10) would make
        // CREATE TABLE fail.
        static const QStringList strictTypes{QStringLiteral("INTEGER"), QStringLiteral("INT"), QStringLiteral("TEXT"),
                                             QStringLiteral("REAL"), QStringLiteral("BLOB"), QStringLiteral("ANY")};
        return pick(strict ? strictTypes : loose);
    }

    // Always holds a text; the optional only matches the field it fills. column() decides whether
    // there is a default at all.
    std::optional<QString> defaultValue()
    {
        static const QStringList defaults{QStringLiteral("0"),   QStringLiteral("'x'"),  QStringLiteral("NULL"),
                                          QStringLiteral("1.5"), QStringLiteral("x'00'"), QStringLiteral("'12'"),
                                          QStringLiteral("-3")};
        return pick(defaults);
    }

    Column column(const QString& name, bool strict)
    {
        Column made;
        made.name = name;
        made.type = type(strict);
        made.notNull = chance(15);
        // A NOT NULL column gets a default each time, because SQLite wants one when such a column
        // is added to a table with rows. The chance stands first so that its draw is taken either
        // way. NULL is in the pool, so the default can still be NULL.
        if (chance(30) || made.notNull)
            made.defaultValue = defaultValue();
        made.nocase = chance(10);
        made.unique = chance(12);
        made.check = chance(10);
        return made;
    }

    // Takes the tables made so far so that foreign keys can point back at them. Names, columns,
    // key, constraints and references are settled in that order, as each step reads the ones
    // before.
    Table table(const QString& name, const QList<Table>& earlier)
    {
        static const QStringList columnNames{QStringLiteral("a"),      QStringLiteral("b"),    QStringLiteral("c"),
                                             QStringLiteral("[br]"),   QStringLiteral("q\"q"), QStringLiteral("col 2"),
                                             QStringLiteral("select"), QStringLiteral("x`y"),  QStringLiteral("Ab"),
                                             QStringLiteral("\u00f6l"), QStringLiteral("k]"),  QStringLiteral("d")};
        Table made;
        made.name = name;
        made.strict = chance(20);
        // Two to five columns. The composite key and the table check count on there being at least
        // two.
        const int count = 2 + below(4);
        QStringList used;
        for (int i = 0; i < count; ++i) {
            const QString columnName = freshName(columnNames, used, QStringLiteral("c"));
            used << columnName;
            made.columns << column(columnName, made.strict);
        }
        // One draw split into ranges: 25 in 100 for Rowid, 10 for AutoIncrement, 15 for Column, 15
        // for Composite, and the remaining 35 have no key.
        const int key = below(100);
        if (key < 25) {
            made.key = Key::Rowid;
        } else if (key < 35) {
            made.key = Key::AutoIncrement;
        } else if (key < 50) {
            made.key = Key::Column;
        } else if (key < 65) {
            made.key = Key::Composite;
        }
        if (made.key == Key::Rowid || made.key == Key::AutoIncrement) {
            // Only the exact type INTEGER makes a primary key stand for the rowid, and
            // AUTOINCREMENT is refused on any other. This replaces the type drawn earlier and is
            // valid in STRICT tables too.
            made.columns.first().type = QStringLiteral("INTEGER");
            made.columns.first().notNull = false;
            made.columns.first().defaultValue.reset();
            made.keyColumns = {made.columns.first().name};
        } else if (made.key == Key::Column) {
            // The column keeps the type it drew. Where that is INTEGER and the table has a rowid,
            // SQLite treats it as a rowid key as well.
            made.keyColumns = {made.columns.at(below(count)).name};
        } else if (made.key == Key::Composite) {
            made.keyColumns = {made.columns.at(0).name, made.columns.at(1).name};
        }
        // WITHOUT ROWID needs a primary key and does not allow AUTOINCREMENT, hence the limit to
        // these two kinds.
        made.withoutRowid = (made.key == Key::Column || made.key == Key::Composite) && chance(30);
        // Takes the last two columns in reverse order, so with three columns the clause lists the
        // third and then the second. Two-column tables are left out.
        if (count >= 3 && chance(30))
            made.uniques << QStringList{made.columns.at(count - 1).name, made.columns.at(count - 2).name};
        if (chance(15))
            made.tableCheck = {made.columns.at(0).name, made.columns.at(count - 1).name};
        // Keys to an earlier table's single-column key, or to the table itself.
        QList<const Table*> parents;
        for (const Table& parent : earlier) {
            if (parent.keyColumns.size() == 1)
                parents << &parent;
        }
        if (made.keyColumns.size() == 1 && chance(10))
            parents << &made;
        if (!parents.isEmpty() && chance(45)) {
            const Table* parent = parents.at(below(static_cast<int>(parents.size())));
            static const QStringList actions{QString(), QStringLiteral("ON DELETE CASCADE"),
                                             QStringLiteral("ON UPDATE SET NULL"), QStringLiteral("ON DELETE SET NULL")};
            made.foreignKeys << ForeignKey{made.columns.at(count - 1).name,
                                           parent == &made ? name : parent->name, parent->keyColumns.first(),
                                           pick(actions)};
        }
        return made;
    }

    QString columnOf(const Table& table) { return quoted(table.columns.at(below(static_cast<int>(table.columns.size()))).name); }

    Case make()
    {
        static const QStringList tableNames{QStringLiteral("t"),     QStringLiteral("Tb"),   QStringLiteral("tb\"q"),
                                            QStringLiteral("[br]"),  QStringLiteral("a b"),  QStringLiteral("order"),
                                            QStringLiteral("x`y"),   QStringLiteral("\u00fc1"), QStringLiteral("t]q"),
                                            QStringLiteral("main2"), QStringLiteral("p")};
        Case made;
        made.seed = m_seed;
        // Reserves the name of the table that the triggers write to.
        QStringList used{QStringLiteral("log")};
        const int count = 2 + below(3);
        for (int i = 0; i < count; ++i) {
            const QString name = freshName(tableNames, used, QStringLiteral("t"));
            used << name;
            // The new table is complete before it is appended, so it sees only the earlier ones
            // and its parents are created ahead of it.
            made.tables << table(name, made.tables);
        }
        made.statements << QStringLiteral("CREATE TABLE log (what, val)");
        for (const Table& table : std::as_const(made.tables))
            made.statements << createText(table, table.name);
        // Rows first, then the triggers that would log them.
        for (const Table& table : std::as_const(made.tables)) {
            // None to five rows, so empty tables occur too. The values are drawn without looking
            // at types or constraints, so SQLite may refuse a row, for example NULL in a NOT NULL
            // column; whoever runs the statements has to expect that.
            const int rows = below(6);
            for (int r = 0; r < rows; ++r) {
                QStringList values;
                for (int c = 0; c < table.columns.size(); ++c)
                    values << value();
                made.statements << QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(quoted(table.name), values.join(QStringLiteral(", ")));
            }
        }
        int indexNumber = 0;
        for (const Table& table : std::as_const(made.tables)) {
            const int indexes = below(3);
            for (int i = 0; i < indexes; ++i) {
                // The running number keeps index names unique over the whole schema, which SQLite
                // requires. The first index, on a table named t, is called ix 1"1.
                const QString name = quoted(QStringLiteral("ix %1\"%2").arg(table.name.size()).arg(++indexNumber));
                const QString on = quoted(table.name);
                switch (below(4)) {
                case 0:
                    made.statements << QStringLiteral("CREATE INDEX %1 ON %2 (%3)").arg(name, on, columnOf(table));
                    break;
                case 1:
                    // The rows are already in place, so a repeated pair makes this statement fail
                    // instead of an INSERT.
                    made.statements << QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (%3, %4)")
                                           .arg(name, on, columnOf(table), columnOf(table));
                    break;
                case 2:
                    made.statements << QStringLiteral("CREATE INDEX %1 ON %2 (lower(%3))").arg(name, on, columnOf(table));
                    break;
                default:
                    made.statements << QStringLiteral("CREATE INDEX %1 ON %2 (%3) WHERE %4 IS NOT NULL")
                                           .arg(name, on, columnOf(table), columnOf(table));
                    break;
                }
            }
        }
        // Holds the names already quoted, ready to be put into a trigger's text as they are.
        QStringList views;
        const int viewCount = below(4);
        for (int v = 0; v < viewCount; ++v) {
            const Table& first = made.tables.at(below(count));
            // May be the same table as the first. The aliases x and y in the join below keep the
            // columns unambiguous then.
            const Table& second = made.tables.at(below(count));
            const QString name = quoted(QStringList{QStringLiteral("v"), QStringLiteral("v \""), QStringLiteral("[v]")}.at(v % 3)
                                        + QString::number(v));
            const QString a = columnOf(first);
            const QString b = columnOf(second);
            const QString t1 = quoted(first.name);
            const QString t2 = quoted(second.name);
            QString body;
            switch (below(7)) {
            case 0:
                body = QStringLiteral("SELECT %1 AS \"al ias\", %2 FROM %3 WHERE %1 IS NOT NULL").arg(a, columnOf(first), t1);
                break;
            case 1:
                body = QStringLiteral("SELECT x.%1 AS l, y.%2 AS r FROM %3 AS x JOIN %4 AS y ON x.%1 = y.%2").arg(a, b, t1, t2);
                break;
            case 2:
                body = QStringLiteral("WITH w (k) AS (SELECT %1 FROM %2) SELECT k, count(*) FROM w GROUP BY k").arg(a, t1);
                break;
            case 3:
                body = QStringLiteral("SELECT %1, count(*) OVER (PARTITION BY %1) AS n FROM %2").arg(a, t1);
                break;
            case 4:
                // Names no column, so a column edit changes what the view yields without its text
                // mentioning the column.
                body = QStringLiteral("SELECT * FROM %1").arg(t1);
                break;
            case 5:
                body = QStringLiteral("SELECT %1 FROM %2 WHERE %1 IN (SELECT %3 FROM %4)").arg(a, t1, b, t2);
                break;
            default:
                body = QStringLiteral("SELECT %1.%2 FROM %1").arg(t1, a);
                break;
            }
            made.statements << QStringLiteral("CREATE VIEW %1 AS %2").arg(name, body);
            views << name;
        }
        const int triggerCount = below(4);
        for (int i = 0; i < triggerCount; ++i) {
            const Table& on = made.tables.at(below(count));
            const Table& other = made.tables.at(below(count));
            const QString name = quoted(QStringLiteral("tr%1%2").arg(i).arg(i % 2 ? QStringLiteral(" \"x") : QString()));
            const QString table = quoted(on.name);
            const QString a = columnOf(on);
            // INSTEAD OF triggers belong to views only. Without a view the draw stops at 3, which
            // also keeps pick() from an empty list.
            switch (below(views.isEmpty() ? 4 : 5)) {
            case 0:
                // The table's name appears as an identifier and also inside a string. A rename
                // rewrites the first and leaves the string with the old name.
                made.statements << QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN INSERT INTO log VALUES "
                                                  "('insert %3', NEW.%4); END")
                                       .arg(name, table, QString(on.name).replace(QLatin1Char('\''), QStringLiteral("''")), a);
                break;
            case 1:
                made.statements << QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2 ON %3 BEGIN INSERT INTO log "
                                                  "VALUES ('update', OLD.%2); END")
                                       .arg(name, a, table);
                break;
            case 2:
                made.statements << QStringLiteral("CREATE TRIGGER %1 BEFORE DELETE ON %2 WHEN OLD.%3 IS NOT NULL "
                                                  "BEGIN INSERT INTO log SELECT 'delete', count(*) FROM %4; END")
                                       .arg(name, table, a, quoted(other.name));
                break;
            case 3:
                // Setting a column to itself changes no value, but SQLite still fires an UPDATE OF
                // trigger on that column, so one insert can set off a chain across tables.
                made.statements << QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN UPDATE %3 SET %4 = %4 "
                                                  "WHERE %4 IS NULL; INSERT INTO log VALUES ('cross', NEW.%5); END")
                                       .arg(name, table, quoted(other.name), columnOf(other), a);
                break;
            default:
                made.statements << QStringLiteral("CREATE TRIGGER %1 INSTEAD OF DELETE ON %2 BEGIN INSERT INTO log "
                                                  "VALUES ('view', 1); END")
                                       .arg(name, pick(views));
                break;
            }
        }
        // Chosen last, from the finished tables, so its draws have no influence on the schema.
        made.edit = edit(made);
        return made;
    }

    Edit edit(const Case& c)
    {
        static const QStringList newTableNames{QStringLiteral("renamed"), QStringLiteral("n\"q"), QStringLiteral("[n]"),
                                               QStringLiteral("new name"), QStringLiteral("group"), QStringLiteral("N\u00e9")};
        static const QStringList newColumnNames{QStringLiteral("z"), QStringLiteral("z\"q"), QStringLiteral("[z]"),
                                                QStringLiteral("z z"), QStringLiteral("where"), QStringLiteral("a")};
        const Table& table = c.tables.at(below(static_cast<int>(c.tables.size())));
        Edit made;
        made.table = table.name;
        // The 7 must equal the number of kinds in EditKind, whose values run from 0 for
        // RenameTable to 6 for MakeUnique.
        made.kind = static_cast<EditKind>(below(7));
        QStringList columnNames;
        for (const Column& column : table.columns)
            columnNames << column.name;
        // Any column may come up, a key column too. SQLite refuses some of these edits, such as
        // dropping a primary key column, so a refusal is a possible outcome of a case.
        const Column& column = table.columns.at(below(static_cast<int>(table.columns.size())));
        made.column = column.name;
        switch (made.kind) {
        case EditKind::RenameTable: {
            QStringList tableNames{QStringLiteral("log")};
            for (const Table& other : c.tables)
                tableNames << other.name;
            // One time in five only the case changes: t becomes T, and a name already in capitals
            // becomes small. This skips the check for taken names, which would reject the variant
            // because the table's own name is in the list.
            made.newName = chance(20) ? (table.name.toUpper() != table.name ? table.name.toUpper() : table.name.toLower())
                                      : freshName(newTableNames, tableNames, QStringLiteral("renamed"));
            // A name without letters comes back from both case conversions unchanged and would
            // make the rename empty.
            if (made.newName == table.name)
                made.newName = freshName(newTableNames, tableNames, QStringLiteral("renamed"));
            break;
        }
        case EditKind::RenameColumn:
            // The condition covers the whole left side: the capitals are used only when the chance
            // comes up and they differ from the name, as with a to A. Otherwise a name unused in
            // the table is drawn.
            made.newName = chance(10) && column.name.toUpper() != column.name
                ? column.name.toUpper()
                : freshName(newColumnNames, columnNames, QStringLiteral("z"));
            break;
        case EditKind::AddColumn:
            // The local variable named column hides the method, hence the explicit this.
            made.added = this->column(freshName(newColumnNames, columnNames, QStringLiteral("z")), table.strict);
            // Replaces the 12 in 100 that column() uses. ADD COLUMN refuses a UNIQUE column, so
            // only a few cases go that way.
            made.added.unique = chance(5);
            made.added.check = false;
            break;
        case EditKind::Retype: {
            made.newType = type(table.strict);
            // Two steps make sure the type really changes: INTEGER drawn for an INTEGER column
            // becomes TEXT, and TEXT drawn for a TEXT column stays TEXT here and then becomes
            // BLOB. ANY and BLOB are valid in STRICT tables.
            if (made.newType == column.type)
                made.newType = table.strict ? QStringLiteral("ANY") : QStringLiteral("TEXT");
            if (made.newType == column.type)
                made.newType = QStringLiteral("BLOB");
            break;
        }
        default:
            break;
        }
        return made;
    }

    // Kept only to be copied into the Case, so that a case can be made again from its seed.
    quint64 m_seed;
    std::mt19937_64 m_random;
};
