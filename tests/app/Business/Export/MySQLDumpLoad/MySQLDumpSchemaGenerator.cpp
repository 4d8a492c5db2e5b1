/*
 * Makes random SQLite tables with rows that are awkward to carry over to MySQL: reserved words,
 * quotes, names differing only in letter case, values that do not match the declared type.
 * generate builds the tables one after another and hands each call of table those already made, so
 * that names stay distinct and foreign keys have a target. The result is plain data:
 * createStatements turns a table into SQL, create runs it and the inserts on a connection, and
 * describe writes it out for reading. The random state m_random carries on from table to table, so
 * adding or removing one draw changes what follows.
 */
#include "MySQLDumpSchemaGenerator.h"

#include "SQLiteConnection.h"
#include "VTError.h"
#include "VTUndecodedText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Upper and lower case are mixed because MySQL matches its keywords without regard to case.
const QStringList ReservedWords{
    "select", "ORDER", "group", "Key", "primary", "PRIMARY", "index", "table", "rank", "window", "interval", "read",
    "show", "div", "long", "_binary", "_latin1", "lead", "over", "recursive", "row_number", "system", "json_table",
    "returning", "except", "intersect", "offset", "lateral", "empty", "cume_dist", "sql_cache", "master_bind",
    "delete_domain_id", "page_checksum", "fulltext", "spatial", "dual", "references", "constraint", "foreign",
};

// Several entries are pairs that SQLite keeps apart and a MySQL collation may take as equal, such
// as "é" and "É", or "k" and the Kelvin sign U+212A.
const QStringList PlainWords{
    "id", "name", "note", "value", "a", "b", "x_1", "Total", "customer", "列", "数据", "naïve", "café", "Straße",
    "ΣΟΦΙΑ", "σοφία", "İstanbul", "ıi", "ǅemal", "Kelvin", "Ω", "Åsa", "\u212Bngström", "😀", "emoji 😀", "é", "É",
    "ǆ", "ω", "ß", "ẞ", "ς", "k", "\u212A",
};

// Besides quotes and comment marks, this holds "%1" and "?", which code that fills in templates or
// binds parameters could mistake for its own placeholders.
const QStringList Quoting{
    "'", "\"", "`", "``", "\\", "it's", "say \"hi\"", "back`tick", "%", "%1", "?", ":x", "@v", "$1", "--", "/*",
    "*/", "#", ";", "\\'", "`;DROP TABLE x;--",
};

// What may stand at either end of a name.
const QStringList Edges{
    " ", "  ", "\t", "\n", "\r", "\v", "\f", "\x01", "\x1f", "\x7f", "\u00a0", "\u3000", "\u200b", "\u2028",
};

// SQLite accepts any type name and also none, hence the empty entry. The NOT NULL entries matter
// to value(), which makes no NULL for them.
const QStringList Declarations{
    "INTEGER", "INT", "BIGINT", "SMALLINT", "TINYINT", "TEXT", "VARCHAR(8)", "CHAR(3)", "NVARCHAR(20)", "CLOB",
    "REAL", "DOUBLE", "FLOAT", "NUMERIC", "DECIMAL(6,2)", "BOOLEAN", "DATE", "DATETIME", "TIMESTAMP", "BLOB", "",
    "TEXT COLLATE NOCASE", "VARCHAR(20) COLLATE NOCASE", "TEXT COLLATE RTRIM", "JSON", "UUID", "INTEGER NOT NULL",
    "TEXT NOT NULL",
};

