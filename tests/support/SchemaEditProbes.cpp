/*
 * Writes a list of INSERT, UPDATE and DELETE statements from the main schema of one file, then
 * runs such a list on a file and records what each statement did. make() only reads the file, and
 * one random generator feeds its choices, so a draw added or moved changes the statements after
 * it. run() labels each outcome with its position and adds the final rows from SchemaEditSnapshot.
 * The facts of two files can be compared only when both ran the same list.
 */
#include "SchemaEditProbes.h"

#include "SchemaEditDatabase.h"
#include "SchemaEditObjects.h"
#include "SchemaEditSqlText.h"

#include <QRandomGenerator>

namespace SchemaEditOracle {

using Text = SchemaEditSqlText;

QStringList SchemaEditProbes::make(const QString& path, quint64 seed)
{
    // The generator takes 32 bits, so the two halves of the seed are mixed to let the upper one
    // count. Different seeds can still meet: 1 and 2^32 both fold to 1.
    QRandomGenerator rng(quint32(seed ^ (seed >> 32)) ^ 0x5eed);
    SchemaEditDatabase db(path);
    QStringList out;
    auto pick = [&](const QStringList& from) { return from.at(int(rng.bounded(quint32(from.size())))); };
    auto literal = [&](const QString& type) {
        const QString t = type.toUpper();
        static const QStringList ints = {"-3", "0", "1", "2", "7", "42", "1000"};
        static const QStringList texts = {"'a'", "'B'", "'x y'", "'it''s'", "'Ä'", "''", "'bad'"};
        static const QStringList others = {"0.5", "-1.25", "X'00FF'", "NULL", "3", "'7'"};
        // Two draws in eight ignore the declared type, so NULL and values of a foreign type reach
        // typed columns too.
        switch (rng.bounded(8)) {
        case 0:
            return QStringLiteral("NULL");
        case 1:
            return pick(others);
        default:
            // INT is looked for first, as in SQLite's affinity rules, so a type like FLOATING
            // POINT draws integers.
            if (t.contains(QLatin1String("INT")))
                return pick(ints);
            if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("TEXT")) || t.contains(QLatin1String("CLOB")))
                return pick(texts);
            if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")))
                return pick(QStringList{"0.5", "2.0", "-1.25"});
            if (t.contains(QLatin1String("BLOB")))
                return QStringLiteral("X'00FF'");
            return rng.bounded(2) ? pick(ints) : pick(texts);
        }
    };
    for (const SchemaObject& o : SchemaEditObjects::all(db)) {
        if ((o.type != QLatin1String("table") && o.type != QLatin1String("view"))
            || o.name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            continue;
        const QString table = "main." + Text::quoted(o.name);
        const auto info = db.query(QStringLiteral("SELECT name, type FROM pragma_table_xinfo(?) WHERE hidden = 0"), {o.name});
        if (info.rows.isEmpty())
            continue;
        QMap<QString, QString> parents; // column -> a value of its parent key, picked by rank
        // A foreign key that names no parent column has an empty `to` and gets no entry here. The
        // text keeps its %1 for value() to fill with a rank.
        for (const QStringList& fk :
             db.query(QStringLiteral("SELECT \"from\", \"table\", \"to\" FROM pragma_foreign_key_list(?)"), {o.name}).rows)
            if (!fk[2].isEmpty())
                parents.insert(Text::folded(fk[0]), "(SELECT " + Text::quoted(fk[2]) + " FROM main." + Text::quoted(fk[1])
                                                        + " ORDER BY 1 LIMIT 1 OFFSET %1)");
        auto value = [&](const QStringList& column) {
            const QString parent = parents.value(Text::folded(column[0]));
            // Two times in three a column with a parent entry takes a parent's value, of rank 0 to
            // 2. The subquery runs with the probe, so it sees rows changed by earlier probes; a
            // rank past the last row gives NULL.
            if (!parent.isEmpty() && rng.bounded(3))
                return parent.arg(rng.bounded(3));
            if (rng.bounded(6) == 0) // a value already there
                return "(SELECT " + Text::quoted(column[0]) + " FROM " + table + " ORDER BY 1 LIMIT 1)";
            return literal(column[1]);
        };
        // IS is needed because the picked value may be NULL, which `=` would never match. Rows
        // that share the value are all hit.
        auto someRow = [&]() {
            const QString k = Text::quoted(info.rows[int(rng.bounded(quint32(info.rows.size())))][0]);
            return " WHERE " + k + " IS (SELECT " + k + " FROM " + table + " ORDER BY " + k + " LIMIT 1 OFFSET "
                 + QString::number(rng.bounded(3)) + u')';
        };
        for (int n = 0; n < 2; ++n) {
            QStringList names, values;
            // Each column is left out one time in five, so its default gets used as well.
            for (const QStringList& column : info.rows)
                if (rng.bounded(5)) {
                    names << Text::quoted(column[0]);
                    values << value(column);
                }
            // SQL has no form with empty brackets for an INSERT that names no column.
            out << (names.isEmpty() ? "INSERT INTO " + table + " DEFAULT VALUES"
                                    : "INSERT INTO " + table + " (" + names.join(QLatin1String(", ")) + ") VALUES ("
                                          + values.join(QLatin1String(", ")) + u')');
        }
        for (int n = 0; n < 2; ++n) {
            const QStringList& column = info.rows[int(rng.bounded(quint32(info.rows.size())))];
            out << "UPDATE " + table + " SET " + Text::quoted(column[0]) + " = " + value(column) + someRow();
        }
        // The DELETE comes last, so the probes before it have rows to work on.
        out << "DELETE FROM " + table + someRow();
    }
    return out;
}

Facts SchemaEditProbes::run(const QString& path, const QStringList& probes)
{
    Facts out;
    {
        // The block closes this connection before SchemaEditSnapshot::rows() reads the file.
        SchemaEditDatabase db(path);
        // SQLite keeps this setting per connection and ignores it inside a transaction, so it goes
        // before the first probe.
        db.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        for (int i = 0; i < probes.size(); ++i) {
            QString e = db.exec(probes[i]);
            // The CHECK's text in the message is compared with the table's CHECKs.
            if (e.startsWith(QLatin1String("CHECK constraint failed: ")))
                e = QStringLiteral("CHECK constraint failed");
            // The number keeps two equal statements apart, and its two digits sort in running
            // order: the eighth probe is `probe 07`.
            out.insert(QStringLiteral("probe %1: %2").arg(i, 2, 10, QLatin1Char('0')).arg(probes[i]),
                       e.isEmpty() ? QStringLiteral("ok") : "error: " + e);
        }
    }
    const Facts rows = SchemaEditSnapshot::rows(path);
    for (auto it = rows.begin(); it != rows.end(); ++it)
        out.insert("after probes: " + it.key(), it.value());
    return out;
}

} // namespace SchemaEditOracle
