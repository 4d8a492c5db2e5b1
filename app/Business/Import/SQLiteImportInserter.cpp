#include "SQLiteImportInserter.h"

#include "SQLiteConnection.h"
#include "SQLiteImportRowList.h"
#include "SQLiteTable.h"

#include <QStringList>

#include <spdlog/spdlog.h>

std::optional<SQLiteImportInserter::Statement> SQLiteImportInserter::statementFor(const SQLiteTable& target,
                                                                                   const ColumnMapping& mapping)
{
    QStringList columns;
    QStringList placeholders;
    Statement statement;
    for (qsizetype d = 0; d < mapping.size(); ++d) {
        if (!mapping.at(d))
            continue;
        columns.append(SQLiteTable::escapeTableNamed(*mapping.at(d)));
        placeholders.append(QStringLiteral(":%1").arg(d + 1));
        statement.positions.append(d);
    }
    if (statement.positions.isEmpty())
        return std::nullopt;
    const QString verb = target.hasUniqueColumn() ? QStringLiteral("REPLACE") : QStringLiteral("INSERT");
    statement.sql = QStringLiteral("%1 INTO %2 (%3) VALUES(%4)")
                        .arg(verb, target.nameForQuery(), columns.join(QLatin1Char(',')), placeholders.join(QLatin1Char(',')));
    return statement;
}

bool SQLiteImportInserter::insertRows(SQLiteConnection& connection, const Statement& statement,
                                      const QList<QVariantList>& rows, qsizetype columnCount, const Progress& progress,
                                      VTError* error)
{
    return insertRows(connection, statement, SQLiteImportRowList(rows), columnCount, progress, error);
}

bool SQLiteImportInserter::insertRows(SQLiteConnection& connection, const Statement& statement,
                                      const SQLiteImportRowSource& rows, qsizetype columnCount,
                                      const Progress& progress, VTError* error)
{
    if (!connection.beginTransaction()) {
        VTError::assign(error, connection.lastError());
        return false;
    }
    QStringList failedParameters;
    VTError readError;
    const qsizetype rowCount = rows.rowCount();
    const bool ok = connection.executeBulkUpdate(statement.sql, [&](SQLiteConnection::BatchStatement& run) {
        // A whole percent at a time: the sheet cannot show finer steps, and a million rows
        // must not become a million queued updates.
        qint64 reported = -1;
        const auto write = [&](qsizetype i, SQLiteImportRowSource::Row row) {
            const double percentage = double(i) / double(rowCount) * 100.0;
            if (progress && qint64(percentage) != reported) {
                reported = qint64(percentage);
                progress(percentage);
            }
            if (qsizetype(row.size()) != columnCount) {
                spdlog::info("Count did not match. {}", row.size());
                return true;
            }
            int index = 0;
            for (const qsizetype d : statement.positions) {
                const SQLiteImportCell& cell = row[size_t(d)];
                ++index;
                switch (cell.kind) {
                case SQLiteImportCell::Kind::Null:
                    run.bindNull(index);
                    break;
                case SQLiteImportCell::Kind::Text:
                    run.bindText(index, cell.text);
                    break;
                case SQLiteImportCell::Kind::Value:
                    run.bindValue(index, *cell.value);
                    break;
                }
            }
            if (run.run())
                return true;
            for (const qsizetype d : statement.positions) {
                const SQLiteImportCell& cell = row[size_t(d)];
                failedParameters.append(cell.kind == SQLiteImportCell::Kind::Text ? QString::fromUtf8(cell.text)
                                        : cell.kind == SQLiteImportCell::Kind::Value ? cell.value->toString()
                                                                                     : QString());
            }
            return false;
        };
        return rows.forEachRow(write, &readError);
    });
    if (!ok) {
        // A row that failed leaves its reason in the connection; a copy that could not be
        // read again, in readError.
        const VTError failure = readError.isSet() ? readError : connection.lastError();
        spdlog::info("Failed to execute query. Params were: {}", failedParameters.join(QStringLiteral(", ")).toStdString());
        spdlog::info("Failed to execute. {}.", failure.localizedDescription().toStdString());
        connection.rollback();
        VTError::assign(error, failure);
        return false;
    }
    if (!connection.commit()) {
        const VTError failure = connection.lastError();
        connection.rollback();
        VTError::assign(error, failure);
        return false;
    }
    spdlog::info("Finished importing.");
    return true;
}