// Every name is quoted, even a plain one, since it may be a reserved word or contain spaces. An
// inner quote is doubled: say "hi" becomes "say ""hi""".
QString quoted(const QString& name)
{
    QString inner = name;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString quotedList(const QStringList& names)
{
    QStringList all;
    for (const QString& name : names)
        all << quoted(name);
    return all.join(QStringLiteral(", "));
}

// SQLite folds only A to Z when it compares names. QString::toLower would also fold É to é and so
// reject pairs of names that SQLite accepts side by side.
QString sqliteKey(const QString& name)
{
    QString key = name;
    for (QChar& c : key) {
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(char16_t(c.unicode() + ('a' - 'A')));
    }
    return key;
}

bool containsName(const QStringList& names, const QString& name)
{
    const QString key = sqliteKey(name);
    return std::any_of(names.cbegin(), names.cend(), [&](const QString& other) { return sqliteKey(other) == key; });
}

// `name` with the case of its ASCII letters flipped here and there: the same name to SQLite.
QString otherAsciiCase(const QString& name, std::mt19937_64& random)
{
    QString other = name;
    for (QChar& c : other) {
        // A random number is drawn only for ASCII letters. The result can equal the input, for
        // instance when no letter happens to be flipped.
        if (c.unicode() < 128 && c.isLetter() && random() % 2 == 0)
            c = c.isUpper() ? c.toLower() : c.toUpper();
    }
    return other;
}

QString literal(const QVariant& value)
{
    if (value.isNull())
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::LongLong:
        return value.toString();
    case QMetaType::Double: {
        // 17 significant digits are enough to get the same double back. A whole number such as 1
        // comes out as "1", so ".0" is added, or SQLite would read it as an integer.
        QString text = QString::number(value.toDouble(), 'g', 17);
        if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
            text += QStringLiteral(".0");
        return text;
    }
    case QMetaType::QByteArray:
        return QStringLiteral("X'%1'").arg(QString::fromLatin1(value.toByteArray().toHex()));
    default:
        // Bytes that are not valid UTF-8 cannot be written in a quoted string, so they are given
        // in hex and cast, which keeps them as they are and the type as text.
        if (VTUndecodedText::isUndecodedText(value))
            return QStringLiteral("CAST(X'%1' AS TEXT)")
                .arg(QString::fromLatin1(value.value<VTUndecodedText>().bytes().toHex()));
        return QLatin1Char('\'') + value.toString().replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
    }
}

// Control characters and other invisible ones as {U+XXXX}, for reading.
QString visible(const QString& text)
{
    QString shown;
    // Going by code points rather than QChar keeps characters outside the BMP, such as emoji, in
    // one piece.
    for (const char32_t c : text.toUcs4()) {
        if (c < 0x20 || c == 0x7f || c == 0xa0 || c == 0x200b || c == 0x2028 || c == 0x3000)
            shown += QStringLiteral("{U+%1}").arg(uint(c), 4, 16, QLatin1Char('0'));
        else
            shown += QString::fromUcs4(&c, 1);
    }
    return shown;
}

} // namespace

// Gives 0 to bound - 1. A bound of 1 or less gives 0 without drawing, so such a call leaves the
// random state as it was.
int MySQLDumpSchemaGenerator::below(int bound)
{
    return bound <= 1 ? 0 : int(m_random() % quint64(bound));
}

// A reserved word in 25 of 100 cases, a plain word in 45 and something with quoting characters in
// 30.
QString MySQLDumpSchemaGenerator::plainName()
{
    const int kind = below(100);
    if (kind < 25)
        return pick(ReservedWords);
    if (kind < 70)
        return pick(PlainWords);
    return pick(Quoting);
}

