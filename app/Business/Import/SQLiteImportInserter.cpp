/*
 * Builds one INSERT statement from a column mapping and runs it for each row of a source inside a
 * single transaction, so a failing row, a failed read or exhausted memory leaves the table as it
 * was. statementFor() comes first: its `positions` say which cell of a row feeds each parameter,
 * and its key columns decide whether a clash updates the existing row. insertRows() then lets the
 * source push rows into a callback that binds and runs them, and it commits only when the source
 * has finished without an error.
 */
#include "SQLiteImportInserter.h"

#include "SQLiteConnection.h"
#include "SQLiteImportRowList.h"
#include "SQLTableIndexColumn.h"
#include "SQLiteLexer.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTableIndex.h"
#include "VTImportLimits.h"

#include <QHash>
#include <QStringList>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <new>

VTError SQLiteImportInserter::sharedColumnError(const QString& first, const QString& second, const QString& column)
{
    // The three names go in with one arg() call, so a column whose name contains "%2" is shown as
    // it is and not taken for a marker.
    return VTError(QStringLiteral("import"), 0,
                   QStringLiteral("The import columns \u201C%1\u201D and \u201C%2\u201D are both mapped to the column "
                                  "\u201C%3\u201D. Map each to a column of its own, or skip one.")
                       .arg(first, second, column));
}

// The index in `mapping` is the import column and the value its table column, with no value for a
// skipped one. None comes back in two cases: two import columns share a target, which sets
// `error`, or nothing is mapped, which leaves `error` untouched.
std::optional<SQLiteImportInserter::Statement> SQLiteImportInserter::statementFor(const SQLiteTable& target,
                                                                                   const ColumnMapping& mapping,
                                                                                   VTError* error)
{
    QStringList columns;
    QStringList placeholders;
    Statement statement;
    // Each table column once, by SQLite's key for its name.
    QHash<QString, qsizetype> firstFor;
    for (qsizetype d = 0; d < mapping.size(); ++d) {
        if (!mapping.at(d))
            continue;
        const QString key = SQLiteLexer::foldedName(*mapping.at(d));
        // The key is the folded name, so "Name" at index 0 and "name" at index 2 clash here and
        // are reported as "#1" and "#3".
        if (const auto found = firstFor.constFind(key); found != firstFor.cend()) {
            VTError::assign(error, sharedColumnError(QStringLiteral("#%1").arg(*found + 1), QStringLiteral("#%1").arg(d + 1),
                                                     *mapping.at(d)));
            return std::nullopt;
        }
        firstFor.insert(key, d);
        statement.columns.append(*mapping.at(d));
        columns.append(SQLiteTable::escapeTableNamed(*mapping.at(d)));
        // The number is only a name to SQLite, which numbers such parameters in order of
        // appearance. With import columns 0 and 2 mapped, the placeholders are :1 and :3 but their
        // bind indexes are 1 and 2, which is why insertRows() counts its own index.
        placeholders.append(QStringLiteral(":%1").arg(d + 1));
        statement.positions.append(d);
    }
    if (statement.positions.isEmpty())
        return std::nullopt;
    statement.table = target.nameForQuery();
    for (const std::shared_ptr<SQLiteTableColumn>& column : target.primaryKeys())
        statement.keyColumns << column->name();
    // Without a primary key, an index that identifies rows can serve as the key, but only when
    // there is exactly one. With none or several, keyColumns stays empty and the statement remains
    // a plain INSERT, where a clash is an error.
    if (statement.keyColumns.isEmpty()) {
        QList<std::shared_ptr<SQLiteTableIndex>> identifying;
        for (const std::shared_ptr<SQLiteTableIndex>& index : target.indexes()) {
            if (index->identifiesRows())
                identifying << index;
        }
        if (identifying.size() == 1) {
            for (const std::shared_ptr<SQLTableIndexColumn>& column : identifying.first()->indexColumns())
                statement.keyColumns << column->name();
        }
    }
    statement.sql = QStringLiteral("INSERT INTO %1 (%2) VALUES(%3)")
                        .arg(statement.table, columns.join(QLatin1Char(',')), placeholders.join(QLatin1Char(',')));
    if (!statement.keyColumns.isEmpty()) {
        // Only a clash on the key replaces: the row's values take the file's.
        QStringList key;
        for (const QString& column : std::as_const(statement.keyColumns))
            key << SQLiteTable::escapeTableNamed(column);
        QStringList assignments;
        // "excluded" is SQLite's name for the row that could not be inserted. Only mapped columns
        // are assigned, so a replaced row keeps its values in the columns that the import skips.
        for (const QString& column : std::as_const(columns))
            assignments << QStringLiteral("%1=excluded.%1").arg(column);
        statement.sql += QStringLiteral(" ON CONFLICT(%1) DO UPDATE SET %2")
                             .arg(key.join(QLatin1Char(',')), assignments.join(QLatin1Char(',')));
    }
    return statement;
}