// Gives a name that SQLite regards as different from all those in `taken`; the caller must add it
// to its list before asking for the next. Names that MySQL might take as equal are let through on
// purpose.
QString MySQLDumpSchemaGenerator::name(const QStringList& taken)
{
    for (int attempt = 0;; ++attempt) {
        QString made;
        const int kind = below(100);
        // With nothing taken yet there is nothing to twin, and these cases fall to the next
        // branch, so the first name is empty in 18 of 100 cases rather than 3.
        if (kind < 15 && !taken.isEmpty()) {
            // A twin of a name taken: its letters beyond ASCII in the other case, else an
            // ASCII letter replaced by one MySQL may take for it (K for k, İ for i, ſ for s).
            made = pick(taken);
            bool changed = false;
            for (QChar& c : made) {
                // The comparison leaves out letters without case, such as 列. A taken "café"
                // becomes "cafÉ", which is a new name to SQLite.
                if (c.unicode() >= 128 && c.isLetter() && c.toUpper() != c.toLower()) {
                    c = c.isUpper() ? c.toLower() : c.toUpper();
                    changed = true;
                }
            }
            if (!changed) {
                static const QList<std::pair<QChar, QChar>> exotic{{u'k', u'\u212A'}, {u'K', u'\u212A'}, {u'i', u'\u0130'},
                                                                   {u'I', u'\u0131'}, {u's', u'\u017F'}, {u'S', u'\u017F'}};
                // Only the first pair that matches is used, and only at its first place: "id"
                // becomes "İd".
                for (const auto& [from, to] : exotic) {
                    if (const qsizetype at = made.indexOf(from); at >= 0) {
                        made[at] = to;
                        changed = true;
                        break;
                    }
                }
            }
            // A name such as "Total" has none of these letters and would come back unchanged, thus
            // still taken, so another round starts.
            if (!changed)
                continue;
        } else if (kind < 18) {
            made = QString();
        } else {
            made = plainName();
            if (chance(40)) {
                static const QStringList separators{"", " ", "_", "-", "."};
                made += pick(separators) + plainName();
            }
            if (chance(20))
                made = pick(Edges) + made;
            if (chance(25))
                made += pick(Edges);
            if (chance(10)) {
                // 64, 65 or 200 characters.
                static const QList<int> lengths{64, 65, 200};
                static const QStringList fillers{"x", "é", "É", " "};
                const int length = pick(lengths);
                const QString filler = pick(fillers);
                // Length is counted in code points, so that an emoji counts as one character and
                // is not cut in half. 64 is the longest identifier MySQL allows for tables and
                // columns.
                QList<uint> characters = made.toUcs4();
                while (characters.size() < length)
                    characters << filler.toUcs4().constFirst();
                // The loop above only lengthens; this cuts a name that was already longer, so the
                // length is exact either way.
                characters.resize(length);
                made = QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()), characters.size());
            }
        }
        // SQLite reserves names with this prefix for itself and refuses to create such objects.
        if (made.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            continue;
        if (!containsName(taken, made))
            return made;
        // Rounds skipped above count as well. From the 22nd round on, a name that is taken gets
        // the first free number from 2 up, so "id" may become "id2". This ends because `taken` is
        // finite.
        if (attempt > 20) {
            for (int n = 2;; ++n) {
                const QString numbered = made + QString::number(n);
                if (!containsName(taken, numbered))
                    return numbered;
            }
        }
    }
}

// Makes a value for a column of this declaration, though not always one of its type, since SQLite
// stores other types in most columns too.
QVariant MySQLDumpSchemaGenerator::value(const QString& declaration)
{
    const QString upper = declaration.toUpper();
    if (chance(12) && !upper.contains(QLatin1String("NOT NULL")))
        return QVariant();
    // The family drawn here stands in 30 of 100 cases whatever the declaration says; otherwise the
    // declaration decides. 0 is integer, 1 real, 2 text and 3 blob.
    int family = below(4);
    if (chance(70)) {
        // Matching on parts of the name covers BIGINT, TINYINT and INTEGER NOT NULL at once.
        // Dates, JSON, UUID and the empty declaration match nothing here and end up as text.
        if (upper.contains(QLatin1String("INT")) || upper.startsWith(QLatin1String("BOOL")))
            family = 0;
        else if (upper.contains(QLatin1String("REAL")) || upper.contains(QLatin1String("DOUB"))
                 || upper.contains(QLatin1String("FLOA")) || upper.contains(QLatin1String("DEC"))
                 || upper.contains(QLatin1String("NUM")))
            family = 1;
        else if (upper.contains(QLatin1String("BLOB")))
            family = 3;
        else
            family = 2;
    }
    switch (family) {
    case 0: {
        static const QList<qint64> integers{0, 1, -1, 42, 2147483648LL, std::numeric_limits<qint64>::max(),
                                            std::numeric_limits<qint64>::min(), 255, -128, 65535};
        // The random shift spreads the sizes: shifted by 60 bits only 0 to 15 remain, while
        // without it nearly all numbers would be huge.
        return chance(50) ? QVariant(pick(integers)) : QVariant(qint64(m_random() >> below(64)) * (chance(50) ? 1 : -1));
    }
    case 1: {
        static const QList<double> reals{0.5, -2.25, 1e-300, 1e300, 0.1, 1.0 / 3.0, 123.45, -0.0, 2.5e-310};
        if (chance(50))
            return pick(reals);
        // Random bits reach every exponent, very small and very large ones included. Infinities
        // and NaN are drawn again, as SQLite would store a NaN as NULL.
        for (;;) {
            const quint64 bits = m_random();
            double number = 0;
            std::memcpy(&number, &bits, sizeof number);
            if (std::isfinite(number))
                return number;
        }
    }
    case 2: {
        if (m_extras.undecodedTexts && chance(20)) {
            // Bytes that begin nothing, an overlong NUL, past U+10FFFF, cut short, a lone
            // surrogate, and such bytes after valid text.
            static const QList<QByteArray> shapes{"\xff\xfe", "a\xc0\x80", "\xf4\x90\x80\x80", "\xe2\x82",
                                                  "\xed\xa0\x80", "caf\xc3\xa9\xff", "a\xfe" "b", "\x80"};
            return VTUndecodedText::variant(pick(shapes));
        }
        const int kind = below(10);
        if (kind < 5)
            return plainName() + (chance(30) ? pick(Edges) : QString());
        if (kind < 6)
            return QStringLiteral("2020-01-02");
        if (kind < 7)
            return QStringLiteral("2020-01-02 10:00:00");
        // 1 to 900 characters of one letter; with é each takes two bytes in UTF-8, so lengths in
        // characters and in bytes differ.
        if (kind < 8)
            return QString(below(900) + 1, chance(50) ? QChar(u'y') : QChar(u'é'));
        // Some of these differ only in case, accent or a trailing space, which decides whether a
        // unique key sees them as duplicates under a given collation.
        static const QStringList texts{"abc", "ABC", "Abc", "abç", "é", "É", "a ", "a", "", "\\", "'", "\r\n", "😀"};
        return pick(texts);
    }
    default: {
        QByteArray bytes;
        // 0 to 19 bytes, so an empty blob is possible.
        const int size = below(20);
        for (int i = 0; i < size; ++i)
            bytes += char(below(256));
        return bytes;
    }
    }
}

// Builds one table in an order that matters: columns first, then the primary key, since foreign
// keys to the table itself, the counter and the rows all read the key. `before` holds the tables
// that will be created ahead of this one.
MySQLDumpSchemaGenerator::Table MySQLDumpSchemaGenerator::table(const QList<Table>& before)
{
    Table made;
    // Tables and indexes share one namespace in SQLite.
    QStringList objectNames;
    for (const Table& other : before) {
        objectNames << other.name;
        for (const Index& index : other.indexes)
            objectNames << index.name;
    }
    made.name = name(objectNames);
    objectNames << made.name;

    QStringList columnNames;
    const int columnCount = 1 + below(6);
    for (int i = 0; i < columnCount; ++i) {
        // Column names need to differ only within their table, so they are checked against their
        // own list.
        const QString column = name(columnNames);
        columnNames << column;
        made.columns << Column{column, pick(Declarations)};
    }

    // The primary key: none, the rowid, one column or several.
    const int key = below(4);
    if (key == 1) {
        const int at = below(columnCount);
        // Only a key declared INTEGER is an alias of the rowid in SQLite, so whatever type was
        // picked is replaced.
        made.columns[at].declaration = QStringLiteral("INTEGER");
        made.primaryKey << made.columns.at(at).name;
        made.rowId = true;
    } else if (key >= 2) {
        // One column for 2; two or three for 3, but never more than the table has.
        const int size = key == 2 ? 1 : std::min(columnCount, 2 + below(2));
        QList<int> order;
        // Inserting each number at a random place gives a shuffled list, so the first `size`
        // entries are distinct columns in an order that need not be that of the table.
        for (int i = 0; i < columnCount; ++i)
            order.insert(below(int(order.size()) + 1), i);
        for (int i = 0; i < size; ++i)
            made.primaryKey << made.columns.at(order.at(i)).name;
        made.withoutRowId = chance(20);
        // A single INTEGER key of a rowid table is the rowid.
        made.rowId = !made.withoutRowId && made.primaryKey.size() == 1
                  && made.columns.at(order.at(0)).declaration.startsWith(QLatin1String("INTEGER"));
    }

    // Picks between 1 and `most` different columns. The size is capped at columnCount, without
    // which the loop could wait forever for one more distinct column.
    const auto someColumns = [&](int most) {
        QStringList chosen;
        const int size = 1 + below(std::min(most, columnCount));
        while (chosen.size() < size) {
            const QString column = made.columns.at(below(columnCount)).name;
            if (!chosen.contains(column))
                chosen << column;
        }
        return chosen;
    };
    for (int i = below(3); i > 0; --i)
        made.uniques << someColumns(2);
    for (int i = below(3); i > 0; --i) {
        // The new name is added to objectNames right away so that the next index of this table
        // cannot get it too.
        Index index{name(objectNames), someColumns(2), chance(30)};
        objectNames << index.name;
        made.indexes << index;
    }

    // Foreign keys to a table before it, or to itself.
    for (int i = below(3); i > 0; --i) {
        const bool self = before.isEmpty() || chance(15);
        const Table& target = self ? made : before.at(below(int(before.size())));
        // A key needs something to refer to and as many columns as the target's key. Such a try is
        // dropped, so fewer keys than drawn may result.
        if (target.primaryKey.isEmpty() || target.primaryKey.size() > columnCount)
            continue;
        ForeignKey foreignKey;
        foreignKey.target = chance(30) ? otherAsciiCase(target.name, m_random) : target.name;
        while (foreignKey.columns.size() < target.primaryKey.size()) {
            const QString column = made.columns.at(below(columnCount)).name;
            if (!foreignKey.columns.contains(column))
                foreignKey.columns << column;
        }
        // Without target columns SQLite refers to the target's primary key. If they are given, the
        // case of their letters may differ from the declaration, which SQLite accepts.
        if (chance(50)) {
            for (const QString& column : target.primaryKey)
                foreignKey.targetColumns << otherAsciiCase(column, m_random);
        }
        made.foreignKeys << foreignKey;
    }

    // SQLite allows AUTOINCREMENT only on a rowid key. rowId also means that primaryKey has
    // exactly one name, taken from the columns, so the search below always finds it.
    if (m_extras.counters && made.rowId && chance(60)) {
        const qsizetype at = std::find_if(made.columns.cbegin(), made.columns.cend(),
                                          [&](const Column& column) { return column.name == made.primaryKey.constFirst(); })
            - made.columns.cbegin();
        // A key declared INTEGER NOT NULL is a rowid as well but does not pass this, so it gets no
        // counter.
        if (made.columns.at(at).declaration == QLatin1String("INTEGER")) {
            made.autoIncrement = true;
            static const QList<qint64> counters{-5,          0,           126,        127,        32767,
                                                8388607,     2147483646,  2147483647, 2147483648LL, 2147483649LL,
                                                4294967296LL, std::numeric_limits<qint64>::max() - 1,
                                                std::numeric_limits<qint64>::max()};
            // The counters lie mostly around the limits of integer types, such as 127, 32767 and
            // 2147483647. They are not matched to the rows, so a counter can be below the largest
            // key.
            made.counter = pick(counters);
        }
    }
    for (int i = below(7); i > 0; --i) {
        QVariantList row;
        for (const Column& column : std::as_const(made.columns)) {
            // A rowid key takes only integers, so value() with its mixed types will not do. Keys
            // run from -5 to 14 and may repeat within a table.
            if (made.rowId && column.name == made.primaryKey.constFirst())
                row << qint64(below(20) - 5);
            else
                row << value(column.declaration);
        }
        made.rows << row;
    }
    return made;
}