bool SQLiteImportInserter::insertRows(SQLiteConnection& connection, const Statement& statement,
                                      const QList<QVariantList>& rows, qsizetype columnCount, const Progress& progress,
                                      VTError* error, qint64* replaced)
{
    return insertRows(connection, statement, SQLiteImportRowList(rows), columnCount, progress, error, replaced);
}

// Describes a cell for the log and the error message by its size and at most 40 UTF-16 units of
// its text.
QString SQLiteImportInserter::describeValue(const SQLiteImportCell& cell)
{
    constexpr qsizetype PrefixCharacters = 40;
    const auto prefix = [](const QString& text) {
        QString shown = text.left(PrefixCharacters);
        // Line breaks and other control characters would split the log line.
        for (QChar& c : shown) {
            if (c.unicode() < 0x20)
                c = QChar(0xFFFD);
        }
        return QStringLiteral("\u201C%1%2\u201D").arg(shown, text.size() > PrefixCharacters ? QStringLiteral("\u2026") : QString());
    };
    switch (cell.kind) {
    case SQLiteImportCell::Kind::Null:
        return QStringLiteral("NULL");
    case SQLiteImportCell::Kind::Text: {
        // Only the start of the text is decoded: the value may be huge.
        const QByteArrayView start = cell.text.first(std::min<qsizetype>(cell.text.size(), 4 * PrefixCharacters));
        // The 160 bytes decoded at most give more than 40 UTF-16 units whatever the characters, so
        // a longer text still gets its ellipsis. The prefix goes in last, so that a "%1" in the
        // data is not replaced.
        return QStringLiteral("%1 bytes of text, %2").arg(cell.text.size()).arg(prefix(QString::fromUtf8(start)));
    }
    case SQLiteImportCell::Kind::Value: {
        const QVariant& value = *cell.value;
        // A cell of kind Value can still hold the null marker, an invalid QVariant, so null is
        // tested here as well.
        if (!value.isValid() || value.isNull())
            return QStringLiteral("NULL");
        if (value.typeId() == QMetaType::QString) {
            const QString text = value.toString();
            return QStringLiteral("%1 characters of text, %2").arg(text.size()).arg(prefix(text));
        }
        if (value.typeId() == QMetaType::QByteArray)
            return QStringLiteral("%1 bytes").arg(value.toByteArray().size());
        return prefix(value.toString());
    }
    }
    return {};
}