QList<MySQLDumpSchemaGenerator::Table> MySQLDumpSchemaGenerator::generate(quint64 seed, int count)
{
    return generate(seed, count, Extras());
}

// The count has no part in the draws: asking for more tables with the same seed and extras adds to
// the end and leaves the first ones as they were.
QList<MySQLDumpSchemaGenerator::Table> MySQLDumpSchemaGenerator::generate(quint64 seed, int count, Extras extras)
{
    MySQLDumpSchemaGenerator generator(seed, extras);
    QList<Table> tables;
    for (int i = 0; i < count; ++i)
        tables << generator.table(tables);
    return tables;
}

// Gives the CREATE TABLE first and its indexes after it, which is also the order they must be run
// in.
QStringList MySQLDumpSchemaGenerator::createStatements(const Table& table)
{
    QStringList definitions;
    for (const Column& column : table.columns) {
        // For an empty declaration trimmed() drops the space left at the end. Spaces within the
        // name are inside the quotes and stay.
        QString definition = (quoted(column.name) + QLatin1Char(' ') + column.declaration).trimmed();
        if (table.autoIncrement && column.name == table.primaryKey.constFirst())
            definition += QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
        definitions << definition;
    }
    // AUTOINCREMENT can only be written at the column itself, so such a table already has its key
    // there, and a second PRIMARY KEY would be an error.
    if (!table.primaryKey.isEmpty() && !table.autoIncrement)
        definitions << QStringLiteral("PRIMARY KEY (%1)").arg(quotedList(table.primaryKey));
    for (const QStringList& unique : table.uniques)
        definitions << QStringLiteral("UNIQUE (%1)").arg(quotedList(unique));
    for (const ForeignKey& key : table.foreignKeys) {
        definitions << QStringLiteral("FOREIGN KEY (%1) REFERENCES %2%3")
                           .arg(quotedList(key.columns), quoted(key.target),
                                key.targetColumns.isEmpty() ? QString()
                                                            : QStringLiteral(" (%1)").arg(quotedList(key.targetColumns)));
    }
    // All arguments go to a single arg() call because names may contain "%1". With chained calls
    // the second would replace a "%1" brought in by the first.
    QStringList statements{QStringLiteral("CREATE TABLE %1 (%2)%3")
                               .arg(quoted(table.name), definitions.join(QStringLiteral(", ")),
                                    table.withoutRowId ? QStringLiteral(" WITHOUT ROWID") : QString())};
    for (const Index& index : table.indexes) {
        statements << QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                          .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(), quoted(index.name),
                               quoted(table.name), quotedList(index.columns));
    }
    return statements;
}

// Stops at the first statement that fails, returns false and puts the statement and the error in
// `problem`, which must not be null. What ran before that is not undone here, and on success
// `problem` is left untouched.
bool MySQLDumpSchemaGenerator::create(SQLiteConnection& database, const QList<Table>& tables, QString* problem)
{
    for (const Table& table : tables) {
        for (const QString& statement : createStatements(table)) {
            if (!database.executeUpdate(statement)) {
                *problem = statement + QStringLiteral(": ") + database.lastErrorMessage();
                return false;
            }
        }
    }
    // Rows go in only once all tables and indexes exist.
    for (const Table& table : tables) {
        QStringList columns;
        QStringList marks;
        for (const Column& column : table.columns) {
            columns << column.name;
            marks << QStringLiteral("?");
        }
        // Random rows may repeat a unique value or have NULL in a key that forbids it; OR IGNORE
        // skips them, so a table can end up with fewer rows than table.rows. It does not cover
        // foreign keys, whose values are not matched to the target, so such rows go in only while
        // the connection does not enforce them.
        const QString insert = QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (%3)")
                                   .arg(quoted(table.name), quotedList(columns), marks.join(QStringLiteral(", ")));
        for (const QVariantList& row : table.rows) {
            if (!database.executeUpdate(insert, row)) {
                *problem = insert + QStringLiteral(": ") + database.lastErrorMessage();
                return false;
            }
        }
        // This comes after the rows because inserting moves the counter. SQLite has no entry for a
        // table without rows, so an update could find nothing to change; deleting and inserting
        // leaves exactly one entry in both cases.
        if (table.autoIncrement
            && (!database.executeUpdate(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"), {table.name})
                || !database.executeUpdate(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"),
                                           {table.name, table.counter}))) {
            *problem = QStringLiteral("the counter of ") + table.name + QStringLiteral(": ") + database.lastErrorMessage();
            return false;
        }
    }
    return true;
}

// The text is for reading a failed case: where visible() has put {U+XXXX} for a character, the
// statement no longer has the original name or value.
QString MySQLDumpSchemaGenerator::describe(const QList<Table>& tables)
{
    QStringList lines;
    for (const Table& table : tables) {
        for (const QString& statement : createStatements(table))
            lines << visible(statement) + QLatin1Char(';');
        // All rows drawn are listed, including those that create() will see ignored. There is no
        // column list, so values stand in the order of table.columns.
        for (const QVariantList& row : table.rows) {
            QStringList values;
            for (const QVariant& value : row)
                values << literal(value);
            lines << visible(QStringLiteral("INSERT OR IGNORE INTO %1 VALUES (%2);")
                                 .arg(quoted(table.name), values.join(QStringLiteral(", "))));
        }
        if (table.autoIncrement)
            lines << visible(QStringLiteral("UPDATE sqlite_sequence SET seq = %1 WHERE name = %2;")
                                 .arg(QString::number(table.counter), literal(table.name)));
    }
    return lines.join(QLatin1Char('\n'));
}