// Returns true only after the commit. `columnCount` is the length a row must have to be written,
// and each of the statement's positions must lie below it.
bool SQLiteImportInserter::insertRows(SQLiteConnection& connection, const Statement& statement,
                                      const SQLiteImportRowSource& rows, qsizetype columnCount,
                                      const Progress& progress, VTError* error, qint64* replaced)
{
    if (replaced)
        *replaced = 0;
    if (!connection.beginTransaction()) {
        VTError::assign(error, connection.lastError());
        return false;
    }
    // The rows replaced are those run less those the table gained.
    const auto rowCountNow = [&]() -> std::optional<qint64> {
        // Without key columns the statement has no conflict clause and replaces nothing, so the
        // table is not counted at all.
        if (statement.keyColumns.isEmpty() || statement.table.isEmpty())
            return std::nullopt;
        auto cursor = connection.executeQuery(QStringLiteral("SELECT count(*) FROM %1").arg(statement.table));
        if (!cursor || !cursor->next())
            return std::nullopt;
        return cursor->value(0).toLongLong();
    };
    // Counted inside the transaction, so that the difference to the later count comes from this
    // import and not from another connection.
    const std::optional<qint64> before = rowCountNow();
    qint64 written = 0;
    // What is logged of a row that fails: its number and each bound value's column, size
    // and first characters, never a whole value.
    QString failedRow;
    VTError readError;
    bool outOfMemory = false;
    const qsizetype rowCount = rows.rowCount();
    const bool ok = connection.executeBulkUpdate(statement.sql, [&](SQLiteConnection::BatchStatement& run) {
        // A whole percent at a time: the sheet cannot show finer steps, and a million rows
        // must not become a million queued updates.
        qint64 reported = -1;
        const auto write = [&](qsizetype i, SQLiteImportRowSource::Row row) {
            const double percentage = double(i) / double(rowCount) * 100.0;
            // With 250 rows, rows 0 to 2 are all at 0 percent and only the first reports; row 3 is
            // at 1.2 and reports again. The last row is at 99.6, so 100 is not reported from here.
            if (progress && qint64(percentage) != reported) {
                reported = qint64(percentage);
                progress(percentage);
            }
            // A row of another length is skipped without ending the import and is not counted in
            // `written`. The check also keeps the cell lookups below within the row.
            if (qsizetype(row.size()) != columnCount) {
                spdlog::info("Count did not match. {}", row.size());
                return true;
            }
            int index = 0;
            // Each parameter is bound anew for every row, nulls included, so no value of the row
            // before can remain in the reused statement.
            for (const qsizetype d : statement.positions) {
                const SQLiteImportCell& cell = row[size_t(d)];
                ++index;
                switch (cell.kind) {
                case SQLiteImportCell::Kind::Null:
                    run.bindNull(index);
                    break;
                case SQLiteImportCell::Kind::Text:
                    // The bytes belong to the source and are valid only while this row is being
                    // written, so the statement has to run before the callback returns.
                    run.bindText(index, cell.text);
                    break;
                case SQLiteImportCell::Kind::Value:
                    run.bindValue(index, *cell.value);
                    break;
                }
            }
            if (run.run()) {
                ++written;
                return true;
            }
            constexpr qsizetype MostLogged = 20;
            QStringList values;
            for (qsizetype p = 0; p < statement.positions.size() && p < MostLogged; ++p)
                values << QStringLiteral("\u201C%1\u201D: %2")
                              .arg(statement.columns.value(p), describeValue(row[size_t(statement.positions.at(p))]));
            // With 25 mapped columns, the first 20 are described and this adds "5 more".
            if (statement.positions.size() > MostLogged)
                values << QStringLiteral("%1 more").arg(statement.positions.size() - MostLogged);
            failedRow = QStringLiteral("row %1 (%2)").arg(i + 1).arg(values.join(QStringLiteral("; ")));
            return false;
        };
        // Memory that runs out while the rows are handed out or bound ends the import
        // like a row that fails: the statement is finalized and everything rolled back.
        try {
            // False means either that write() stopped the rows after a failed run, with the reason
            // in the connection, or that the source failed and filled readError.
            return rows.forEachRow(write, &readError);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
            return false;
        }
    });
    if (!ok) {
        // A row that failed leaves its reason in the connection; a copy that could not be
        // read again, in readError.
        const VTError failure = outOfMemory ? VTError(VTImportLimits::ErrorDomain, 0,
                                                      QStringLiteral("There is not enough memory to import the rows. "
                                                                     "Nothing was imported."))
            : readError.isSet() ? readError
                                : connection.lastError();
        if (!failedRow.isEmpty())
            spdlog::info("Failed to execute query. The failing row was {}: {}", failedRow.toStdString(),
                         failure.localizedDescription().toStdString());
        spdlog::info("Failed to execute. {}.", failure.localizedDescription().toStdString());
        // The failure has been copied by now: the rollback uses the same connection and could
        // change its last error.
        connection.rollback();
        // The user is told which row of the file failed, and what it held.
        if (!failedRow.isEmpty() && !outOfMemory && !readError.isSet()) {
            // The database's reason gets a closing period if it has none, so that the sentence
            // about the row can follow it. Domain, code and user info are carried over unchanged.
            const QString reason = failure.localizedDescription().trimmed();
            VTError::assign(error, VTError(failure.domain(), failure.code(),
                                           QStringLiteral("%1%2 The failing row is the file's %3.")
                                               .arg(reason, reason.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral("."),
                                                    failedRow),
                                           failure.userInfo()));
            return false;
        }
        VTError::assign(error, failure);
        return false;
    }
    // With 100 rows before, 10 written and 107 after, the table gained 7, so 3 were replaced. A
    // trigger that inserts rows of its own can make the gain larger than `written`; the result is
    // then held at 0.
    if (const std::optional<qint64> after = before ? rowCountNow() : std::nullopt; after && replaced)
        *replaced = std::max<qint64>(0, written - (*after - *before));
    // A commit can still fail, for example on a deferred foreign key, and SQLite then leaves the
    // transaction open. The rollback closes it, after the error has been saved.
    if (!connection.commit()) {
        const VTError failure = connection.lastError();
        connection.rollback();
        VTError::assign(error, failure);
        return false;
    }
    spdlog::info("Finished importing.");
    return true;
}
